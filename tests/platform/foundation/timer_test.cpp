#include "platform/foundation/timer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"

using platform::RunLoop;
using platform::Timer;

namespace {

class ManualClockTimer : public ::testing::Test {
protected:
    platform::testing::ManualClock clock;
};

TEST_F(ManualClockTimer, RepeatingTimerFiresOncePerIntervalAndNeverAfterInvalidate) {
    int ticks = 0;
    auto timer = Timer::scheduled(1.0, true, [&](Timer&) { ++ticks; });
    clock.advance(120);
    EXPECT_EQ(ticks, 120);

    timer->invalidate();
    EXPECT_FALSE(timer->isValid());
    clock.advance(120);
    RunLoop::current().runUntil([] { return false; }, 0);
    EXPECT_EQ(ticks, 120);
}

TEST_F(ManualClockTimer, TimersFireInOrderOfFireDateThenOfScheduling) {
    std::vector<std::string> order;
    auto record = [&](std::string name) { return [&order, name](Timer&) { order.push_back(name); }; };
    auto late = Timer::scheduled(3, false, record("late"));
    auto first = Timer::scheduled(1, false, record("first"));
    auto tieA = Timer::scheduled(2, false, record("tieA"));
    auto tieB = Timer::scheduled(2, false, record("tieB"));
    auto tieC = Timer::scheduled(2, false, record("tieC"));
    clock.advance(5);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "tieA", "tieB", "tieC", "late"}));
}

TEST_F(ManualClockTimer, EachFireSeesTheClockAtItsOwnFireDate) {
    double start = clock.now();
    std::vector<std::pair<std::string, double>> fired;
    auto repeating = Timer::scheduled(1.5, true, [&](Timer&) { fired.emplace_back("r", clock.now() - start); });
    auto once = Timer::scheduled(2, false, [&](Timer&) { fired.emplace_back("o", clock.now() - start); });
    clock.advance(4.5);
    repeating->invalidate();
    std::vector<std::pair<std::string, double>> expected{{"r", 1.5}, {"o", 2}, {"r", 3}, {"r", 4.5}};
    EXPECT_EQ(fired, expected);
    EXPECT_EQ(clock.now() - start, 4.5);
}

TEST_F(ManualClockTimer, OneShotTimerFiresOnceAndIsThenInvalid) {
    int fired = 0;
    bool validWhileFiring = false;
    auto timer = Timer::scheduled(10, false, [&](Timer& t) {
        ++fired;
        validWhileFiring = t.isValid();
    });
    clock.advance(9.5);
    EXPECT_EQ(fired, 0);
    clock.advance(100);
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(validWhileFiring);
    EXPECT_FALSE(timer->isValid());
}

TEST_F(ManualClockTimer, RepeatingTimerMayInvalidateItselfWhileFiring) {
    int fired = 0;
    auto timer = Timer::scheduled(1, true, [&](Timer& t) {
        if (++fired == 3) t.invalidate();
    });
    clock.advance(10);
    EXPECT_EQ(fired, 3);
}

TEST_F(ManualClockTimer, LoopKeepsTheTimerAliveUntilInvalidated) {
    int fired = 0;
    std::weak_ptr<Timer> weak = Timer::scheduled(1, true, [&](Timer&) { ++fired; });
    clock.advance(2);
    EXPECT_EQ(fired, 2);
    auto timer = weak.lock();
    ASSERT_TRUE(timer);
    timer->invalidate();
    timer.reset();
    EXPECT_TRUE(weak.expired());
}

TEST_F(ManualClockTimer, FireFiresNowAndKeepsARepeatingSchedule) {
    int repeatingTicks = 0, onceTicks = 0;
    auto repeating = Timer::scheduled(10, true, [&](Timer&) { ++repeatingTicks; });
    auto once = Timer::scheduled(10, false, [&](Timer&) { ++onceTicks; });
    repeating->fire();
    once->fire();
    EXPECT_EQ(repeatingTicks, 1);
    EXPECT_EQ(onceTicks, 1);
    EXPECT_FALSE(once->isValid());
    clock.advance(10);
    EXPECT_EQ(repeatingTicks, 2);
    EXPECT_EQ(onceTicks, 1);
    repeating->invalidate();
}

TEST_F(ManualClockTimer, SetFireDateMovesTheTimer) {
    int fired = 0;
    auto timer = Timer::scheduled(100, false, [&](Timer&) { ++fired; });
    timer->setFireDate(clock.now() + 5);
    clock.advance(5);
    EXPECT_EQ(fired, 1);
}

TEST_F(ManualClockTimer, TimerInAPrivateModeFiresOnlyWhenThatModeRuns) {
    int fired = 0;
    auto timer = Timer::scheduled(1, true, [&](Timer&) { ++fired; }, "test.timer-mode");
    clock.advance(3);
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(RunLoop::current().runMode("test.timer-mode", clock.now()));
    EXPECT_EQ(fired, 3);  // every due one, in order
    timer->invalidate();
}

TEST_F(ManualClockTimer, TimerAddedLaterToTheCommonModesFiresInTheDefaultMode) {
    int fired = 0;
    auto timer = Timer::create(1, false, [&](Timer&) { ++fired; });
    RunLoop::current().addTimer(timer, platform::kCommonModes);
    clock.advance(1);
    EXPECT_EQ(fired, 1);
}

TEST_F(ManualClockTimer, TimerScheduledForNowByACallbackFiresAtThatInstant) {
    double start = clock.now();
    std::vector<double> fired;
    std::shared_ptr<Timer> followUp;
    auto first = Timer::scheduled(1, false, [&](Timer&) {
        followUp = Timer::scheduled(0, false, [&](Timer&) { fired.push_back(clock.now() - start); });
    });
    auto later = Timer::scheduled(2, false, [&](Timer&) { fired.push_back(clock.now() - start); });
    clock.advance(3);
    EXPECT_EQ(fired, (std::vector<double>{1, 2}));
}

TEST_F(ManualClockTimer, EndlessChainOfZeroDelayTimersDoesNotStallThePass) {
    int fired = 0;
    std::function<void(Timer&)> again;
    std::shared_ptr<Timer> current;
    again = [&](Timer&) {
        ++fired;
        current = Timer::scheduled(0, false, again);
    };
    current = Timer::scheduled(0, false, again);
    EXPECT_TRUE(RunLoop::current().runUntil([&] { return fired >= 5; }, 30));
    current->invalidate();
}

TEST(RealClockTimer, TimersFireOnTheRealClock) {
    int once = 0, repeating = 0;
    auto a = Timer::scheduled(0, false, [&](Timer&) { ++once; });
    auto b = Timer::scheduled(0.001, true, [&](Timer&) { ++repeating; });
    EXPECT_TRUE(RunLoop::current().runUntil([&] { return once == 1 && repeating >= 3; }, 30));
    b->invalidate();
    EXPECT_FALSE(a->isValid());
}

}  // namespace
