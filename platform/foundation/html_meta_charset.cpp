/*
 * Finds the encoding a page's meta element names by prescanning at most the first kPrescanBytes
 * bytes. MetaPrescan keeps a cursor at_ over that view. encoding() passes over comments,
 * declarations and the attributes of other tags, and when it reaches a meta tag it hands over to
 * metaEncoding. metaEncoding reads attributes one at a time through nextAttribute, and
 * encodingInMetaContent extracts the label from a content value. If the bytes end inside a tag,
 * nextAttribute reports End, ranOut_ is set, and the whole scan ends with nothing found.
 */
#include "platform/foundation/html_meta_charset.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/foundation/ascii.h"

namespace platform {

namespace {

// Browsers look no further for a meta before they start parsing.
constexpr std::size_t kPrescanBytes = 1024;

// Blank means only tab, LF, FF, CR and space, so a vertical tab counts as an ordinary character.
bool isPrescanBlank(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// What a meta's content attribute names after its "charset=", if a label of the web's: the
// first "charset" followed by '=' decides, its value quoted or up to a blank or ';'.
std::optional<WebEncoding> encodingInMetaContent(std::string_view content) {
    // When a "charset" has no '=' after it, the search starts again after it. For example, in
    // "charset charset=utf-8" the first match is at 0, the next character is 'c', so at becomes 8
    // and the next match is found at 8.
    for (std::size_t at = 0;;) {
        std::size_t found = std::string::npos;
        // The loop condition i + 7 <= size keeps the 7-byte comparison inside content. Bytes are
        // lowered before they are compared with the lowercase literal, so "CharSet" matches.
        for (std::size_t i = at; i + 7 <= content.size() && found == std::string::npos; ++i)
            if (std::equal(content.begin() + i, content.begin() + i + 7, "charset",
                           [](char a, char b) { return asciiLower(a) == b; }))
                found = i;
        if (found == std::string::npos) return std::nullopt;
        std::size_t i = found + 7;
        while (i < content.size() && isPrescanBlank(content[i])) ++i;
        // Setting at to i, which is at least found + 7, stops the same match from being found
        // again.
        if (i >= content.size() || content[i] != '=') {
            at = i;
            continue;
        }
        ++i;
        while (i < content.size() && isPrescanBlank(content[i])) ++i;
        // A "charset=" with nothing after it names nothing.
        if (i >= content.size()) return std::nullopt;
        char first = content[i];
        if (first == '"' || first == '\'') {
            std::size_t close = content.find(first, i + 1);
            // If the quote is never closed, nothing is named; the rest of the string is not taken
            // as the label.
            if (close == std::string_view::npos) return std::nullopt;
            return webEncodingForLabel(content.substr(i + 1, close - i - 1));
        }
        // An unquoted label ends at a blank or ';'. For example, "text/html; charset=utf-8;x"
        // yields "utf-8".
        std::size_t end = i;
        while (end < content.size() && !isPrescanBlank(content[end]) && content[end] != ';') ++end;
        return webEncodingForLabel(content.substr(i, end - i));
    }
}

// nextAttribute fills this with the name and value both in lower case.
struct PrescanAttribute {
    std::string name;
    std::string value;
};

// The bytes of the prescan with where it stands. Every step that runs out of bytes ends the
// prescan with nothing found: a tag the bytes cut off is not read.
class MetaPrescan {
public:
    // substr clamps to the input, so a page shorter than 1,024 bytes is scanned whole.
    explicit MetaPrescan(std::string_view html) : bytes_(html.substr(0, kPrescanBytes)) {}

    // Each branch leaves at_ on the last byte it consumed, usually a '>', and the loop's ++at_
    // then steps past that byte.
    std::optional<WebEncoding> encoding() {
        for (; at_ < bytes_.size(); ++at_) {
            std::string_view rest = bytes_.substr(at_);
            if (rest.starts_with("<!--")) {
                // To the '>' of the first "-->" after the "<!": "<!-->" is a whole comment.
                std::size_t end = rest.find("-->", 2);
                if (end == std::string_view::npos) return std::nullopt;
                // For "<!-->", find gives 2, so at_ moves 4 bytes to the '>'.
                at_ += end + 2;
            } else if (startsMeta(rest)) {
                // This leaves at_ on the blank or '/' after "<meta", and nextAttribute skips it.
                at_ += 5;
                std::optional<WebEncoding> named = metaEncoding();
                // If the meta is cut off by the end of the bytes, the scan ends; it does not go
                // back to look for anything else.
                if (ranOut_) return std::nullopt;
                // A meta that names no encoding lets the scan continue past its '>'.
                if (named) return named;
            } else if (startsTag(rest)) {
                while (at_ < bytes_.size() && !isPrescanBlank(bytes_[at_]) && bytes_[at_] != '>') ++at_;
                PrescanAttribute passed;
                Got got;
                // The attribute that was read is thrown away; the call only moves at_ forward.
                while ((got = nextAttribute(passed)) == Got::Attribute) {
                }
                if (got == Got::End) return std::nullopt;
            } else if (rest.starts_with("<!") || rest.starts_with("</") || rest.starts_with("<?")) {
                // Skips to the first '>', counted from the byte after '<', and at_ lands on that
                // '>'.
                std::size_t end = rest.find('>', 1);
                if (end == std::string_view::npos) return std::nullopt;
                at_ += end;
            }
        }
        return std::nullopt;
    }

private:
    // Attribute means one was read, None means the cursor stands at '>', and End means the bytes
    // ran out.
    enum class Got { Attribute, None, End };

    static bool startsMeta(std::string_view rest) {
        // Six bytes are needed so that rest[5] exists. "<meta>" with no attributes fails this
        // check and is skipped as an ordinary tag.
        if (rest.size() < 6) return false;
        for (std::size_t i = 0; i < 5; ++i)
            if (asciiLower(rest[i]) != "<meta"[i]) return false;
        return isPrescanBlank(rest[5]) || rest[5] == '/';
    }

    static bool startsTag(std::string_view rest) {
        if (rest.size() < 2 || rest[0] != '<') return false;
        // Checks for a letter after '<' or '</', so end tags such as "</p x>" also have their
        // attributes skipped.
        std::size_t letter = rest[1] == '/' ? 2 : 1;
        return letter < rest.size() && isASCIILetter(rest[letter]);
    }

    // The meta element's attributes, each name once, decide; nullopt when this meta names
    // none, or when the bytes ran out before its end (ranOut_).
    std::optional<WebEncoding> metaEncoding() {
        // Only the first occurrence of an attribute name counts; later duplicates are skipped.
        std::vector<std::string> seen;
        bool gotPragma = false;
        // This stays unset until some source names a charset. It becomes true when the charset
        // comes from content and false when it comes from a charset attribute.
        std::optional<bool> needPragma;
        bool charsetGiven = false;
        std::optional<WebEncoding> charset;
        for (;;) {
            PrescanAttribute attribute;
            Got got = nextAttribute(attribute);
            if (got == Got::End) {
                ranOut_ = true;
                return std::nullopt;
            }
            if (got == Got::None) break;
            if (std::find(seen.begin(), seen.end(), attribute.name) != seen.end()) continue;
            seen.push_back(attribute.name);
            if (attribute.name == "http-equiv") {
                if (attribute.value == "content-type") gotPragma = true;
            } else if (attribute.name == "content") {
                std::optional<WebEncoding> named = encodingInMetaContent(attribute.value);
                // A charset attribute already seen, even one with an unknown label, stops content
                // from supplying the encoding.
                if (named && !charsetGiven) {
                    charset = named;
                    charsetGiven = true;
                    needPragma = true;
                }
            } else if (attribute.name == "charset") {
                // This overrides whatever content gave, so a charset attribute wins whatever its
                // position. An unknown label leaves charset empty.
                charset = webEncodingForLabel(attribute.value);
                charsetGiven = true;
                needPragma = false;
            }
        }
        // Nothing is returned if no source named a charset, if content named one without
        // http-equiv="content-type", or if the label is unknown.
        if (!needPragma || (*needPragma && !gotPragma) || !charset) return std::nullopt;
        if (*charset == WebEncoding::UTF16BE || *charset == WebEncoding::UTF16LE) return WebEncoding::UTF8;
        if (*charset == WebEncoding::XUserDefined) return WebEncoding::Windows1252;
        return charset;
    }

    // The next attribute of the tag, its name and value in lower case; None at the tag's '>'.
    Got nextAttribute(PrescanAttribute& attribute) {
        // Clears the output so that a reused attribute does not carry old text.
        attribute = {};
        while (at_ < bytes_.size() && (isPrescanBlank(bytes_[at_]) || bytes_[at_] == '/')) ++at_;
        if (at_ >= bytes_.size()) return Got::End;
        if (bytes_[at_] == '>') return Got::None;
        for (;; ++at_) {
            if (at_ >= bytes_.size()) return Got::End;
            char c = bytes_[at_];
            // An '=' as the first character becomes part of the name. For example, "=x" reads as a
            // name "=x" with no value.
            if (c == '=' && !attribute.name.empty()) break;
            // The attribute has no value. at_ stays on the '/' or '>', which the next call skips
            // or reports as None.
            if (c == '/' || c == '>') return Got::Attribute;
            if (isPrescanBlank(c)) {
                while (at_ < bytes_.size() && isPrescanBlank(bytes_[at_])) ++at_;
                if (at_ >= bytes_.size()) return Got::End;
                // In "name other", the name has no value and at_ is left on the next name.
                if (bytes_[at_] != '=') return Got::Attribute;
                break;
            }
            attribute.name += asciiLower(c);
        }
        ++at_;  // past the '='
        while (at_ < bytes_.size() && isPrescanBlank(bytes_[at_])) ++at_;
        if (at_ >= bytes_.size()) return Got::End;
        char first = bytes_[at_];
        if (first == '"' || first == '\'') {
            for (++at_; at_ < bytes_.size(); ++at_) {
                if (bytes_[at_] == first) {
                    // Moves past the closing quote.
                    ++at_;
                    return Got::Attribute;
                }
                attribute.value += asciiLower(bytes_[at_]);
            }
            return Got::End;
        }
        // "a=>" gives an empty value and leaves the '>' for the next call to report as None.
        if (first == '>') return Got::Attribute;
        for (; at_ < bytes_.size(); ++at_) {
            // An unquoted value stops only at a blank or '>'. For example, "charset=utf-8/>"
            // yields "utf-8/".
            if (isPrescanBlank(bytes_[at_]) || bytes_[at_] == '>') return Got::Attribute;
            attribute.value += asciiLower(bytes_[at_]);
        }
        return Got::End;
    }

    std::string_view bytes_;
    std::size_t at_ = 0;
    bool ranOut_ = false;
};

}  // namespace

// Each call builds a fresh MetaPrescan over a view of html, so html only has to live until the
// call returns.
std::optional<WebEncoding> encodingNamedByMetaElement(std::string_view html) { return MetaPrescan(html).encoding(); }

}  // namespace platform
