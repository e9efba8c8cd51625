// Regular-expression operations on strings: matching, searching, splitting and replacing
// with ICU patterns, as free functions that take the receiver string first.
//
// Patterns use ICU's syntax; `options` is ICU's flag word (UREGEX_CASE_INSENSITIVE, ...
// from <unicode/uregex.h>), handed to the compiler unchanged. Ranges count UTF-16 units of
// the receiver, as everywhere in the platform (see platform/foundation/strings.h), and
// results are relative to the whole string; "no match" is {NotFound, 0}. The forms without
// a range search the whole string, spelled kWholeStringRange ({0, SIZE_MAX}: a length of
// SIZE_MAX stands for the string's length). Replacement templates use ICU's syntax: "$1"
// is capture group 1, a backslash escapes the next character.
//
// Compiled patterns are cached for the process (regex_cache.h): applying the same few
// patterns to many strings compiles each once. A pattern that does not compile is never an
// exception: the operation returns its empty result and, when given, the error out-argument
// (cleared at the start of every operation) carries RKLICURegexErrorDomain with ICU's status
// as code. Programming errors are exceptions (platform::Exception, raised with the cache
// lock released): a range past the end ("NSRangeException", "Range or index out of
// bounds."), a capture group the pattern does not have ("NSInvalidArgumentException", "The
// capture argument is not valid."); ICU failing while matching raises "RKLICURegexException".
//
//   std::string html = ...;
//   auto src = stringByMatchingCapture(html, "<img[^>]+src=\"([^\"]+)\"", 1);       // std::optional
//   auto words = componentsSeparatedByRegex("a, b,c", ",\\s*");                      // {"a", "b", "c"}
//   auto dated = stringByReplacingOccurrencesOfRegexWithString("2024-05-01", "(\\d+)-(\\d+)-(\\d+)", "$3.$2.$1");
//
// Any thread may call any operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/error.h"
#include "platform/foundation/strings.h"
#include "src/formats/regex_errors.h"

inline constexpr platform::Range kWholeStringRange{0, SIZE_MAX};

// --- First match: its range, its text, whether there is one ---------------------------------

// The range of `capture` in the first match; {NotFound, 0} when nothing matches or the group
// did not take part.
platform::Range rangeOfRegexOptionsInRangeCaptureError(std::string_view string, std::string_view regex,
                                                       std::uint32_t options, platform::Range range, int capture,
                                                       platform::Error* error);
platform::Range rangeOfRegex(std::string_view string, std::string_view regex);
platform::Range rangeOfRegexCapture(std::string_view string, std::string_view regex, int capture);
platform::Range rangeOfRegexInRange(std::string_view string, std::string_view regex, platform::Range range);

// The text at that range; nothing when there is none.
std::optional<std::string> stringByMatchingOptionsInRangeCaptureError(std::string_view string, std::string_view regex,
                                                                      std::uint32_t options, platform::Range range,
                                                                      int capture, platform::Error* error);
std::optional<std::string> stringByMatching(std::string_view string, std::string_view regex);
std::optional<std::string> stringByMatchingCapture(std::string_view string, std::string_view regex, int capture);
std::optional<std::string> stringByMatchingInRange(std::string_view string, std::string_view regex,
                                                   platform::Range range);

bool isMatchedByRegexOptionsInRangeError(std::string_view string, std::string_view regex, std::uint32_t options,
                                         platform::Range range, platform::Error* error);
bool isMatchedByRegex(std::string_view string, std::string_view regex);
bool isMatchedByRegexInRange(std::string_view string, std::string_view regex, platform::Range range);

// --- Every match ------------------------------------------------------------------------------

// For every match in order, the text of `capture` (the empty string where the group did not
// take part); empty when nothing matches.
std::vector<std::string> componentsMatchedByRegexOptionsRangeCaptureError(std::string_view string,
                                                                          std::string_view regex,
                                                                          std::uint32_t options, platform::Range range,
                                                                          int capture, platform::Error* error);
std::vector<std::string> componentsMatchedByRegex(std::string_view string, std::string_view regex);
std::vector<std::string> componentsMatchedByRegexCapture(std::string_view string, std::string_view regex, int capture);
std::vector<std::string> componentsMatchedByRegexRange(std::string_view string, std::string_view regex,
                                                       platform::Range range);

