#include "src/ads/medialets/analytics/medialets_iso8601.h"

#include <unicode/ucal.h>

#include <cmath>
#include <cstdlib>
#include <optional>

#include "platform/foundation/date_format.h"
#include "platform/foundation/strings.h"

namespace medialets {
namespace {

constexpr const char* kPattern = "yyyy-MM-dd'T'HH:mm:ssZ";

// An upload dates every event, and making a formatter or a calendar costs far more than
// using one: each thread keeps one of each for the device's time zone, made again when the
// zone changes.
struct ZoneTools {
    std::string zone;
    UCalendar* calendar = nullptr;
    std::optional<platform::DateFormatter> formatter;

    ~ZoneTools() {
        if (calendar) ucal_close(calendar);
    }
    void use(const std::string& current) {
        if (formatter && zone == current) return;
        zone = current;
        formatter.emplace(kPattern, "en_US_POSIX", zone);
        if (calendar) ucal_close(calendar);
        std::u16string id = platform::utf8ToUTF16(zone);
        UErrorCode error = U_ZERO_ERROR;
        calendar = ucal_open(reinterpret_cast<const UChar*>(id.data()), int32_t(id.size()), "en_US_POSIX",
                             UCAL_GREGORIAN, &error);
        if (U_FAILURE(error)) {
            if (calendar) ucal_close(calendar);
            calendar = nullptr;
        }
    }
};

// The pattern's text straight from the calendar's fields, for years 1 to 9999 of the
// common era (the formatter's own output there); nullopt elsewhere.
std::optional<std::string> fromCalendarFields(UCalendar* calendar, double seconds) {
    if (!calendar || !std::isfinite(seconds)) return std::nullopt;
    UErrorCode error = U_ZERO_ERROR;
    ucal_setMillis(calendar, seconds * 1000.0, &error);
    auto field = [&](UCalendarDateFields f) { return ucal_get(calendar, f, &error); };
    const int era = field(UCAL_ERA), year = field(UCAL_YEAR), month = field(UCAL_MONTH) + 1,
              day = field(UCAL_DATE), hour = field(UCAL_HOUR_OF_DAY), minute = field(UCAL_MINUTE),
              second = field(UCAL_SECOND);
    const int offset = (field(UCAL_ZONE_OFFSET) + field(UCAL_DST_OFFSET)) / 1000;
    if (U_FAILURE(error) || era != 1 || year < 1 || year > 9999) return std::nullopt;
    const int size = std::abs(offset);
    std::string text;
    text.reserve(26);
    auto digits = [&](int value, int count) {
        char buffer[4];
        for (int i = count - 1; i >= 0; --i, value /= 10) buffer[i] = char('0' + value % 10);
        text.append(buffer, std::size_t(count));
    };
    auto part = [&](int value, int count, char after) {
        digits(value, count);
        if (after) text += after;
    };
    part(year, 4, '-');
    part(month, 2, '-');
    part(day, 2, 'T');
    part(hour, 2, ':');
    part(minute, 2, ':');
    part(second, 2, offset < 0 ? '-' : '+');
    part(size / 3600, 2, 0);
    part(size % 3600 / 60, 2, 0);
    // Old local mean times are offsets with seconds, which the pattern shows too.
    if (size % 60 != 0) digits(size % 60, 2);
    return text;
}

}  // namespace

std::string iso8601StringFromDate(platform::Date date) {
    thread_local ZoneTools tools;
    tools.use(platform::DateFormatter::defaultTimeZone());
    if (auto text = fromCalendarFields(tools.calendar, date.seconds)) return *text;
    return tools.formatter->stringFromDate(date);
}

}  // namespace medialets
