#include "src/analytics/flurry_protocol_data.h"

#include "src/analytics/flurry_conversions.h"

std::int64_t FlurryProtocolData::timeIntervalFromTo(const std::optional<platform::Date>& from,
                                                    const std::optional<platform::Date>& to) {
    if (!from || !to) return 0;
    return flurry::saturatingInt64(flurry::millisecondsBetween(*from, *to));
}
