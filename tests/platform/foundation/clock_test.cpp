/*
 * Checks that a ManualClock, while it lives, replaces the time that Clock::now and Date::now
 * report, moves only by non-negative advances, and gives the real clock back once it leaves scope.
 */
#include "platform/foundation/clock.h"

#include <gtest/gtest.h>

#include "platform/foundation/date.h"

namespace {

TEST(Clock, ManualClockMovesOnlyWhenAdvancedAndDatesFollowIt) {
    double realBefore = platform::Clock::now();
    {
        platform::testing::ManualClock clock(1000);
        EXPECT_TRUE(platform::Clock::isManual());
        EXPECT_EQ(platform::Clock::now(), 1000);
        EXPECT_EQ(platform::Date::now().timeIntervalSince1970(), 1000);
        clock.advance(2.5);
        EXPECT_EQ(platform::Clock::now(), 1002.5);
        EXPECT_EQ(clock.now(), 1002.5);
        // A negative step is ignored, so the time stays at 1002.5.
        clock.advance(-1);  // time never runs backwards
        EXPECT_EQ(clock.now(), 1002.5);
    }
    EXPECT_FALSE(platform::Clock::isManual());
    // The real clock is back, so it reads at least the time taken before the manual one existed.
    EXPECT_GE(platform::Clock::now(), realBefore);
}

TEST(Clock, ManualClockStartsAtTheStartOf2026ByDefault) {
    platform::testing::ManualClock clock;
    EXPECT_EQ(platform::Date::now().description(), "2026-01-01 00:00:00 +0000");
}

}  // namespace
