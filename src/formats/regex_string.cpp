/*
 * Exposes the regex string operations as free functions over UTF-8 strings. Each one fills an
 * RKLRegexRequest with a receiver naming a class and selector, an operation code, the pattern,
 * options, range and capture, and hands it to rkl_performRegexOp. It then returns the single
 * RKLRegexResult field that operation fills. The short forms pass options 0, kWholeStringRange,
 * capture 0 and no error pointer. Replacing sets the in-place flag only when given a mutable
 * string, which is then both the subject and the target of the edit; validity and capture-count
 * queries go through rkl_captureCount, and the cache calls forward directly.
 */
#include "src/formats/regex_string.h"

#include "src/formats/regex_cache.h"
#include "src/formats/regex_operation.h"

namespace {

// Receivers are handed through the request to rkl_raisePending and rkl_captureCount. The first
// field is true only for the class-level capture-count calls.
constexpr RKLReceiver instance(const char* selector) { return {false, "NSString", selector}; }
// Given only to the replace functions that edit a mutable string.
constexpr RKLReceiver mutableInstance(const char* selector) { return {false, "NSMutableString", selector}; }
constexpr RKLReceiver classReceiver(const char* selector) { return {true, "NSString", selector}; }

// Always an instance receiver with no replacement text and no mutable receiver, so operations made
// here never run in place.
RKLRegexResult perform(const char* selector, unsigned op, RKLRegexRequest::Want want, std::string_view string,
                       std::string_view regex, std::uint32_t options, platform::Range range, int capture,
                       platform::Error* error) {
    RKLRegexRequest r;
    r.receiver = instance(selector);
    r.op = op;
    r.want = want;
    r.regex = regex;
    r.options = options;
    r.capture = capture;
    r.subject = string;
    r.range = range;
    r.error = error;
    return rkl_performRegexOp(r);
}

RKLRegexResult firstMatch(const char* selector, RKLRegexRequest::Want want, std::string_view string,
                          std::string_view regex, std::uint32_t options, platform::Range range, int capture,
                          platform::Error* error) {
    return perform(selector, rkl_op::firstMatch, want, string, regex, options, range, capture, error);
}

RKLRegexResult allMatches(const char* selector, unsigned op, std::string_view string, std::string_view regex,
                          std::uint32_t options, platform::Range range, int capture, platform::Error* error) {
    // All-matches operations ignore want, so the default value is passed.
    return perform(selector, op, RKLRegexRequest{}.want, string, regex, options, range, capture, error);
}

using Want = RKLRegexRequest::Want;

}  // namespace

// --- First match ----------------------------------------------------------------------------------

platform::Range rangeOfRegexOptionsInRangeCaptureError(std::string_view string, std::string_view regex,
                                                       std::uint32_t options, platform::Range range, int capture,
                                                       platform::Error* error) {
    // notFound when there is no match or the capture group took no part in it. After a recorded
    // failure the range is whatever was set before it.
    return firstMatch("rangeOfRegex:options:inRange:capture:error:", Want::Range, string, regex, options, range,
                      capture, error)
        .range;
}
platform::Range rangeOfRegex(std::string_view string, std::string_view regex) {
    // kWholeStringRange asks for the whole subject, and capture 0 is the whole match.
    return firstMatch("rangeOfRegex:", Want::Range, string, regex, 0, kWholeStringRange, 0, nullptr).range;
}
platform::Range rangeOfRegexCapture(std::string_view string, std::string_view regex, int capture) {
    // The capture index must lie between 0 and the pattern's capture count, or an invalid-argument
    // exception is recorded.
    return firstMatch("rangeOfRegex:capture:", Want::Range, string, regex, 0, kWholeStringRange, capture, nullptr)
        .range;
}
platform::Range rangeOfRegexInRange(std::string_view string, std::string_view regex, platform::Range range) {
    return firstMatch("rangeOfRegex:inRange:", Want::Range, string, regex, 0, range, 0, nullptr).range;
}

