// The share of all pages, each half of its rule on its own: it refills at its own rate,
// whichever pages charge it, and what pages that went or were stopped spent is not held
// against the pages left. Page accounts charged with the thread's own time, spent here in
// stretches the test chooses, on a clock that moves only when the test says.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/foundation/clock.h"
#include "platform/foundation/work_account.h"
#include "platform/ui/page_account.h"
#include "platform/ui/script_limits.h"
#include "tests/support/temp_home.h"

namespace platform {
namespace {

class PagesShareTest : public testing::TempHomeTest {
protected:
    // A tenth of the usual account, its refill and its fade (4 s) as the usual one's.
    static ScriptLimits scaled() { return {.accountSeconds = 0.1, .accountSecondsPerSecond = 0.025}; }

    static std::shared_ptr<PageAccount> page(double accounts = 1) {
        ScriptLimits limits = scaled();
        limits.accountSeconds *= accounts;
        return std::make_shared<PageAccount>(limits);
    }

    // `part` of `page`'s account in one stretch of its work, charged when it ends.
    static void work(const std::shared_ptr<PageAccount>& page, double part) {
        WorkAccount::Scope scope(page);
        const double end = WorkAccount::threadCPUSeconds() + part * scaled().accountSeconds;
        while (WorkAccount::threadCPUSeconds() < end) {
        }
    }

    testing::ManualClock clock;
    testing::PageScriptLimits limits{scaled()};
};

// A page that takes eight tenths of its account every 4 s keeps within the share, which
// refills a whole account in that time; an idle page of the app's browser (sixteen accounts)
// charges it in between. Refilled at the rate of whichever page charged it (the idle page's
// sixteenth), the share was spent at the second burst, when the page's part of late (its
// burst and what is left of the one before) was over a whole account, and the page stopped.
TEST_F(PagesShareTest, ItRefillsAtItsOwnRateWhicheverPagesChargeIt) {
    auto bursting = page();
    auto idleBrowserPage = page(16);
    for (int burst = 0; burst < 6; ++burst) {
        work(bursting, 0.8);
        for (int tick = 0; tick < 40; ++tick) {
            clock.advance(0.1);
            work(idleBrowserPage, 0);
        }
    }
    EXPECT_FALSE(bursting->isSpent());
    EXPECT_FALSE(idleBrowserPage->isSpent());
}

// A page spends nine tenths of the share, within its own account, and goes or is stopped;
// then two pages take three tenths each at once. The share is spent, but what the pages
// still running took of late is well within it: neither is stopped. Held against them, the
// gone page's part stopped the first of them.
TEST_F(PagesShareTest, WhatAPageThatWentOrWasStoppedSpentIsNotHeldAgainstTheOthers) {
    enum class Leaves { Goes, IsStopped };
    for (Leaves leaves : {Leaves::Goes, Leaves::IsStopped}) {
        SCOPED_TRACE(leaves == Leaves::Goes ? "goes" : "is stopped");
        clock.advance(100);  // the share is whole again, every part of before faded
        auto heavy = page();
        work(heavy, 0.9);
        ASSERT_FALSE(heavy->isSpent());
        if (leaves == Leaves::Goes) heavy.reset();
        else heavy->spend();
        std::vector<std::shared_ptr<PageAccount>> others{page(), page()};
        for (auto& other : others) work(other, 0.3);
        for (auto& other : others) EXPECT_FALSE(other->isSpent());
    }
}

}  // namespace
}  // namespace platform
