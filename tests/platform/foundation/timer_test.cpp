/*
 * Tests Timer scheduling on the current thread's RunLoop. Most tests use ManualClock, whose
 * advance runs the loop through each due fire date in turn, so callbacks see exact simulated
 * times; the RealClockTimer tests use wall time. Timers fire in order of fire date, then in order
 * of scheduling. Repeating timers stay on their interval grid and skip missed fires, and the loop
 * keeps scheduled timers alive until they are invalidated. Timers can be tied to a run-loop mode
 * and to a WorkAccount; the account decides how timers of several pages that are due together are
 * split across loop passes.
 */
#include "platform/foundation/timer.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/work_account.h"

using platform::RunLoop;
using platform::Timer;

namespace {

class ManualClockTimer : public ::testing::Test {
protected:
    // Each test gets its own ManualClock for its whole duration.
    platform::testing::ManualClock clock;
};

TEST_F(ManualClockTimer, RepeatingTimerFiresOncePerIntervalAndNeverAfterInvalidate) {
    int ticks = 0;
    // Advancing 120 seconds reaches fire dates 1, 2, … 120, so the timer fires exactly once for
    // each.
    auto timer = Timer::scheduled(1.0, true, [&](Timer&) { ++ticks; });
    clock.advance(120);
    EXPECT_EQ(ticks, 120);

    timer->invalidate();
    EXPECT_FALSE(timer->isValid());
    clock.advance(120);
    // A run with zero timeout serves anything already due; the count must still be 120 after it.
    RunLoop::current().runUntil([] { return false; }, 0);
    EXPECT_EQ(ticks, 120);
}

TEST_F(ManualClockTimer, TimersFireInOrderOfFireDateThenOfScheduling) {
    std::vector<std::string> order;
    // record returns a callback that captures its own copy of name and captures order by
    // reference.
    auto record = [&](std::string name) { return [&order, name](Timer&) { order.push_back(name); }; };
    auto late = Timer::scheduled(3, false, record("late"));
    auto first = Timer::scheduled(1, false, record("first"));
    auto tieA = Timer::scheduled(2, false, record("tieA"));
    auto tieB = Timer::scheduled(2, false, record("tieB"));
    auto tieC = Timer::scheduled(2, false, record("tieC"));
    // tieA, tieB and tieC share fire date 2 and fire in the order they were scheduled. late was
    // scheduled first but fires last.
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
    // The repeating timer fires at 1.5, 3 and 4.5 from the start, and the one-shot fires at 2,
    // between the first two.
    std::vector<std::pair<std::string, double>> expected{{"r", 1.5}, {"o", 2}, {"r", 3}, {"r", 4.5}};
    EXPECT_EQ(fired, expected);
    // advance ends exactly at its target, even though the last fire fell on it.
    EXPECT_EQ(clock.now() - start, 4.5);
}

TEST_F(ManualClockTimer, OneShotTimerFiresOnceAndIsThenInvalid) {
    int fired = 0;
    bool validWhileFiring = false;
    auto timer = Timer::scheduled(10, false, [&](Timer& t) {
        ++fired;
        // The timer is still valid inside its own callback; it becomes invalid only after the
        // callback.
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
        // Invalidating from inside the callback stops further fires: ten fires were due, but only
        // three run.
        if (++fired == 3) t.invalidate();
    });
    clock.advance(10);
    EXPECT_EQ(fired, 3);
}

TEST_F(ManualClockTimer, LoopKeepsTheTimerAliveUntilInvalidated) {
    int fired = 0;
    // No strong reference is kept here; the loop's own reference keeps the repeating timer firing.
    std::weak_ptr<Timer> weak = Timer::scheduled(1, true, [&](Timer&) { ++fired; });
    clock.advance(2);
    EXPECT_EQ(fired, 2);
    auto timer = weak.lock();
    ASSERT_TRUE(timer);
    timer->invalidate();
    timer.reset();
    // Once invalidated and the local reference dropped, the timer is gone, so invalidate released
    // the loop's reference.
    EXPECT_TRUE(weak.expired());
}

TEST_F(ManualClockTimer, FireFiresNowAndKeepsARepeatingSchedule) {
    int repeatingTicks = 0, onceTicks = 0;
    auto repeating = Timer::scheduled(10, true, [&](Timer&) { ++repeatingTicks; });
    auto once = Timer::scheduled(10, false, [&](Timer&) { ++onceTicks; });
    // fire() runs the callback immediately. The repeating timer keeps its scheduled date of 10,
    // while the one-shot becomes invalid.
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
    // Moving the fire date from 100 to 5 seconds ahead reschedules the timer in the loop.
    timer->setFireDate(clock.now() + 5);
    clock.advance(5);
    EXPECT_EQ(fired, 1);
}

TEST_F(ManualClockTimer, TimerInAPrivateModeFiresOnlyWhenThatModeRuns) {
    double start = clock.now();
    int fired = 0;
    // Scheduled only in a private mode, the timer does not fire while advance runs the loop in the
    // default mode.
    auto timer = Timer::scheduled(1, true, [&](Timer&) { ++fired; }, "test.timer-mode");
    clock.advance(3.5);
    EXPECT_EQ(fired, 0);
    // Late by three intervals, it fires once, and next on its grid after now: missed
    // fires are skipped, not caught up.
    EXPECT_TRUE(RunLoop::current().runMode("test.timer-mode", clock.now()));
    EXPECT_EQ(fired, 1);
    // Trace: the start is 0 and the interval 1, so fires at 1, 2 and 3 were missed. The run at 3.5
    // fires once and moves the date to 4, the first grid point after now.
    EXPECT_EQ(timer->fireDate(), start + 4);
    // At 3.5 nothing is due yet, so this run fires nothing.
    EXPECT_TRUE(RunLoop::current().runMode("test.timer-mode", clock.now()));
    EXPECT_EQ(fired, 1);
    clock.advance(0.5);
    // Now the time is 4, the timer's date, so it fires a second time.
    EXPECT_TRUE(RunLoop::current().runMode("test.timer-mode", clock.now()));
    EXPECT_EQ(fired, 2);
    timer->invalidate();
}

TEST_F(ManualClockTimer, TimerAddedLaterToTheCommonModesFiresInTheDefaultMode) {
    int fired = 0;
    // create does not schedule. Adding the timer for kCommonModes makes it fire when advance runs
    // the default mode.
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
        // Created at time 1 with zero delay, the follow-up fires at 1, before the timer due at 2,
        // rather than being deferred.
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
    // Each fire schedules another zero-delay timer. runUntil returning true shows the loop checked
    // its predicate between fires; 30 is the timeout.
    EXPECT_TRUE(RunLoop::current().runUntil([&] { return fired >= 5; }, 30));
    // Ends the chain; the last scheduled timer would otherwise remain in the loop.
    current->invalidate();
}

// Work on no account's behalf stands for the application's own; each page's work is its
// own account's.
class PageStandIn : public platform::WorkAccount {
    // Charges are ignored; PageStandIn only gives each page a distinct account.
    void charge(double) override {}
};

// Several pages' timers due at one instant run one page's a pass: the application's own
// timer due with them, and its task posted again each pass, are served after the first
// page's entry and between every two pages' entries. One page's timers due together stay
// in one pass.
TEST_F(ManualClockTimer, TimersOfSeveralPagesDueAtOnceRunOnePagesAPass) {
    // What fired, between two runs of the application's task.
    struct Passes : std::enable_shared_from_this<Passes> {
        // fired starts with one empty group. Each group collects what fired between two runs of
        // the task.
        std::vector<std::vector<std::string>> fired{1};
        bool due = false, done = false;
        // The posted task holds a shared_ptr to Passes, keeping it alive while the task is queued.
        void post() { RunLoop::current().post([self = shared_from_this()] { self->run(); }); }
        void run() {
            // A new group is opened only once due is set and the current group is non-empty. Early
            // runs just keep the task cycling.
            if (due && !fired.back().empty()) fired.emplace_back();
            if (!done) post();
        }
    };
    auto passes = std::make_shared<Passes>();
    std::vector<std::shared_ptr<Timer>> timers;
    for (const char* page : {"A", "B", "C", "D"}) {
        // Timers scheduled inside this scope belong to the page's account; A to D each get two.
        platform::WorkAccount::Scope scope(std::make_shared<PageStandIn>());
        for (int i = 0; i < 2; ++i)
            timers.push_back(Timer::scheduled(1, false, [passes, page](Timer&) { passes->fired.back().push_back(page); }));
    }
    // Scheduled outside any scope, this timer belongs to no account and counts as the
    // application's own.
    timers.push_back(Timer::scheduled(1, false, [passes](Timer&) { passes->fired.back().push_back("app"); }));
    passes->post();
    clock.advance(0.5);
    passes->due = true;
    clock.advance(0.5);
    // done stops the task from posting itself again after its next run.
    passes->done = true;
    RunLoop::current().runUntil([] { return false; }, 0);  // the task's last run
    // Drops the group opened by the final run, into which nothing fired.
    passes->fired.pop_back();
    using Fired = std::vector<std::string>;
    EXPECT_EQ(passes->fired, (std::vector<Fired>{{"A", "A", "app"}, {"B", "B"}, {"C", "C"}, {"D", "D"}}));
}

// A repeating timer whose work outlasts its interval is due again as soon as it returns:
// it fires once a pass, the loop serves what was posted and what its descriptors brought
// between two fires, and runFor returns at its deadline.
TEST(RealClockTimer, ATimerBusierThanItsIntervalLeavesTheLoopToItsOtherWork) {
    // Non-blocking, so the read loop in the descriptor callback stops once the socket is drained.
    int sockets[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, sockets), 0);
    RunLoop& loop = RunLoop::current();
    int postsRun = 0, bytesRead = 0;
    // Reads until read returns 0 or -1, which on this non-blocking socket means no bytes are left.
    auto source = loop.addFdSource(sockets[1], POLLIN, [&](short) {
        char buffer[64];
        for (ssize_t n; (n = ::read(sockets[1], buffer, sizeof buffer)) > 0;) bytesRead += int(n);
    });
    // Only reached when the loop never returns: its own stop, so a fault fails instead of hanging.
    constexpr int kEnough = 50;
    int fires = 0, firesAfterOtherWork = 0;
    // Each fire posts one task and writes one byte, then spins for 20 ms, twice the 10 ms
    // interval, so the timer is overdue every time it returns.
    auto timer = Timer::scheduled(0.01, true, [&](Timer& self) {
        // A fire that follows the loop's wait reaches the descriptors one pass later.
        if (postsRun == fires && bytesRead >= fires - 1) ++firesAfterOtherWork;
        ++fires;
        loop.post([&] { ++postsRun; });
        ASSERT_EQ(::write(sockets[0], "x", 1), 1);
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
        while (std::chrono::steady_clock::now() < end) {
        }
        if (fires == kEnough) self.invalidate();
    });
    // The loop must return after 0.2 seconds with the timer still valid. If the loop had been held
    // until the fiftieth fire, the timer would have invalidated itself.
    loop.runFor(0.2);
    EXPECT_TRUE(timer->isValid()) << "runFor held the loop for " << fires << " fires";
    EXPECT_GE(fires, 1);
    // Every fire found the loop's other work served before it.
    EXPECT_EQ(firesAfterOtherWork, fires);
    timer->invalidate();
    // The source is removed before the descriptors it watches are closed.
    loop.removeSource(source);
    ::close(sockets[0]);
    ::close(sockets[1]);
}

TEST(RealClockTimer, TimersFireOnTheRealClock) {
    int once = 0, repeating = 0;
    // A zero-delay one-shot and a 1 ms repeating timer; runUntil waits up to 30 seconds for one
    // fire and three fires respectively.
    auto a = Timer::scheduled(0, false, [&](Timer&) { ++once; });
    auto b = Timer::scheduled(0.001, true, [&](Timer&) { ++repeating; });
    EXPECT_TRUE(RunLoop::current().runUntil([&] { return once == 1 && repeating >= 3; }, 30));
    b->invalidate();
    // The one-shot is invalid once it has fired.
    EXPECT_FALSE(a->isValid());
}

}  // namespace