std::optional<std::string> stringByMatchingOptionsInRangeCaptureError(std::string_view string, std::string_view regex,
                                                                      std::uint32_t options, platform::Range range,
                                                                      int capture, platform::Error* error) {
    // No string when nothing matched, the group took no part or a failure was recorded. A match of
    // zero length gives an empty string.
    return firstMatch("stringByMatching:options:inRange:capture:error:", Want::String, string, regex, options, range,
                      capture, error)
        .string;
}
std::optional<std::string> stringByMatching(std::string_view string, std::string_view regex) {
    return firstMatch("stringByMatching:", Want::String, string, regex, 0, kWholeStringRange, 0, nullptr).string;
}
std::optional<std::string> stringByMatchingCapture(std::string_view string, std::string_view regex, int capture) {
    return firstMatch("stringByMatching:capture:", Want::String, string, regex, 0, kWholeStringRange, capture,
                      nullptr)
        .string;
}
std::optional<std::string> stringByMatchingInRange(std::string_view string, std::string_view regex,
                                                   platform::Range range) {
    return firstMatch("stringByMatching:inRange:", Want::String, string, regex, 0, range, 0, nullptr).string;
}

bool isMatchedByRegexOptionsInRangeError(std::string_view string, std::string_view regex, std::uint32_t options,
                                         platform::Range range, platform::Error* error) {
    // The Test answer builds no text; the result is only whether a range was found.
    return firstMatch("isMatchedByRegex:options:inRange:error:", Want::Test, string, regex, options, range, 0, error)
        .range.found();
}
bool isMatchedByRegex(std::string_view string, std::string_view regex) {
    return firstMatch("isMatchedByRegex:", Want::Test, string, regex, 0, kWholeStringRange, 0, nullptr).range.found();
}
bool isMatchedByRegexInRange(std::string_view string, std::string_view regex, platform::Range range) {
    return firstMatch("isMatchedByRegex:inRange:", Want::Test, string, regex, 0, range, 0, nullptr).range.found();
}

// --- Every match ----------------------------------------------------------------------------------

std::vector<std::string> componentsMatchedByRegexOptionsRangeCaptureError(std::string_view string,
                                                                          std::string_view regex,
                                                                          std::uint32_t options, platform::Range range,
                                                                          int capture, platform::Error* error) {
    // One string per match, holding the given capture group. A group that took no part in a match
    // gives an empty string for that match.
    return allMatches("componentsMatchedByRegex:options:range:capture:error:", rkl_op::componentsMatched, string,
                      regex, options, range, capture, error)
        .strings;
}
std::vector<std::string> componentsMatchedByRegex(std::string_view string, std::string_view regex) {
    return allMatches("componentsMatchedByRegex:", rkl_op::componentsMatched, string, regex, 0, kWholeStringRange, 0,
                      nullptr)
        .strings;
}
std::vector<std::string> componentsMatchedByRegexCapture(std::string_view string, std::string_view regex, int capture) {
    // capture is checked against the pattern's capture count before any matching.
    return allMatches("componentsMatchedByRegex:capture:", rkl_op::componentsMatched, string, regex, 0,
                      kWholeStringRange, capture, nullptr)
        .strings;
}
std::vector<std::string> componentsMatchedByRegexRange(std::string_view string, std::string_view regex,
                                                       platform::Range range) {
    return allMatches("componentsMatchedByRegex:range:", rkl_op::componentsMatched, string, regex, 0, range, 0,
                      nullptr)
        .strings;
}

std::vector<std::string> captureComponentsMatchedByRegexOptionsRangeError(std::string_view string,
                                                                          std::string_view regex,
                                                                          std::uint32_t options, platform::Range range,
                                                                          platform::Error* error) {
    // Groups 0 to captureCount of the first match only, or an empty vector when nothing matches.
    // For example, "ab12" with "([a-z]+)(\d+)" gives ["ab12", "ab", "12"].
    return allMatches("captureComponentsMatchedByRegex:options:range:error:", rkl_op::firstCaptureComponents, string,
                      regex, options, range, 0, error)
        .strings;
}
std::vector<std::string> captureComponentsMatchedByRegex(std::string_view string, std::string_view regex) {
    return allMatches("captureComponentsMatchedByRegex:", rkl_op::firstCaptureComponents, string, regex, 0,
                      kWholeStringRange, 0, nullptr)
        .strings;
}
std::vector<std::string> captureComponentsMatchedByRegexRange(std::string_view string, std::string_view regex,
                                                              platform::Range range) {
    return allMatches("captureComponentsMatchedByRegex:range:", rkl_op::firstCaptureComponents, string, regex, 0,
                      range, 0, nullptr)
        .strings;
}

