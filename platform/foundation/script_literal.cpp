#include "platform/foundation/script_literal.h"

#include <cstdio>

namespace platform {

namespace {

void appendUnicodeEscape(std::string& out, unsigned code) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\u%04x", code);
    out += buffer;
}

}  // namespace

void appendScriptStringLiteral(std::string& out, std::string_view text, ScriptQuote quote) {
    const char quoteChar = quote == ScriptQuote::Double ? '"' : '\'';
    out.reserve(out.size() + text.size() + 2);
    out += quoteChar;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == static_cast<unsigned char>(quoteChar) || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c == 0x7F) {
            appendUnicodeEscape(out, c);
        } else if (c == '<' && i + 1 < text.size() && text[i + 1] == '/') {
            out += "<\\/";
            ++i;
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            appendUnicodeEscape(out, static_cast<unsigned char>(text[i + 2]) == 0xA8 ? 0x2028 : 0x2029);
            i += 2;
        } else {
            out += char(c);
        }
    }
    out += quoteChar;
}

std::string scriptStringLiteral(std::string_view text, ScriptQuote quote) {
    std::string out;
    appendScriptStringLiteral(out, text, quote);
    return out;
}

}  // namespace platform
