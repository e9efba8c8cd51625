#include "src/app/feeds/feed_date_reading.h"

#include <unicode/udat.h>

#include <map>
#include <memory>

#include "platform/foundation/date_format.h"
#include "platform/foundation/strings.h"

namespace {

constexpr const char* kDisplayPattern = "EEE, d MMM yyyy h:mm:ss a";

struct FormatCloser {
    void operator()(UDateFormat* f) const { udat_close(f); }
};
using FormatHandle = std::unique_ptr<UDateFormat, FormatCloser>;

// Opening an ICU formatter costs far more than a parse, and a feed asks up to three
// patterns per entry, so each thread keeps one per pattern until the device's locale or
// time zone changes.
struct ThreadFormatters {
    std::string locale;
    std::string timeZone;
    std::map<std::string, FormatHandle, std::less<>> parsers;  // null entry: pattern refused by ICU
    std::optional<platform::DateFormatter> display;

    void refreshDefaults() {
        std::string l = platform::DateFormatter::defaultLocale();
        std::string z = platform::DateFormatter::defaultTimeZone();
        if (l == locale && z == timeZone) return;
        locale = std::move(l);
        timeZone = std::move(z);
        parsers.clear();
        display.reset();
    }

    UDateFormat* parser(std::string_view pattern) {
        refreshDefaults();
        if (auto it = parsers.find(pattern); it != parsers.end()) return it->second.get();
        std::u16string p = platform::utf8ToUTF16(pattern);
        std::u16string zone = platform::utf8ToUTF16(timeZone);
        UErrorCode err = U_ZERO_ERROR;
        UDateFormat* f = udat_open(UDAT_PATTERN, UDAT_PATTERN, locale.c_str(), reinterpret_cast<const UChar*>(zone.data()),
                                   int32_t(zone.size()), reinterpret_cast<const UChar*>(p.data()), int32_t(p.size()),
                                   &err);
        if (U_FAILURE(err)) {
            if (f) udat_close(f);
            f = nullptr;
        } else {
            // As the device's formatter: no lenient guessing ("31 Feb" is no date).
            udat_setLenient(f, false);
        }
        return parsers.emplace(std::string(pattern), FormatHandle(f)).first->second.get();
    }

    platform::DateFormatter& displayFormatter() {
        refreshDefaults();
        if (!display) display.emplace(kDisplayPattern, locale, timeZone);
        return *display;
    }
};

ThreadFormatters& formatters() {
    thread_local ThreadFormatters f;
    return f;
}

}  // namespace

std::optional<platform::Date> feedDateFromPrefix(std::string_view text, std::string_view pattern) {
    if (text.empty()) return std::nullopt;
    UDateFormat* f = formatters().parser(pattern);
    if (!f) return std::nullopt;
    std::u16string s = platform::utf8ToUTF16(text);
    int32_t position = 0;
    UErrorCode err = U_ZERO_ERROR;
    UDate when = udat_parse(f, reinterpret_cast<const UChar*>(s.data()), int32_t(s.size()), &position, &err);
    if (U_FAILURE(err) || position <= 0) return std::nullopt;
    return platform::Date{when / 1000.0};
}

std::string feedDisplayStringFromDate(platform::Date date) { return formatters().displayFormatter().stringFromDate(date); }

std::optional<std::string> feedDisplayDate(std::string_view text, std::string_view pattern) {
    auto date = feedDateFromPrefix(text, pattern);
    if (!date) return std::nullopt;
    return feedDisplayStringFromDate(*date);
}
