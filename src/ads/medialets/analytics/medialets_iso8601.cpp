#include "src/ads/medialets/analytics/medialets_iso8601.h"

#include "platform/foundation/date_format.h"

namespace medialets {

std::string iso8601StringFromDate(platform::Date date) {
    platform::DateFormatter formatter("yyyy-MM-dd'T'HH:mm:ssZ", "en_US_POSIX", platform::DateFormatter::defaultTimeZone());
    return formatter.stringFromDate(date);
}

}  // namespace medialets
