// The time in which a thread could have run: it moves with the thread's work and its sleep,
// not with its wait for a core, and on the manual clock it is that clock.
#include "platform/foundation/runnable_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/foundation/clock.h"
#include "platform/foundation/work_account.h"
#include "tests/support/shared_core.h"

namespace platform {
namespace {

// A thread that spins on a quarter of a core has its CPU time and nothing more: the three
// quarters it waited for the core are not counted. Its sleep is.
TEST(RunnableClock, ItCountsTheThreadsWorkAndSleepButNotItsWaitForACore) {
    testsupport::SharedCore quarter(3);
    ASSERT_TRUE(quarter.held());
    const double runnable = RunnableClock::now(), wall = Clock::now(), cpu = WorkAccount::threadCPUSeconds();
    while (WorkAccount::threadCPUSeconds() < cpu + 0.1) {
    }
    const double spun = WorkAccount::threadCPUSeconds() - cpu;
    // What the thread spent besides its work and its wait: a page fault, a tick; far from
    // the twice-spun-or-more the wall clock counts on a quarter of a core.
    EXPECT_NEAR(RunnableClock::now() - runnable, spun, 0.02) << "the wall clock moved " << Clock::now() - wall;

    const double beforeSleep = RunnableClock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_GT(RunnableClock::now() - beforeSleep, 0.045);
}

TEST(RunnableClock, OnTheManualClockItIsTheManualClock) {
    testing::ManualClock clock(1000);
    EXPECT_EQ(RunnableClock::now(), 1000);
    clock.advance(2.5);
    EXPECT_EQ(RunnableClock::now(), 1002.5);
}

}  // namespace
}  // namespace platform