namespace {
// 5 | 32 = 37: every match's capture groups, one inner vector per match.
constexpr unsigned kArrayOfCaptures = rkl_op::allCaptureComponents | rkl_op::arrayOfArrays;
}

std::vector<std::vector<std::string>> arrayOfCaptureComponentsMatchedByRegexOptionsRangeError(
    std::string_view string, std::string_view regex, std::uint32_t options, platform::Range range,
    platform::Error* error) {
    // Each inner vector holds captureCount + 1 strings, whole match first. Groups that took no
    // part are empty strings.
    return allMatches("arrayOfCaptureComponentsMatchedByRegex:options:range:error:", kArrayOfCaptures, string, regex,
                      options, range, 0, error)
        .arrays;
}
std::vector<std::vector<std::string>> arrayOfCaptureComponentsMatchedByRegex(std::string_view string,
                                                                             std::string_view regex) {
    return allMatches("arrayOfCaptureComponentsMatchedByRegex:", kArrayOfCaptures, string, regex, 0,
                      kWholeStringRange, 0, nullptr)
        .arrays;
}
std::vector<std::vector<std::string>> arrayOfCaptureComponentsMatchedByRegexRange(std::string_view string,
                                                                                  std::string_view regex,
                                                                                  platform::Range range) {
    return allMatches("arrayOfCaptureComponentsMatchedByRegex:range:", kArrayOfCaptures, string, regex, 0, range, 0,
                      nullptr)
        .arrays;
}

std::vector<std::string> componentsSeparatedByRegexOptionsRangeError(std::string_view string, std::string_view regex,
                                                                     std::uint32_t options, platform::Range range,
                                                                     platform::Error* error) {
    // The pieces between matches, each followed by the texts of the separator's capture groups. A
    // subject without a separator gives itself as the only piece, and no empty piece follows a
    // trailing separator.
    return allMatches("componentsSeparatedByRegex:options:range:error:", rkl_op::split, string, regex, options, range,
                      0, error)
        .strings;
}
std::vector<std::string> componentsSeparatedByRegex(std::string_view string, std::string_view regex) {
    return allMatches("componentsSeparatedByRegex:", rkl_op::split, string, regex, 0, kWholeStringRange, 0, nullptr)
        .strings;
}
std::vector<std::string> componentsSeparatedByRegexRange(std::string_view string, std::string_view regex,
                                                         platform::Range range) {
    return allMatches("componentsSeparatedByRegex:range:", rkl_op::split, string, regex, 0, range, 0, nullptr).strings;
}

// --- Replacing ------------------------------------------------------------------------------------

namespace {

// A non-null mutableString adds the in-place flag. The callers that pass one also pass the same
// string as the subject, so the request's view and the edited string are one object.
RKLRegexResult replace(RKLReceiver receiver, std::string_view string, std::string* mutableString,
                       std::string_view regex, std::string_view replacement, std::uint32_t options,
                       platform::Range range, platform::Error* error) {
    RKLRegexRequest r;
    r.receiver = receiver;
    r.op = mutableString ? (rkl_op::replace | rkl_op::inPlace) : rkl_op::replace;
    r.regex = regex;
    r.options = options;
    r.subject = string;
    r.range = range;
    r.replacement = replacement;
    r.error = error;
    r.mutableReceiver = mutableString;
    return rkl_performRegexOp(r);
}

}  // namespace

