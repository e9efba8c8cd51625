#pragma once

// Whether a run loop should poll for a short while without sleeping before it waits.
//
// Handing work from one thread to another that sleeps costs a wake-up, and on a virtual
// machine waking a sleeping core costs more than a small HTTP request's own work. When
// the next event usually comes within tens of microseconds (the reply on a kept-alive
// connection, the main thread's next request to the network thread), polling for it a
// little while saves the sleep and the wake-up on both sides: a thread posting to a loop
// that spins only sets a flag.
//
// When the event does not come (a quiet loop, or a machine so busy that the thread being
// waited for cannot run while this one spins), spinning only burns a core someone else
// needs. So each spin that finds nothing makes the following ones rarer: after a miss
// the next 1, then 2, 4, ... up to 64 waits sleep at once; a spin that finds its event
// lets the next wait spin again.
//
// One per run loop, used only on the loop's own thread.

#include <algorithm>

namespace platform::detail {

class WaitSpin {
public:
    // The longest spin before one wait (real seconds).
    static constexpr double kBudgetSeconds = 100e-6;
    // The most waits that sleep at once after spins that found nothing.
    static constexpr int kMaxSkippedWaits = 64;

    // How long to spin before a wait of at most `wait` real seconds (< 0: until woken);
    // 0: sleep at once. A non-zero answer must be followed by found().
    double spinFor(double wait) {
        if (wait == 0) return 0;
        if (skips_ > 0) {
            --skips_;
            return 0;
        }
        return wait > 0 && wait < kBudgetSeconds ? wait : kBudgetSeconds;
    }

    // Whether the spin that spinFor() allowed found an event.
    void found(bool event) {
        if (event) {
            penalty_ = 0;
            return;
        }
        penalty_ = std::min(kMaxSkippedWaits, std::max(1, penalty_ * 2));
        skips_ = penalty_;
    }

private:
    int skips_ = 0;    // waits left that sleep at once
    int penalty_ = 0;  // waits skipped after the last miss
};

}  // namespace platform::detail
