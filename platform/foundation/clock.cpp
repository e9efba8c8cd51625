/*
 * Supplies "now" from either system_clock or a manual time held in atomics. ManualClock stores its
 * start time before raising the manual flag, and lowers the flag when destroyed. On each switch it
 * wakes every run loop. advance hands the stepping of time and timers to the calling thread's run
 * loop.
 */
#include "platform/foundation/clock.h"

#include <atomic>
#include <chrono>
#include <string>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/run_loop_internal.h"

namespace platform {

namespace {
std::atomic<bool> manual{false};
std::atomic<double> manualTime{0};
}  // namespace

double Clock::now() {
    if (manual.load(std::memory_order_acquire)) return manualTime.load(std::memory_order_acquire);
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

bool Clock::isManual() { return manual.load(std::memory_order_acquire); }

namespace detail {
void setManualNow(double seconds) { manualTime.store(seconds, std::memory_order_release); }
double manualNow() { return manualTime.load(std::memory_order_acquire); }
}  // namespace detail

namespace testing {

ManualClock::ManualClock(double start) {
    // The time is stored before the flag. A thread that sees manual set then reads this start,
    // never a stale time.
    manualTime = start;
    manual = true;
    detail::RunLoopInternals::wakeAll();  // waits computed on the real clock are recomputed
}

ManualClock::~ManualClock() {
    manual = false;
    detail::RunLoopInternals::wakeAll();
}

double ManualClock::now() const { return manualTime; }

void ManualClock::advance(double seconds) {
    RunLoop& loop = RunLoop::current();
    std::string mode = loop.currentMode();
    // A loop that is not running has no mode, so timers are stepped in the default mode.
    detail::RunLoopInternals::advanceManualClock(seconds, mode.empty() ? std::string_view(kDefaultMode) : mode);
}

}  // namespace testing
}  // namespace platform