std::optional<std::string> stringByReplacingOccurrencesOfRegexWithStringOptionsRangeError(
    std::string_view string, std::string_view regex, std::string_view replacement, std::uint32_t options,
    platform::Range range, platform::Error* error) {
    // No string when a failure was recorded. An empty string when the output is empty. A copy of
    // the searched text when nothing matched.
    return replace(instance("stringByReplacingOccurrencesOfRegex:withString:options:range:error:"), string, nullptr,
                   regex, replacement, options, range, error)
        .string;
}
std::optional<std::string> stringByReplacingOccurrencesOfRegexWithString(std::string_view string,
                                                                         std::string_view regex,
                                                                         std::string_view replacement) {
    // The whole subject is searched, and the template is converted to UTF-16 before each
    // replacement walk.
    return replace(instance("stringByReplacingOccurrencesOfRegex:withString:"), string, nullptr, regex, replacement, 0,
                   kWholeStringRange, nullptr)
        .string;
}
std::optional<std::string> stringByReplacingOccurrencesOfRegexWithStringRange(std::string_view string,
                                                                              std::string_view regex,
                                                                              std::string_view replacement,
                                                                              platform::Range range) {
    return replace(instance("stringByReplacingOccurrencesOfRegex:withString:range:"), string, nullptr, regex,
                   replacement, 0, range, nullptr)
        .string;
}

std::size_t replaceOccurrencesOfRegexWithStringOptionsRangeError(std::string& string, std::string_view regex,
                                                                 std::string_view replacement, std::uint32_t options,
                                                                 platform::Range range, platform::Error* error) {
    // Returns the number of replacements. The string is edited only when that number is non-zero,
    // and only over the searched range's bytes.
    return replace(mutableInstance("replaceOccurrencesOfRegex:withString:options:range:error:"), string, &string,
                   regex, replacement, options, range, error)
        .count;
}
std::size_t replaceOccurrencesOfRegexWithString(std::string& string, std::string_view regex,
                                                std::string_view replacement) {
    // The whole string is searched; after a failure the count stays 0.
    return replace(mutableInstance("replaceOccurrencesOfRegex:withString:"), string, &string, regex, replacement, 0,
                   kWholeStringRange, nullptr)
        .count;
}
std::size_t replaceOccurrencesOfRegexWithStringRange(std::string& string, std::string_view regex,
                                                     std::string_view replacement, platform::Range range) {
    return replace(mutableInstance("replaceOccurrencesOfRegex:withString:range:"), string, &string, regex,
                   replacement, 0, range, nullptr)
        .count;
}

// --- The pattern itself ----------------------------------------------------------------------------

bool isRegexValidWithOptionsError(std::string_view regex, std::uint32_t options, platform::Error* error) {
    // A pattern counts as valid exactly when its capture count is 0 or more; rkl_captureCount
    // gives -1 otherwise.
    return rkl_captureCount(instance("isRegexValidWithOptions:error:"), regex, options, error) >= 0;
}
bool isRegexValid(std::string_view regex) { return rkl_captureCount(instance("isRegexValid"), regex, 0, nullptr) >= 0; }

long captureCountWithOptionsError(std::string_view regex, std::uint32_t options, platform::Error* error) {
    // The count comes from the cache slot, so repeated calls with the same pattern and options do
    // not recompile.
    return rkl_captureCount(instance("captureCountWithOptions:error:"), regex, options, error);
}
long captureCount(std::string_view regex) { return rkl_captureCount(instance("captureCount"), regex, 0, nullptr); }
long captureCountForRegexOptionsError(std::string_view regex, std::uint32_t options, platform::Error* error) {
    // Same as the instance forms, but reported with the class receiver.
    return rkl_captureCount(classReceiver("captureCountForRegex:options:error:"), regex, options, error);
}
long captureCountForRegex(std::string_view regex) {
    return rkl_captureCount(classReceiver("captureCountForRegex:"), regex, 0, nullptr);
}

// --- The cache ------------------------------------------------------------------------------------

void clearStringCache() { rkl_clearStringCache(); }
// Forwards to the cache for the given string. Nothing else here keeps state.
void flushCachedRegexData(std::string_view string) { rkl_flushCachedRegexData(string); }
