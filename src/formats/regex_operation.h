// rkl_performRegexOp: the one routine behind every regex string operation of
// regex_string.h except validity and capture count. Under cacheSpinLock it finds (or
// compiles) the pattern, sets the subject range on it, runs the operation and makes the
// result strings; after releasing the lock it raises what it recorded and, for the
// in-place form, edits the receiver.
//
// Operation codes (the low four bits select the operation; flags above them):
//   1 split, 2 replace, 3 first match (range, string or test), 4 components matched,
//   5 all matches' capture groups (always with the array-of-arrays flag: 37),
//   6 the first match's capture groups; flag 16 in-place replacement (18), flag 32 one
//   array of group texts per match (37).
//
// Any thread (see regex_cache.h for the locking).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/error.h"
#include "platform/foundation/strings.h"
#include "src/formats/regex_cache.h"

namespace rkl_op {
inline constexpr unsigned split = 1;
inline constexpr unsigned replace = 2;
inline constexpr unsigned firstMatch = 3;
inline constexpr unsigned componentsMatched = 4;
inline constexpr unsigned allCaptureComponents = 5;
inline constexpr unsigned firstCaptureComponents = 6;
inline constexpr unsigned operationMask = 0xf;
inline constexpr unsigned inPlace = 16;
inline constexpr unsigned arrayOfArrays = 32;
}  // namespace rkl_op

struct RKLRegexRequest {
    enum class Want { Range, String, Test };  // what a first-match operation answers

    RKLReceiver receiver;
    unsigned op = 0;
    std::string_view regex;
    std::uint32_t options = 0;
    int capture = 0;
    std::string_view subject;
    platform::Range range{0, SIZE_MAX};
    std::string_view replacement;
    platform::Error* error = nullptr;
    std::string* mutableReceiver = nullptr;  // the in-place form's receiver (subject views it)
    Want want = Want::Range;
};

struct RKLRegexResult {
    platform::Range range = platform::Range::notFound();         // first match
    std::optional<std::string> string;                          // matched text, or the replaced text
    std::vector<std::string> strings;                           // split, components, first capture groups
    std::vector<std::vector<std::string>> arrays;               // every match's capture groups
    std::size_t count = 0;                                      // replacements
};

RKLRegexResult rkl_performRegexOp(const RKLRegexRequest& request);

// Capture count of a pattern (-1 when it does not compile), through the cache.
std::int32_t rkl_captureCount(const RKLReceiver& receiver, std::string_view regex, std::uint32_t options,
                              platform::Error* error);
