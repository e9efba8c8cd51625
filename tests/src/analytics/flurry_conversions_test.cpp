/*
 * Checks the numeric conversions the analytics code relies on: doubles to 64- and 32-bit integers,
 * doubles narrowed to float, and millisecond intervals between dates and from an event to its
 * session start. Integer conversions truncate toward zero, map NaN to 0 and clamp values beyond
 * the type to its limits. The plain TESTs need no fixture; FlurryEventTest uses AnalyticsTest so
 * Date::now() reads the manual clock.
 */
#include "src/analytics/flurry_conversions.h"

#include <gmock/gmock.h>

#include <cmath>
#include <limits>

#include "src/analytics/flurry_event.h"
#include "src/analytics/flurry_protocol_data.h"
#include "tests/src/analytics/analytics_test.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// 1.9 and −1.9 truncate toward zero; ±3e9 fits in 64 bits but passes the 32-bit limits, while
// ±9.3e18 and the infinities pass both.
TEST(FlurryConversionsTest, NaNIsZeroAndValuesSaturate) {
    struct Case {
        double value;
        std::int64_t as64;
        std::int32_t as32;
    } cases[] = {
        {kNaN, 0, 0},
        {-kNaN, 0, 0},
        {1.9, 1, 1},
        {-1.9, -1, -1},
        {3e9, 3000000000LL, INT32_MAX},
        {-3e9, -3000000000LL, INT32_MIN},
        {9.3e18, INT64_MAX, INT32_MAX},
        {-9.3e18, INT64_MIN, INT32_MIN},
        {kInf, INT64_MAX, INT32_MAX},
        {-kInf, INT64_MIN, INT32_MIN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(flurry::saturatingInt64(c.value), c.as64) << c.value;
        EXPECT_EQ(flurry::saturatingInt32(c.value), c.as32) << c.value;
    }
    // Narrowing to float does not clamp: values beyond float range become infinities of the same
    // sign, and NaN stays NaN.
    EXPECT_EQ(flurry::narrowedToFloat(1e300), std::numeric_limits<float>::infinity());
    EXPECT_EQ(flurry::narrowedToFloat(-1e300), -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(flurry::narrowedToFloat(kNaN)));
    EXPECT_EQ(flurry::narrowedToFloat(0.5), 0.5f);
}

TEST(FlurryConversionsTest, IntervalsBetweenDatesSaturate) {
    platform::Date start{1767225600.0};
    // A NaN or missing end gives 0, a backward step of 1.5 s keeps its sign as −1500 ms, the
    // widest span fits in 64 bits as seconds times 1000, and an end at 1e300 s clamps to
    // INT64_MAX.
    EXPECT_EQ(FlurryProtocolData::timeIntervalFromTo(start, platform::Date{kNaN}), 0);
    EXPECT_EQ(FlurryProtocolData::timeIntervalFromTo(start, std::nullopt), 0);
    EXPECT_EQ(FlurryProtocolData::timeIntervalFromTo(start, start.addingTimeInterval(-1.5)), -1500);
    EXPECT_EQ(FlurryProtocolData::timeIntervalFromTo(platform::Date::distantPast(), platform::Date::distantFuture()),
              (64092211200LL + 62135769600LL) * 1000);
    EXPECT_EQ(FlurryProtocolData::timeIntervalFromTo(start, platform::Date{1e300}), INT64_MAX);
}

class FlurryEventTest : public AnalyticsTest {};

// 30 days is 2,592,000,000 ms, above INT32_MAX (2,147,483,647), so the duration clamps up. A
// session start 30 days after the event gives an offset clamped to INT32_MIN, and one 2.5 s before
// gives 2500. An untimed event's duration stays 0 even once ended.
TEST_F(FlurryEventTest, OffsetsAndDurationsPast32BitsSaturate) {
    platform::Date sessionStart = platform::Date::now();
    FlurryEvent event("long", true);
    EXPECT_EQ(event.duration(), 0) << "not ended";
    event.setEnded(sessionStart.addingTimeInterval(30 * 86400));  // 2,592,000,000 ms
    EXPECT_EQ(event.duration(), INT32_MAX);
    EXPECT_EQ(event.startOffsetFromSessionStart(sessionStart.addingTimeInterval(30 * 86400)), INT32_MIN);
    EXPECT_EQ(event.startOffsetFromSessionStart(sessionStart.addingTimeInterval(-2.5)), 2500);
    EXPECT_EQ(event.startOffsetFromSessionStart(std::nullopt), 0);
    FlurryEvent untimed("short");
    untimed.setEnded(sessionStart.addingTimeInterval(5));
    EXPECT_EQ(untimed.duration(), 0);
}

}  // namespace
