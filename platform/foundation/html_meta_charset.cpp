#include "platform/foundation/html_meta_charset.h"

#include <algorithm>
#include <string>

#include "platform/foundation/ascii.h"

namespace platform {

namespace {

// Where the meta element starting at `at` ends: its first '>' outside a quoted value (a
// quote opens after any '=', so the span holds all that a parser may read as the tag).
std::size_t endOfMetaTag(std::string_view text, std::size_t at) {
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
bool isEndOfCharsetName(char c) {
    return c == '"' || c == '\'' || c == ';' || c == ',' || c == '/' || c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

std::optional<WebEncoding> encodingNamedByMetaElement(std::string_view html) {
    std::string text = asciiLowercase(html);
    for (std::size_t meta = text.find("<meta"); meta != std::string::npos; meta = text.find("<meta", meta + 1)) {
        std::size_t end = endOfMetaTag(text, meta);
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
            if (nameEnd == i || (nameEnd < tag.size() && !isEndOfCharsetName(tag[nameEnd]))) continue;
            if (auto known = webEncodingForLabel(tag.substr(i, nameEnd - i))) return known;
        }
        meta = std::max(meta, end == text.size() ? end - 1 : end);
    }
    return std::nullopt;
}

}  // namespace platform
