#include "platform/foundation/wait_spin.h"

#include <gtest/gtest.h>

#include <string>

using platform::detail::WaitSpin;

namespace {

// Plays a run of waits: 'h' spins and finds its event, 'm' spins and finds nothing, 's'
// must sleep at once without spinning.
void play(const std::string& waits) {
    WaitSpin spin;
    for (std::size_t i = 0; i < waits.size(); ++i) {
        double allowed = spin.spinFor(1.0);
        if (waits[i] == 's') {
            EXPECT_EQ(allowed, 0) << "wait " << i << " of " << waits;
            continue;
        }
        ASSERT_EQ(allowed, WaitSpin::kBudgetSeconds) << "wait " << i << " of " << waits;
        spin.found(waits[i] == 'h');
    }
}

TEST(WaitSpin, MissesMakeSpinsRarerAndAHitRestoresThem) {
    play("hhhh");                 // found every time: spins every time
    play("msmssmsssshh");         // each miss doubles the waits that sleep at once
    play("msmsshmshh");           // a hit ends the penalty: the next miss skips one wait again
    std::string capped = "m";     // misses: 1, 2, 4, ... 64, 64 sleeping waits
    for (int skips = 1; skips <= 64; skips *= 2) capped += std::string(std::size_t(skips), 's') + "m";
    capped += std::string(64, 's') + "h";
    play(capped);
}

TEST(WaitSpin, NeverSpinsPastTheWaitOrForAWaitOfNothing) {
    WaitSpin spin;
    EXPECT_EQ(spin.spinFor(0), 0);
    EXPECT_EQ(spin.spinFor(20e-6), 20e-6);
    spin.found(true);
    EXPECT_EQ(spin.spinFor(-1), WaitSpin::kBudgetSeconds);  // until woken
}

}  // namespace
