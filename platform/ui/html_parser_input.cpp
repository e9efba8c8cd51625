#include "platform/ui/html_parser_input.h"

#include <algorithm>
#include <optional>

#include "platform/foundation/ascii.h"
#include "platform/foundation/ascii_keeping_encodings.h"
#include "platform/foundation/string_encoding.h"

namespace platform::html {

namespace {

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// What the parser, told no encoding, would read from the bytes alone before any meta
// element: a byte-order mark, or a first four bytes that look like "<?xm" in UTF-16,
// UTF-32 or EBCDIC. Empty when the bytes say nothing.
std::string encodingTheBytesSuggest(std::string_view html) {
    if (startsWith(html, "\xEF\xBB\xBF")) return "UTF-8";
    if (startsWith(html, "\xFF\xFE")) return "UTF-16LE";
    if (startsWith(html, "\xFE\xFF")) return "UTF-16BE";
    std::string_view first = html.substr(0, 4);
    // Zero bytes: the high halves of ASCII characters in UTF-16 (or UTF-32), whose side
    // tells the byte order.
    if (first.find('\0') != std::string_view::npos) return first[0] != '\0' ? "UTF-16LE" : "UTF-16BE";
    if (first == "\x4C\x6F\xA7\x94") return "IBM037";
    return {};
}

// Where the meta element starting at `at` ends: its first '>' outside a quoted value (a
// quote opens after any '=', so the span holds all that a parser may read as the tag).
std::size_t endOfTag(std::string_view text, std::size_t at) {
    char quote = 0;
    bool afterEquals = false;
    for (std::size_t i = at; i < text.size(); ++i) {
        char c = text[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '>') {
            return i;
        } else if (afterEquals && (c == '"' || c == '\'')) {
            quote = c;
        } else if (c == '=') {
            afterEquals = true;
            continue;
        }
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') afterEquals = false;
    }
    return text.size();
}

// The first character set a meta element of the page names ("charset=" in its charset or
// content attribute) that does not keep ASCII as ASCII; nullopt when all they name do.
std::optional<std::string> declaredEncodingThatChangesASCII(std::string_view html) {
    std::string text = asciiLowercase(html);
    for (std::size_t meta = text.find("<meta"); meta != std::string::npos; meta = text.find("<meta", meta + 1)) {
        std::size_t end = endOfTag(text, meta);
        std::string_view tag = std::string_view(text).substr(meta, end - meta);
        for (std::size_t at = tag.find("charset"); at != std::string_view::npos; at = tag.find("charset", at + 1)) {
            std::size_t i = at + 7;
            auto skipBlanks = [&] {
                while (i < tag.size() && (tag[i] == ' ' || tag[i] == '\t' || tag[i] == '\n' || tag[i] == '\r')) ++i;
            };
            skipBlanks();
            if (i >= tag.size() || tag[i] != '=') continue;
            ++i;
            skipBlanks();
            if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) ++i;
            std::size_t nameEnd = i;
            auto inName = [](char c) {
                return isASCIILetter(c) || isASCIIDigit(c) || c == '-' || c == '_' || c == '.' || c == ':';
            };
            while (nameEnd < tag.size() && inName(tag[nameEnd])) ++nameEnd;
            if (nameEnd > i && !charsetKeepsASCII(tag.substr(i, nameEnd - i))) return std::string(tag.substr(i, nameEnd - i));
        }
        meta = std::max(meta, end == text.size() ? end - 1 : end);
    }
    return std::nullopt;
}

}  // namespace

ParserInput parserInputFor(std::string_view html, const std::string& encoding) {
    ParserInput input;
    std::string source = encoding;
    if (source.empty()) {
        source = encodingTheBytesSuggest(html);
        if (source.empty()) {
            if (auto declared = declaredEncodingThatChangesASCII(html)) source = *declared;
            else return input;  // the parser reads the bytes and their meta elements as before
        }
    }
    if (charsetKeepsASCII(source)) {
        input.encoding = source;
        return input;
    }
    input.ignoreDeclaredEncoding = true;
    input.encoding = "UTF-8";
    auto known = encodingForIANACharsetName(source);
    std::optional<std::string> text = known ? decodeString(html, *known) : std::nullopt;
    if (text) {
        input.converted = std::move(*text);
        input.isConverted = true;
    }
    return input;
}

}  // namespace platform::html