// The first match only: the texts of groups 0 to the capture count; empty when nothing matches.
std::vector<std::string> captureComponentsMatchedByRegexOptionsRangeError(std::string_view string,
                                                                          std::string_view regex,
                                                                          std::uint32_t options, platform::Range range,
                                                                          platform::Error* error);
std::vector<std::string> captureComponentsMatchedByRegex(std::string_view string, std::string_view regex);
std::vector<std::string> captureComponentsMatchedByRegexRange(std::string_view string, std::string_view regex,
                                                              platform::Range range);

// For every match: the texts of groups 0 to the capture count.
std::vector<std::vector<std::string>> arrayOfCaptureComponentsMatchedByRegexOptionsRangeError(
    std::string_view string, std::string_view regex, std::uint32_t options, platform::Range range,
    platform::Error* error);
std::vector<std::vector<std::string>> arrayOfCaptureComponentsMatchedByRegex(std::string_view string,
                                                                             std::string_view regex);
std::vector<std::vector<std::string>> arrayOfCaptureComponentsMatchedByRegexRange(std::string_view string,
                                                                                  std::string_view regex,
                                                                                  platform::Range range);

// The pieces of the range between matches, each followed by that match's capture-group texts
// (groups 1 up; "" for a group that did not take part). The piece after the last match is
// kept only when it is not empty; with no match the result is the whole range, one piece.
//   componentsSeparatedByRegex("a,b,", ",")     -> {"a", "b"}
//   componentsSeparatedByRegex(",a", ",")       -> {"", "a"}
//   componentsSeparatedByRegex("a-b", "(-)")    -> {"a", "-", "b"}
std::vector<std::string> componentsSeparatedByRegexOptionsRangeError(std::string_view string, std::string_view regex,
                                                                     std::uint32_t options, platform::Range range,
                                                                     platform::Error* error);
std::vector<std::string> componentsSeparatedByRegex(std::string_view string, std::string_view regex);
std::vector<std::string> componentsSeparatedByRegexRange(std::string_view string, std::string_view regex,
                                                         platform::Range range);

// --- Replacing ---------------------------------------------------------------------------------

// The searched range with every match replaced by the template; the text outside the range
// is dropped. Nothing when the pattern does not compile.
std::optional<std::string> stringByReplacingOccurrencesOfRegexWithStringOptionsRangeError(
    std::string_view string, std::string_view regex, std::string_view replacement, std::uint32_t options,
    platform::Range range, platform::Error* error);
std::optional<std::string> stringByReplacingOccurrencesOfRegexWithString(std::string_view string,
                                                                         std::string_view regex,
                                                                         std::string_view replacement);
std::optional<std::string> stringByReplacingOccurrencesOfRegexWithStringRange(std::string_view string,
                                                                              std::string_view regex,
                                                                              std::string_view replacement,
                                                                              platform::Range range);

// In place: the number of replacements; when it is not 0, the receiver's searched range is
// replaced by the replaced text (the rest of the receiver stays).
std::size_t replaceOccurrencesOfRegexWithStringOptionsRangeError(std::string& string, std::string_view regex,
                                                                 std::string_view replacement, std::uint32_t options,
                                                                 platform::Range range, platform::Error* error);
std::size_t replaceOccurrencesOfRegexWithString(std::string& string, std::string_view regex,
                                                std::string_view replacement);
std::size_t replaceOccurrencesOfRegexWithStringRange(std::string& string, std::string_view regex,
                                                     std::string_view replacement, platform::Range range);

// --- The pattern itself (the receiver is the pattern) ------------------------------------------

bool isRegexValidWithOptionsError(std::string_view regex, std::uint32_t options, platform::Error* error);
bool isRegexValid(std::string_view regex);
// The number of capture groups; -1 when the pattern does not compile.
long captureCountWithOptionsError(std::string_view regex, std::uint32_t options, platform::Error* error);
long captureCount(std::string_view regex);
long captureCountForRegexOptionsError(std::string_view regex, std::uint32_t options, platform::Error* error);
long captureCountForRegex(std::string_view regex);

// --- The cache ---------------------------------------------------------------------------------

// Empties the whole cache of compiled patterns and both conversion buffers.
void clearStringCache();
// Forgets every cached reference to `string` as a subject.
void flushCachedRegexData(std::string_view string);
