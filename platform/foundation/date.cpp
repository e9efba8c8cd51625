/*
 * now reads Clock. finite maps NaN and infinities to fixed dates, and description formats
 * shownSeconds in UTC with strftime.
 */
#include "platform/foundation/date.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "platform/foundation/clock.h"

namespace platform {

Date Date::now() { return {Clock::now()}; }

double Date::timeIntervalSinceNow() const { return seconds - Clock::now(); }

Date Date::finite() const {
    if (std::isnan(seconds)) return {kReferenceDateOffset};
    if (std::isinf(seconds)) return seconds > 0 ? distantFuture() : distantPast();
    return *this;
}

double Date::shownSeconds() const {
    // The value is floored before clamping, so -0.5 shows as -1 and 1e300 shows as 9999-12-31
    // 23:59:59.
    return std::clamp(std::floor(finite().seconds), kFirstShownSecond, kLastShownSecond);
}

std::string Date::description() const {
    auto t = static_cast<std::time_t>(shownSeconds());
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S +0000", &tm);
    return buf;
}

}  // namespace platform
