// FlurryProtocolData: the analytics library's measures of time as its records and uploads
// keep them: signed 64-bit milliseconds.
//
//   std::int64_t paused = FlurryProtocolData::timeIntervalFromTo(pauseTime, platform::Date::now());
//
// Class operations only; thread-safe.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/foundation/date.h"

class FlurryProtocolData {
public:
    // (to - from) in milliseconds, truncated toward zero (saturating); 0 when either is absent.
    static std::int64_t timeIntervalFromTo(const std::optional<platform::Date>& from,
                                           const std::optional<platform::Date>& to);
};
