// The date shortcuts give ICU's answers wherever they answer. The RSS reading is run beside
// ICU's own strict parser on dates across a year, with right and wrong weekdays, the days
// the clocks change (a wall time that does not exist, one that exists twice), impossible
// dates and times, and what feeds write after the seconds; the display writing beside ICU's
// formatter on instants from antiquity to beyond the year 9999; both in several locales and
// time zones.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/concatenated.h"
#include "platform/foundation/strings.h"
#include "src/app/feeds/feed_date_shortcuts.h"

namespace {

// The deleter lets a unique_ptr close a formatter from udat_open with udat_close when the handle
// leaves scope.
struct FormatCloser {
    void operator()(UDateFormat* f) const { udat_close(f); }
};
using FormatHandle = std::unique_ptr<UDateFormat, FormatCloser>;

FormatHandle strictFormatter(const char* locale, const char* zone, std::string_view pattern8 = kRSSDatePattern) {
    std::u16string pattern = platform::utf8ToUTF16(pattern8);
    std::u16string tz = platform::utf8ToUTF16(zone);
    UErrorCode err = U_ZERO_ERROR;
    UDateFormat* f = udat_open(UDAT_PATTERN, UDAT_PATTERN, locale, reinterpret_cast<const UChar*>(tz.data()),
                               int32_t(tz.size()), reinterpret_cast<const UChar*>(pattern.data()),
                               int32_t(pattern.size()), &err);
    EXPECT_TRUE(U_SUCCESS(err)) << locale << " " << zone;
    // Non-lenient parsing makes ICU reject impossible fields, such as 31 Feb, instead of rolling
    // them into the next month. That strict answer is what the shortcut must match.
    udat_setLenient(f, false);
    return FormatHandle(f);
}

// Parsing starts at position 0. An error, or no characters consumed, reads as nullopt, so ICU's
// refusals compare directly with the shortcut's optional.
std::optional<UDate> icuReading(UDateFormat* format, std::string_view text) {
    std::u16string s = platform::utf8ToUTF16(text);
    int32_t position = 0;
    UErrorCode err = U_ZERO_ERROR;
    UDate when = udat_parse(format, reinterpret_cast<const UChar*>(s.data()), int32_t(s.size()), &position, &err);
    if (U_FAILURE(err) || position <= 0) return std::nullopt;
    return when;
}

// Returns every text both readers are tried on: regular dates in all time and ending combinations,
// a fixed list of malformed or edge texts, and two dates for each of a spread of years.
std::vector<std::string> datesToTry() {
    const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const char* times[] = {"00:00:00", "01:30:00", "02:30:00", "23:59:59"};
    // The endings are none, a zone name, a numeric offset, and two kinds of text glued straight
    // after the seconds. This checks how much trailing text each parser accepts.
    const char* endings[] = {"", " GMT", " -0500", "E1", "5"};
    // Every ninth day of 2010 and the days the clocks change in the zones below; weekdays
    // run on their own cycle, so most are not the date's.
    std::vector<std::pair<int, int>> monthAndDay;
    // Days 1, 10, 19 and 28 of each month give 48 dates. With the six pairs added below that makes
    // 54, and 54 × 4 times × 5 endings = 1080 texts.
    for (int m = 0; m < 12; ++m)
        for (int d = 1; d <= 28; d += 9) monthAndDay.emplace_back(m, d);
    // Months are zero-based here, so {2, 14} is 14 Mar and {9, 31} is 31 Oct.
    for (auto changes : {std::pair{2, 14}, {10, 7}, {2, 28}, {9, 31}, {3, 4}, {9, 3}}) monthAndDay.push_back(changes);
    std::vector<std::string> texts;
    int weekday = 0;
    for (auto [m, d] : monthAndDay)
        for (const char* time : times)
            for (const char* ending : endings) {
                // The day is zero-padded only for single-digit days on odd counts of the weekday
                // counter, so both "1" and "01" forms occur. The counter advances once per text.
                const char* zero = d < 10 && weekday % 2 ? "0" : "";
                texts.push_back(platform::concatenated(days[weekday++ % 7], ", ", zero, std::to_string(d), " ",
                                                       months[m], " 2010 ", time, ending));
            }
    // These texts vary one thing each from the plain form: case, long names, impossible days and
    // times, extra digits, missing parts, fractions, other locales' names, clock-change wall
    // times, calendar edges and very early or late years.
    for (const char* odd : {
             "MON, 01 mar 2010 10:00:00", "Monday, 01 March 2010 10:00:00", "Mon, 1 March 2010 10:00:00",
             "Mon, 31 Feb 2010 10:00:00", "Mon, 29 Feb 2010 10:00:00", "Wed, 29 Feb 2012 10:00:00",
             "Mon, 00 Mar 2010 10:00:00", "Mon, 01 Mar 2010 24:00:00", "Mon, 01 Mar 2010 10:60:00",
             "Mon, 01 Mar 2010 10:00:60", "Mon,  01 Mar 2010 10:00:00", "Mon, 001 Mar 2010 10:00:00",
             "Mon, 01 Mar 02010 10:00:00", "Mon, 01 Mar 2010 1:00:00", "Mon, 01 Sept 2010 10:00:00",
             "Mo, 01 Mar 2010 10:00:00", "Mon, 01 Mar 0999 10:00:00", "Mon, 01 Mar 9999 23:59:59",
             "Mon, 01 Mar 2010 10:00:015", "Mon, 01 Mar 2010 10:00:01.5", "Mon, 01 Mar 2010 10:00:01,5",
             "Mon, 01 Mar 2010 10:00:01+01:00", "Mon 01 Mar 2010 10:00:00", "Mon, 01 Mar 2010",
             "Mon, 01 Mar 2010 10:00", "Mon, 01 M\xC3\xA4r 2010 10:00:00", "Mo., 01 M\xC3\xA4rz 2010 10:00:00",
             "lun., 01 mars 2010 10:00:00", "2010-03-01T10:00:00Z", "Mon, 01 Mar 2010 10:00:00 \xC2\xA0",
             "Sun, 14 Mar 2021 02:30:00", "Sun, 07 Nov 2021 01:30:00", "Sun, 04 Apr 2021 01:45:00",
             "Sun, 03 Oct 2021 02:15:00", "Sat, 01 Jan 1600 00:00:00", "Fri, 31 Dec 1599 23:59:59",
             "Fri, 15 Oct 1582 00:00:00", "Thu, 04 Oct 1582 12:00:00", "Tue, 19 Jan 2038 03:14:08",
             "Mon, 29 Feb 2100 10:00:00", "Tue, 29 Feb 2000 10:00:00", "Fri, 31 Dec 9999 23:59:59",
             "Thu, 01 Jan 1970 00:00:00", "Wed, 31 Dec 1969 23:59:59",
         })
        texts.push_back(odd);
    // Across the centuries, a day in spring and one in autumn of years far apart, where zones'
    // rules and offsets differ.
    for (int year = 1600; year < 2500; year += 37) {
        // Years run 1600, 1637, … 2479, which is 25 years with two texts each, at a noon and at a
        // 01:30 that some zones have twice or not at all.
        texts.push_back(platform::concatenated("Mon, 01 Mar ", std::to_string(year), " 12:00:00"));
        texts.push_back(platform::concatenated("Sun, 31 Oct ", std::to_string(year), " 01:30:00"));
    }
    return texts;
}

// For every locale and zone that yields a shortcut, each text the shortcut reads must read
// identically in ICU. Texts the shortcut declines are not compared, since ICU then answers for it.
TEST(RSSDateShortcut, GivesICUsDateWhereverItAnswers) {
    const std::vector<std::string> texts = datesToTry();
    for (const char* locale : {"en_US_POSIX", "en_GB", "de_DE"}) {
        for (const char* zone : {"UTC", "America/New_York", "Australia/Lord_Howe", "Europe/Amsterdam"}) {
            FormatHandle format = strictFormatter(locale, zone);
            auto shortcut = RSSDateShortcut::forFormatter(format.get());
            // A null shortcut means the formatter's locale is outside what the shortcut handles,
            // so that locale and zone pair is skipped rather than failed.
            if (!shortcut) continue;
            int answered = 0;
            for (const auto& text : texts) {
                auto mine = shortcut->read(text);
                if (!mine) continue;
                ++answered;
                // Both sides are optionals, so the shortcut also fails here if it accepts a text
                // that strict ICU rejects.
                EXPECT_EQ(mine, icuReading(format.get(), text)) << locale << " " << zone << ": " << text;
            }
            // Most of these are plain RSS dates, which is what the shortcut is for.
            EXPECT_GT(answered, int(texts.size()) / 2) << locale << " " << zone;
        }
    }
}

// Formats into a 128-unit buffer; n is the length ICU reports, and only those units are converted
// back to UTF-8.
std::string icuText(UDateFormat* format, UDate millis) {
    UChar out[128];
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = udat_format(format, millis, out, 128, nullptr, &err);
    EXPECT_TRUE(U_SUCCESS(err));
    return platform::utf16ToUTF8(std::u16string_view(reinterpret_cast<const char16_t*>(out), std::size_t(n)));
}

// Each shortcut text is compared with ICU's for instants spread across both sides of the epoch, in
// locales with different scripts and zones with odd offsets. Every locale here must yield a
// shortcut.
TEST(DisplayDateShortcut, WritesICUsTextForEveryDate) {
    std::vector<UDate> instants;
    // The step of 3.7e6 s plus a quarter second gives about 1081 instants, 42 to 43 days apart.
    // The fraction moves the sub-second part from one instant to the next.
    for (double seconds = -2e9; seconds < 2e9; seconds += 3.7e6 + 0.25) instants.push_back(seconds * 1000);
    for (double seconds : {-62135596800.0 - 86400 * 400, -62135596800.0, -12219292800.0, -30610224000.0, 0.0,
                           253402300799.0, 253402300800.0 + 86400 * 40, 1268533800.0, 1289111400.5})
        instants.push_back(seconds * 1000);
    for (const char* locale : {"en_US_POSIX", "de_DE", "ja_JP", "ru_RU"}) {
        for (const char* zone :
             {"UTC", "America/New_York", "Asia/Kolkata", "Australia/Lord_Howe", "Europe/Amsterdam"}) {
            FormatHandle format = strictFormatter(locale, zone, kDisplayDatePattern);
            auto shortcut = DisplayDateShortcut::forFormatter(format.get());
            ASSERT_TRUE(shortcut) << locale;
            for (UDate millis : instants) {
                // Only instants the shortcut writes are compared; a nullopt leaves the instant to
                // ICU.
                if (auto mine = shortcut->write(millis)) {
                    EXPECT_EQ(*mine, icuText(format.get(), millis)) << locale << " " << zone << ": " << millis;
                }
            }
            // This instant must be written, so a shortcut that declined every instant could not
            // pass the comparison above vacuously.
            EXPECT_TRUE(shortcut->write(1268533800000.0));
        }
    }
}

// For these two locales no display shortcut is made, so display always goes through ICU there.
TEST(DisplayDateShortcut, OnlyForLocalesWithASCIIDigitsAndTheGregorianCalendar) {
    for (const char* locale : {"ar_EG", "th_TH"}) {
        FormatHandle format = strictFormatter(locale, "UTC", kDisplayDatePattern);
        EXPECT_FALSE(DisplayDateShortcut::forFormatter(format.get())) << locale;
    }
}

// Of these locales only the two English ones get an RSS shortcut; the others read every date
// through ICU.
TEST(RSSDateShortcut, OnlyForLocalesWhoseNamesAndDigitsAreASCII) {
    struct Case {
        const char* locale;
        bool shortcut;
    } cases[] = {{"en_US_POSIX", true}, {"en_GB", true}, {"fr_FR", false}, {"ar_EG", false}, {"th_TH", false}};
    for (const auto& c : cases) {
        FormatHandle format = strictFormatter(c.locale, "UTC");
        EXPECT_EQ(RSSDateShortcut::forFormatter(format.get()) != nullptr, c.shortcut) << c.locale;
    }
}

}  // namespace
