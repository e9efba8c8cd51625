#include "platform/foundation/date.h"

#include <cmath>
#include <ctime>

#include "platform/foundation/clock.h"

namespace platform {

Date Date::now() { return {Clock::now()}; }

double Date::timeIntervalSinceNow() const { return seconds - Clock::now(); }

std::string Date::description() const {
    std::time_t t = static_cast<std::time_t>(std::floor(seconds));
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S +0000", &tm);
    return buf;
}

}  // namespace platform
