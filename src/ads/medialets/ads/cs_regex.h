// CSRegex: a compiled POSIX extended regular expression (the C library's <regex.h>), as
// the ad keyword rules use it. Matching runs on the UTF-8 bytes of the string; substrings
// are cut at byte offsets and read back as UTF-8.
//
//   CSRegex words("^(sport|news)");
//   if (words.matchesString("news today")) ...
//   auto groups = CSRegex("(a)|(b)").capturedSubstringsOfString("b");   // {"b", "", "b"}
//
// A pattern that does not compile throws platform::Exception "CSRegexException" with the
// reason "Could not compile regex "<pattern>": <the library's message>". The free
// functions below are the string operations built on it.
//
// A CSRegex is used by one thread at a time; the free functions are thread-safe.
#pragma once

#include <regex.h>

#include <optional>
#include <string>
#include <vector>

inline constexpr const char* kCSRegexException = "CSRegexException";

class CSRegex {
public:
    // Compiles with REG_EXTENDED added to `options` (other POSIX compile flags, 0 for none).
    explicit CSRegex(const std::string& pattern, int options = 0);
    ~CSRegex();
    CSRegex(const CSRegex&) = delete;
    CSRegex& operator=(const CSRegex&) = delete;

    // The pattern matches somewhere in the string.
    bool matchesString(const std::string& string) const;
    // The first matched substring; nullopt without a match.
    std::optional<std::string> matchedSubstringOfString(const std::string& string) const;
    // nullopt without a match; else the whole match, then each group in order (the empty
    // string for a group that took no part).
    std::optional<std::vector<std::string>> capturedSubstringsOfString(const std::string& string) const;

private:
    regex_t preg_{};
};

// The string operations: the forms with options add REG_NOSUB (no captures) for matching.
bool matchedByPattern(const std::string& string, const std::string& pattern);
bool matchedByPatternOptions(const std::string& string, const std::string& pattern, int options);
std::optional<std::string> substringMatchedByPattern(const std::string& string, const std::string& pattern,
                                                     int options = 0);
std::optional<std::vector<std::string>> substringsCapturedByPattern(const std::string& string,
                                                                    const std::string& pattern, int options = 0);
// A backslash before each of $ ( ) * + . ? [ \ ^ { | (closing brackets are left alone).
std::string escapedPattern(const std::string& string);
