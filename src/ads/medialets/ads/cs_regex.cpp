/*
 * Wraps a POSIX extended regular expression: the constructor compiles it, the destructor frees it,
 * and the const methods run it against strings. The free functions compile a fresh CSRegex on each
 * call and then run one query, so a pattern that fails to compile throws on every call.
 */
#include "src/ads/medialets/ads/cs_regex.h"

#include <array>

#include "platform/foundation/exception.h"
#include "platform/foundation/format.h"

CSRegex::CSRegex(const std::string& pattern, int options) {
    // REG_EXTENDED is added to any options the caller gives, so patterns always use extended
    // syntax.
    int status = regcomp(&preg_, pattern.c_str(), options | REG_EXTENDED);
    if (status != 0) {
        std::array<char, 256> message{};
        // The error text is cut to fit 256 characters, terminator included, and is put into the
        // thrown exception along with the pattern.
        regerror(status, &preg_, message.data(), message.size());
        throw platform::Exception(kCSRegexException,
                                  platform::format("Could not compile regex \"%@\": %s", pattern, message.data()));
    }
}

CSRegex::~CSRegex() { regfree(&preg_); }

bool CSRegex::matchesString(const std::string& string) const {
    // Asks for no match positions, so this works even when the pattern was compiled with
    // REG_NOSUB.
    return regexec(&preg_, string.c_str(), 0, nullptr, 0) == 0;
}

std::optional<std::string> CSRegex::matchedSubstringOfString(const std::string& string) const {
    regmatch_t match{};
    // Returns only the leftmost whole match, not capture groups; no match gives nullopt.
    if (regexec(&preg_, string.c_str(), 1, &match, 0) != 0 || match.rm_so < 0) return std::nullopt;
    return string.substr(std::size_t(match.rm_so), std::size_t(match.rm_eo - match.rm_so));
}

std::optional<std::vector<std::string>> CSRegex::capturedSubstringsOfString(const std::string& string) const {
    // One slot for the whole match plus one for each parenthesised group, so element 0 is the
    // whole match.
    std::vector<regmatch_t> matches(preg_.re_nsub + 1);
    if (regexec(&preg_, string.c_str(), matches.size(), matches.data(), 0) != 0) return std::nullopt;
    std::vector<std::string> captured;
    captured.reserve(matches.size());
    for (const regmatch_t& match : matches) {
        // A group that took no part in the match becomes an empty string, so each index still
        // equals its group number.
        if (match.rm_so < 0)
            captured.emplace_back();
        else
            captured.push_back(string.substr(std::size_t(match.rm_so), std::size_t(match.rm_eo - match.rm_so)));
    }
    return captured;
}

bool matchedByPattern(const std::string& string, const std::string& pattern) {
    return CSRegex(pattern).matchesString(string);
}

bool matchedByPatternOptions(const std::string& string, const std::string& pattern, int options) {
    // Only this helper adds REG_NOSUB, because it needs just a yes or no answer.
    return CSRegex(pattern, options | REG_NOSUB).matchesString(string);
}

std::optional<std::string> substringMatchedByPattern(const std::string& string, const std::string& pattern,
                                                     int options) {
    return CSRegex(pattern, options).matchedSubstringOfString(string);
}

std::optional<std::vector<std::string>> substringsCapturedByPattern(const std::string& string,
                                                                    const std::string& pattern, int options) {
    return CSRegex(pattern, options).capturedSubstringsOfString(string);
}

// Prefixes each ERE special character in the list below with a backslash. For example, "a.b"
// becomes "a\.b", which matches only those three literal characters.
std::string escapedPattern(const std::string& string) {
    std::string escaped;
    escaped.reserve(string.size());
    for (char c : string) {
        switch (c) {
            case '$': case '(': case ')': case '*': case '+': case '.': case '?': case '[': case '\\': case '^':
            case '{': case '|':
                escaped.push_back('\\');
                break;
            default:
                break;
        }
        escaped.push_back(c);
    }
    return escaped;
}
