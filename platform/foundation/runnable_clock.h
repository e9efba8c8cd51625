// RunnableClock: the time in which the calling thread could have run. It is the clock
// (Clock::now) less the time the thread spent ready to run but waiting for a core, which
// the kernel counts per thread. Pages' accounts refill by it (page_account.h): they are
// charged in the thread's CPU time, and a thread given a share of a busy core spends its
// CPU at that share of the wall clock, so a refill by the wall clock would keep pace with
// a page that spins whenever the share is small enough. Less the wait, the allowance slows
// as much as the spending; time the thread sleeps (an idle app, a load on its way) still
// counts, so an honest page's account refills.
//
// On the manual clock (testing::ManualClock) it is the manual clock itself: the time a test
// advances is time the thread could run, and the real machine's load stays out of it. Where
// the kernel does not count the wait it is the wall clock (one log line says so).
//
// Per thread: each thread reads its own wait, through a file it keeps open for the next
// reading. Only differences between readings on one thread mean anything; take them
// clamped at 0 (the manual clock may be installed or removed between them).
#pragma once

namespace platform {

class RunnableClock {
public:
    // Seconds: Clock::now() less the calling thread's wait for a core so far.
    static double now();
    // The calling thread's wait for a core so far, in seconds (0 where it is not counted).
    static double threadWaitSeconds();
};

}  // namespace platform
