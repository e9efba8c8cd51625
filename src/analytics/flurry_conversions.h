// Conversions of the analytics library's doubles (seconds, milliseconds, metres) to the
// integer and float widths its records keep. A plain C++ cast of a double that is NaN or
// out of range is undefined; here NaN gives 0 and a value past the range saturates at its
// end, so a clock set far away or a broken fix gives a wrong number, never a random one.
//
//   std::int64_t ms = flurry::saturatingInt64((end - start) * 1000);
//
// Thread-safe: pure functions.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/foundation/date.h"

namespace flurry {

template <class Int>
Int saturatingInteger(double value) {
    if (std::isnan(value)) return 0;
    // The largest integer below 2^(bits-1) is not exact in a double; compare in doubles
    // against 2^(bits-1), which is.
    constexpr double kLimit = -double(std::numeric_limits<Int>::min());
    if (value >= kLimit) return std::numeric_limits<Int>::max();
    if (value <= -kLimit) return std::numeric_limits<Int>::min();
    return static_cast<Int>(value);  // truncates toward zero
}

inline std::int64_t saturatingInt64(double value) { return saturatingInteger<std::int64_t>(value); }
inline std::int32_t saturatingInt32(double value) { return saturatingInteger<std::int32_t>(value); }

// Narrows to float; a value beyond the float range becomes an infinity of its sign.
inline float narrowedToFloat(double value) {
    if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
    if (std::fabs(value) > double(std::numeric_limits<float>::max()))
        return value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

// Milliseconds from `from` to `to`, as a double for the conversions above.
inline double millisecondsBetween(platform::Date from, platform::Date to) { return (to.seconds - from.seconds) * 1000; }

}  // namespace flurry
