#include "platform/ui/html_parser_input.h"

#include <algorithm>
#include <optional>

#include "platform/foundation/ascii.h"
#include "platform/foundation/string_encoding.h"
#include "platform/foundation/strings.h"

namespace platform::html {

namespace {

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// What the bytes alone say of their encoding: a byte-order mark, zero bytes among the
// first four (ASCII in UTF-16 or UTF-32), or a first four bytes that spell "<?xm" in
// EBCDIC. Empty when the bytes say nothing.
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

// What may follow a charset's name in a meta element: its value's end.
bool isEndOfName(char c) {
    return c == '"' || c == '\'' || c == ';' || c == ',' || c == '/' || c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The first character set a meta element of the page names ("charset=" in its charset or
// content attribute) that is known here; nullopt when none is.
std::optional<StringEncoding> declaredEncoding(std::string_view html) {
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
            // A name followed by more than its end (a reference, a stray character) is not
            // the name a reader of the declaration would take: passed over, as unknown ones.
            if (nameEnd == i || (nameEnd < tag.size() && !isEndOfName(tag[nameEnd]))) continue;
            if (auto known = encodingForIANACharsetName(tag.substr(i, nameEnd - i))) return known;
        }
        meta = std::max(meta, end == text.size() ? end - 1 : end);
    }
    return std::nullopt;
}

}  // namespace

ParserInput parserInputFor(std::string_view html, const std::string& encoding) {
    std::optional<StringEncoding> source;
    if (!encoding.empty()) source = encodingForIANACharsetName(encoding);
    if (!source) {
        std::string suggested = encodingTheBytesSuggest(html);
        if (!suggested.empty()) source = encodingForIANACharsetName(suggested);
    }
    if (!source) source = declaredEncoding(html);
    bool validUTF8 = (!source || *source == StringEncoding::UTF8) && isValidUTF8(html);
    if (!source) source = validUTF8 ? StringEncoding::UTF8 : StringEncoding::WindowsCP1252;
    ParserInput input;
    if (validUTF8) {
        if (startsWith(html, "\xEF\xBB\xBF")) input.markBytes = 3;
        return input;
    }
    std::optional<std::string> text = decodeString(html, *source, true);
    // Only an encoding with no converter here gives nothing: its bytes are read as UTF-8.
    if (!text) text = decodeString(html, StringEncoding::UTF8, true);
    input.converted = std::move(*text);
    input.isConverted = true;
    // UTF-16 and UTF-32 drop their mark in the conversion; the UTF-8 one is dropped here.
    if (startsWith(input.converted, "\xEF\xBB\xBF")) input.converted.erase(0, 3);
    return input;
}

}  // namespace platform::html
