/*
 * Checks that medialets::iso8601StringFromDate gives the same text as a DateFormatter with the
 * pattern "yyyy-MM-dd'T'HH:mm:ssZ" in the en_US_POSIX locale, for every date across several zones.
 * The fixture puts the process default zone back to UTC afterwards.
 */
#include "src/ads/medialets/analytics/medialets_iso8601.h"

#include <gtest/gtest.h>

#include "platform/foundation/date_format.h"
#include "tests/support/temp_home.h"

class MedialetsISO8601Test : public platform::testing::TempHomeTest {
protected:
    // The test changes the process-wide default zone, so it is reset here to let later tests start
    // in UTC.
    ~MedialetsISO8601Test() override { platform::DateFormatter::setDefaultTimeZone("UTC"); }
};

// The wire text is made from calendar fields for speed; it must read as the formatter's.
TEST_F(MedialetsISO8601Test, TheWireTextIsTheFormattersInEveryZone) {
    const char* zones[] = {"UTC", "Europe/Paris", "America/St_Johns", "Asia/Kolkata", "Pacific/Chatham"};
    const double dates[] = {0,           1767225600.75, 1774746000 - 1, 1774746000, 1774746000 + 1, -1e9,
                            -2208988800, 253402300799,  253402300800,   -62135596801};
    for (const char* zone : zones) {
        // iso8601StringFromDate takes no zone, so it formats in the default zone set here; the
        // formatter is given the same zone for comparison.
        platform::DateFormatter::setDefaultTimeZone(zone);
        platform::DateFormatter formatter("yyyy-MM-dd'T'HH:mm:ssZ", "en_US_POSIX", zone);
        for (double seconds : dates)
            EXPECT_EQ(medialets::iso8601StringFromDate(platform::Date{seconds}),
                      formatter.stringFromDate(platform::Date{seconds}))
                << zone << " " << seconds;
    }
    platform::DateFormatter::setDefaultTimeZone("Europe/Paris");
    // In Paris the wire text carries +0100, with the hour one ahead of the UTC reading.
    EXPECT_EQ(medialets::iso8601StringFromDate(platform::Date{1767225600}), "2026-01-01T01:00:00+0100");
}
