// Fuzzes the regex string operations: the input is split into a pattern, a subject and a
// replacement template, and every family runs on them, with ranges taken from the input.
// Exceptions the operations document (bad range or capture, ICU failing while matching)
// are expected; anything else, or a crash, is a finding. Subjects stay short so that a
// backtracking pattern cannot turn a run into a time-out.
//   cmake --preset fuzz -B build/fuzz && cmake --build build/fuzz --target regex_fuzz
//   build/fuzz/fuzz/formats/regex_fuzz -max_total_time=60
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/foundation/exception.h"
#include "src/formats/regex_string.h"

namespace {

// Pieces separated by a 0 byte: pattern, subject, template.
std::string_view piece(std::string_view& rest, std::size_t limit) {
    std::size_t end = rest.find('\0');
    std::string_view p = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return p.substr(0, limit);
}

template <class F>
void guarded(F&& f) {
    try {
        f();
    } catch (const platform::Exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size < 3) return 0;
    const std::uint32_t options = bytes[0] & 0x3e;  // case, comments, multiline, literal, dotall
    const int capture = bytes[1] % 4;
    const std::size_t location = bytes[2] % 8;
    std::string_view rest(reinterpret_cast<const char*>(bytes + 3), size - 3);
    const std::string regex(piece(rest, 64));
    const std::string subject(piece(rest, 24));
    const std::string replacement(piece(rest, 32));

    platform::Error error;
    const platform::Range whole = kWholeStringRange;
    const platform::Range part{location, platform::utf16Length(subject) / 2};
    for (platform::Range range : {whole, part}) {
        guarded([&] { rangeOfRegexOptionsInRangeCaptureError(subject, regex, options, range, capture, &error); });
        guarded([&] { stringByMatchingOptionsInRangeCaptureError(subject, regex, options, range, capture, &error); });
        guarded([&] { componentsMatchedByRegexOptionsRangeCaptureError(subject, regex, options, range, capture, &error); });
        guarded([&] { arrayOfCaptureComponentsMatchedByRegexOptionsRangeError(subject, regex, options, range, &error); });
        guarded([&] { componentsSeparatedByRegexOptionsRangeError(subject, regex, options, range, &error); });
        guarded([&] {
            stringByReplacingOccurrencesOfRegexWithStringOptionsRangeError(subject, regex, replacement, options, range,
                                                                           &error);
        });
        guarded([&] {
            std::string copy = subject;
            replaceOccurrencesOfRegexWithStringOptionsRangeError(copy, regex, replacement, options, range, &error);
        });
    }
    captureCountWithOptionsError(regex, options, &error);
    return 0;
}
