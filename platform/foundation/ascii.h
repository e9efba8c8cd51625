// ASCII classification and case for protocol words and markup (schemes, header names,
// tokens, tag names): only the 128 ASCII characters count, whatever the locale, and every
// other byte is left as it is.
//
//   platform::asciiLowercase("Content-Type");   // "content-type"
//   platform::trimSpacesAndTabs(" \tgzip ");    // "gzip"
//
// Thread-safe: pure.
#pragma once
#include <string>
#include <string_view>

namespace platform {

constexpr bool isASCIILetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool isASCIIDigit(char c) { return c >= '0' && c <= '9'; }
constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

inline std::string asciiLowercase(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = asciiLower(c);
    return out;
}

// Spaces and tabs trimmed from both ends: the optional white space around a protocol field.
inline std::string trimSpacesAndTabs(std::string_view s) {
    std::size_t begin = 0, end = s.size();
    while (begin < end && (s[begin] == ' ' || s[begin] == '\t')) ++begin;
    while (end > begin && (s[end - 1] == ' ' || s[end - 1] == '\t')) --end;
    return std::string(s.substr(begin, end - begin));
}

}  // namespace platform
