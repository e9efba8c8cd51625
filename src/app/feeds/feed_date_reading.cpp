#include "src/app/feeds/feed_date_reading.h"

#include <unicode/udat.h>

#include <cstdint>
#include <map>
#include <memory>

#include "platform/foundation/date_format.h"
#include "platform/foundation/strings.h"
#include "src/app/feeds/feed_date_shortcuts.h"

namespace {

struct FormatCloser {
    void operator()(UDateFormat* f) const { udat_close(f); }
};
using FormatHandle = std::unique_ptr<UDateFormat, FormatCloser>;

// The strict formatter the device would make for `pattern`; null when ICU refuses it.
FormatHandle openFormatter(std::string_view pattern, const std::string& locale, const std::string& timeZone) {
    std::u16string p = platform::utf8ToUTF16(pattern);
    std::u16string zone = platform::utf8ToUTF16(timeZone);
    UErrorCode err = U_ZERO_ERROR;
    FormatHandle f(udat_open(UDAT_PATTERN, UDAT_PATTERN, locale.c_str(), reinterpret_cast<const UChar*>(zone.data()),
                             int32_t(zone.size()), reinterpret_cast<const UChar*>(p.data()), int32_t(p.size()), &err));
    if (U_FAILURE(err)) return nullptr;
    // As the device's formatter: no lenient guessing ("31 Feb" is no date).
    udat_setLenient(f.get(), false);
    return f;
}

// A pattern's formatter, and the shortcut past it for the RSS pattern.
struct Reader {
    FormatHandle format;  // null: pattern refused by ICU
    std::unique_ptr<RSSDateShortcut> shortcut;
};

// The display formatter, and the shortcut past it.
struct Writer {
    platform::DateFormatter format;
    std::unique_ptr<DisplayDateShortcut> shortcut;
};

// Opening an ICU formatter costs far more than a parse, and a feed asks up to three
// patterns per entry, so each thread keeps one per pattern until the device's locale or
// time zone changes.
struct ThreadFormatters {
    std::optional<std::uint64_t> generation;  // of the defaults last read
    std::string locale;
    std::string timeZone;
    std::map<std::string, Reader, std::less<>> parsers;
    std::optional<Writer> display;

    void refreshDefaults() {
        std::uint64_t now = platform::DateFormatter::defaultsGeneration();
        if (generation == now) return;
        generation = now;
        std::string l = platform::DateFormatter::defaultLocale();
        std::string z = platform::DateFormatter::defaultTimeZone();
        if (l == locale && z == timeZone) return;
        locale = std::move(l);
        timeZone = std::move(z);
        parsers.clear();
        display.reset();
    }

    const Reader& parser(std::string_view pattern) {
        refreshDefaults();
        if (auto it = parsers.find(pattern); it != parsers.end()) return it->second;
        Reader reader{openFormatter(pattern, locale, timeZone), nullptr};
        if (pattern == kRSSDatePattern) reader.shortcut = RSSDateShortcut::forFormatter(reader.format.get());
        return parsers.emplace(std::string(pattern), std::move(reader)).first->second;
    }

    const Writer& writer() {
        refreshDefaults();
        if (!display) {
            FormatHandle same = openFormatter(kDisplayDatePattern, locale, timeZone);
            display.emplace(Writer{platform::DateFormatter(std::string(kDisplayDatePattern), locale, timeZone),
                                   DisplayDateShortcut::forFormatter(same.get())});
        }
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
    const Reader& reader = formatters().parser(pattern);
    UDateFormat* f = reader.format.get();
    if (!f) return std::nullopt;
    if (reader.shortcut)
        if (auto millis = reader.shortcut->read(text)) return platform::Date{*millis / 1000.0};
    std::u16string s = platform::utf8ToUTF16(text);
    int32_t position = 0;
    UErrorCode err = U_ZERO_ERROR;
    UDate when = udat_parse(f, reinterpret_cast<const UChar*>(s.data()), int32_t(s.size()), &position, &err);
    if (U_FAILURE(err) || position <= 0) return std::nullopt;
    return platform::Date{when / 1000.0};
}

std::string feedDisplayStringFromDate(platform::Date date) {
    const Writer& writer = formatters().writer();
    if (writer.shortcut)
        if (auto text = writer.shortcut->write(date.seconds * 1000.0)) return std::move(*text);
    return writer.format.stringFromDate(date);
}

std::optional<std::string> feedDisplayDate(std::string_view text, std::string_view pattern) {
    auto date = feedDateFromPrefix(text, pattern);
    if (!date) return std::nullopt;
    return feedDisplayStringFromDate(*date);
}
