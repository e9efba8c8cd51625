/*
 * Checks DateFormatter against one fixed instant: formatting patterns in several locales and time
 * zones, parsing only text the whole pattern matches, setters and copies, and the process-wide
 * default locale and zone, which a formatter copies when it is made. Also checks the HTTP date
 * helpers, which write RFC 1123 in GMT and read the three HTTP forms, with two-digit years
 * resolved against the current clock.
 */
#include "platform/foundation/date_format.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/foundation/clock.h"

namespace platform {
namespace {

// Sun, 06 Nov 1994 08:49:37 GMT
constexpr double kSample = 784111777;

TEST(DateFormatter, FormatsPatternsInLocaleAndTimeZone) {
    struct Case { const char* pattern; const char* locale; const char* zone; const char* expected; };
    // The same instant in other zones: Paris is one hour ahead in November, New York five behind
    // (03:49), and GMT+05:30 turns 08:49 into 14:19.
    const Case cases[] = {
        {"EEE, dd MMM yyyy HH:mm:ss 'GMT'", "en_US_POSIX", "GMT", "Sun, 06 Nov 1994 08:49:37 GMT"},
        {"EEE, dd MMM yyyy HH:mm:ss z", "en_US_POSIX", "GMT", "Sun, 06 Nov 1994 08:49:37 GMT"},
        {"yyyy-MM-dd'T'HH:mm:ssZ", "en_US_POSIX", "UTC", "1994-11-06T08:49:37+0000"},
        {"yyyy-MM-dd'T'HH:mm:ssZ", "en_US_POSIX", "Europe/Paris", "1994-11-06T09:49:37+0100"},
        {"EEE, d MMM yyyy h:mm:ss a", "en_US_POSIX", "UTC", "Sun, 6 Nov 1994 8:49:37 AM"},
        {"MM/dd/yyyy hh:mm:a", "en_US_POSIX", "America/New_York", "11/06/1994 03:49:AM"},
        {"yyyyMMdd", "en_US_POSIX", "UTC", "19941106"},
        {"EEEE d MMMM", "fr_FR", "UTC", "dimanche 6 novembre"},
        {"HH:mm", "en_US_POSIX", "GMT+05:30", "14:19"},
        {"", "en_US_POSIX", "UTC", ""},
    };
    for (const Case& c : cases) {
        DateFormatter f(c.pattern, c.locale, c.zone);
        EXPECT_EQ(f.stringFromDate(Date{kSample}), c.expected) << c.pattern << " " << c.zone;
    }
}

TEST(DateFormatter, ParsesTheWholeTextOrNothing) {
    struct Case { const char* pattern; const char* text; std::optional<double> expected; };
    const Case cases[] = {
        {"yyyy-MM-dd HH:mm:ss", "1994-11-06 08:49:37", kSample},
        {"yyyy-MM-dd HH:mm:ss", "1994-11-06 08:49:37 ", kSample},   // trailing blanks are fine
        {"yyyy-MM-dd'T'HH:mm:ssZ", "1994-11-06T10:49:37+0200", kSample},
        {"EEE, dd MMM yyyy HH:mm:ss z", "Sun, 06 Nov 1994 08:49:37 GMT", kSample},
        {"EEE, d MMM yyyy HH:mm:ss", "Sun, 6 Nov 1994 08:49:37", kSample},
        {"yyyy-MM-dd HH:mm:ss", "1994-11-06 08:49:37 junk", std::nullopt},
        {"yyyy-MM-dd", "1994-02-30", std::nullopt},                 // not lenient
        {"yyyy-MM-dd", "not a date", std::nullopt},
        {"yyyy-MM-dd", "", std::nullopt},
        {"", "1994", std::nullopt},
    };
    for (const Case& c : cases) {
        DateFormatter f(c.pattern, "en_US_POSIX", "UTC");
        auto d = f.dateFromString(c.text);
        EXPECT_EQ(d.has_value(), c.expected.has_value()) << c.pattern << " / " << c.text;
        if (d && c.expected) {
            EXPECT_DOUBLE_EQ(d->seconds, *c.expected) << c.pattern << " / " << c.text;
        }
    }
}

TEST(DateFormatter, SettersAndSymbols) {
    DateFormatter f("h:mm a", "en_US_POSIX", "UTC");
    EXPECT_EQ(f.stringFromDate(Date{kSample}), "8:49 AM");
    f.setAMSymbol("am");
    EXPECT_EQ(f.stringFromDate(Date{kSample}), "8:49 am");
    // With no date fields in the pattern, the parsed time falls on the first day of 1970 in UTC:
    // 8*3600 + 49*60 = 31740 seconds.
    EXPECT_EQ(f.dateFromString("8:49 am")->seconds, 8 * 3600 + 49 * 60);
    // Tokyo is nine hours ahead, so 08:49 UTC shows as 17:49.
    f.setTimeZone("Asia/Tokyo");
    f.setDateFormat("HH:mm");
    EXPECT_EQ(f.stringFromDate(Date{kSample}), "17:49");
    // A copy keeps the pattern and zone set on the original.
    DateFormatter copy = f;
    EXPECT_EQ(copy.stringFromDate(Date{kSample}), "17:49");
    EXPECT_EQ(copy.timeZone(), "Asia/Tokyo");
}

TEST(DateFormatter, NewFormattersTakeTheProcessDefaults) {
    // The defaults belong to the whole process, so they are saved here and restored at the end to
    // keep later tests unaffected.
    const std::string savedLocale = DateFormatter::defaultLocale();
    const std::string savedZone = DateFormatter::defaultTimeZone();
    DateFormatter::setDefaultTimeZone("Europe/Paris");
    DateFormatter::setDefaultLocale("de_DE");
    DateFormatter f("EEEE HH:mm");
    // The defaults change again after f is made, yet f keeps de_DE and Paris: 09:49 with a German
    // weekday.
    DateFormatter::setDefaultTimeZone("UTC");
    DateFormatter::setDefaultLocale("en_US_POSIX");
    EXPECT_EQ(f.locale(), "de_DE");
    EXPECT_EQ(f.stringFromDate(Date{kSample}), "Sonntag 09:49");  // settings are taken when made
    // A formatter made now takes UTC and shows 08:49.
    EXPECT_EQ(DateFormatter("HH:mm").stringFromDate(Date{kSample}), "08:49");
    DateFormatter::setDefaultTimeZone(savedZone);
    DateFormatter::setDefaultLocale(savedLocale);
}

TEST(HTTPDates, WritesRFC1123InGMT) {
    struct Case { double seconds; const char* expected; };
    const Case cases[] = {
        {kSample, "Sun, 06 Nov 1994 08:49:37 GMT"},
        {0, "Thu, 01 Jan 1970 00:00:00 GMT"},
        {0.9, "Thu, 01 Jan 1970 00:00:00 GMT"},
        {-1, "Wed, 31 Dec 1969 23:59:59 GMT"},
        {1709164800, "Thu, 29 Feb 2024 00:00:00 GMT"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(httpDateString(Date{c.seconds}), c.expected);
        // Reading back gives whole seconds, so the expected value is the floor: 0.9 reads as 0 and
        // -1 stays -1.
        EXPECT_EQ(dateFromHTTPDateString(c.expected)->seconds, std::floor(c.seconds)) << c.expected;
    }
}

TEST(HTTPDates, ReadsAllThreeFormsAndNothingElse) {
    // The clock is put at 2026 so that two-digit years resolve the same way on every run.
    platform::testing::ManualClock clock;  // 2026: two-digit years up to 76 are this century
    struct Case { const char* text; std::optional<double> expected; };
    const Case cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", kSample},
        {"Sunday, 06-Nov-94 08:49:37 GMT", kSample},
        {"Sun Nov  6 08:49:37 1994", kSample},
        {"sun, 06 nov 1994 08:49:37 GMT", kSample},
        {"  Sun, 06 Nov 1994 08:49:37 GMT  ", kSample},
        {"Sun, 6 Nov 1994 08:49:37 UTC", kSample},
        {"Wednesday, 01-Jan-70 00:00:00 GMT", 3155760000},   // 2070
        {"Saturday, 01-Jan-77 00:00:00 GMT", 220924800},      // 1977
        {"Sun, 06 Nov 1994 08:49:37 +0000", std::nullopt},
        {"Sun, 31 Feb 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 08:49 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 08:49:37 GMT extra", std::nullopt},
        {"Sun, 06 Nov 94 08:49:37 GMT", std::nullopt},
        {"Funday, 06-Nov-94 08:49:37 GMT", std::nullopt},
        {"", std::nullopt},
        {"0", std::nullopt},
    };
    for (const Case& c : cases) {
        auto d = dateFromHTTPDateString(c.text);
        EXPECT_EQ(d.has_value(), c.expected.has_value()) << c.text;
        if (d && c.expected) {
            // Compared exactly, since a parsed HTTP date is always a whole second.
            EXPECT_EQ(d->seconds, *c.expected) << c.text;
        }
    }
}

}  // namespace
}  // namespace platform
