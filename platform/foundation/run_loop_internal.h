// Private to platform/foundation: the seams between the clock, run loops and threads.
// Nothing outside this folder includes it.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

namespace platform {
class RunLoop;
class Timer;

namespace detail {

// The manual clock's time (clock.cpp).
void setManualNow(double seconds);
double manualNow();

// run_loop.cpp
struct RunLoopInternals {
    // The calling thread's loop as a shared pointer (a Thread keeps its loop alive after it ends).
    static std::shared_ptr<RunLoop> currentShared();
    // Moves the manual clock forward by `seconds`, stepping through every due timer of
    // every loop in order of fire date and serving the calling thread's loop in `mode`.
    static void advanceManualClock(double seconds, std::string_view mode);
    // Wakes every run loop of the process (the clock changed).
    static void wakeAll();
    // The calling thread is exiting: its loop drops what it holds and refuses new work.
    static void threadEnded(RunLoop& loop);
    // run_loop_observer.h
    static void addBeforeWaitingObserver(RunLoop& loop, std::function<void()> observer);

    // For Timer: take a timer off its loop (the loop's reference is handed back in
    // `released`, to be dropped outside the loop's lock) or move it to a new fire date.
    static void removeTimer(RunLoop& loop, const Timer* timer, std::shared_ptr<Timer>& released);
    static void rescheduleTimer(RunLoop& loop, const Timer* timer, double date);
};

}  // namespace detail
}  // namespace platform
