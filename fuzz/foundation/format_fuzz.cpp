// Fuzzes platform::format with format texts from outside (a downloaded strings file gives
// the title of a call alert) and the ordinary arguments a caller passes: whatever the text
// asks, the result is bounded by the text's length and nothing reads past the arguments.
//   cmake --preset fuzz && cmake --build --preset fuzz --target format_fuzz
//   build/fuzz/fuzz/foundation/format_fuzz -max_total_time=60
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/foundation/format.h"
#include "platform/foundation/value.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string out = platform::format(text, "555-0100", 7, -2.5, std::int64_t(-9007199254740993LL), nullptr,
                                       platform::Value(1.5), 'x', 4000000000u);
    // No field is wider than 4096 characters, and every conversion takes at least two of
    // the text's characters (a number at most 4096 digits, plus its integer part).
    if (out.size() > 64 + size * 4096) std::abort();
    return 0;
}
