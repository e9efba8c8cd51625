/*
 * Escapes feed text for HTML one character at a time, and fills "%@" placeholders from left to
 * right in a single pass over the template.
 */
#include "src/app/screens/entry/html_text.h"

std::string htmlEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string fillPlaceholders(std::string_view text, const std::vector<std::string>& values) {
    std::string out;
    out.reserve(text.size());
    std::size_t next = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A "%" that is the last character fails the i + 1 check and is copied unchanged, so "50%"
        // stays "50%".
        if (text[i] == '%' && i + 1 < text.size()) {
            if (text[i + 1] == '@') {
                if (next < values.size()) out += values[next];
                // The counter advances even past the last value, so "%@-%@" with values {"a"}
                // gives "a-".
                ++next;
                ++i;
                continue;
            }
            if (text[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}
