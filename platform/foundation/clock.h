// Clock: the one source of "now" for dates, timers and time-outs.
//
// Real by default (wall-clock seconds since 1970). Tests switch to the manual clock,
// which moves only when advance() is called: advance(120) fires every timer that falls
// due in those 120 seconds, in order of their fire dates, on the calling thread's run
// loop (and wakes every other loop at each step so theirs fire too), while file
// descriptors keep being served. A 120-second time-out is then tested in microseconds.
// advance() does not wait for other threads' loops to finish firing; a test waits for
// their effects with RunLoop::runUntil. A timer scheduled by a callback for "now" fires
// at that same instant, before the clock moves on.
//
//   platform::testing::ManualClock clock;          // installs the manual clock
//   auto t = platform::Timer::scheduled(1.0, true, [&](platform::Timer&) { ++ticks; });
//   clock.advance(120);                              // ticks == 120
//
// Thread-safe.
#pragma once

namespace platform {

class Clock {
public:
    // Seconds since 1970, from the real or the manual clock.
    static double now();
    // Whether the manual clock is installed.
    static bool isManual();
};

namespace testing {

// Installs the manual clock for its lifetime (starting at `start`, default
// 2026-01-01 00:00:00 UTC); the real clock comes back when it is destroyed.
class ManualClock {
public:
    explicit ManualClock(double start = 1767225600.0);
    ~ManualClock();
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    double now() const;
    // Moves time forward by `seconds`, firing due timers in order on the calling
    // thread's run loop and waking every other run loop at each step.
    void advance(double seconds);
};

}  // namespace testing
}  // namespace platform
