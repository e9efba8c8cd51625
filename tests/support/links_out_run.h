// For the tests of the roads out of the application that an ad network's pages take (a
// telephone, message or mail link, a store, maps or video host, any scheme the system
// opens): a page script that sends such links from its timers, and what a run of the main
// loop on the manual clock leaves behind: the URLs the application was asked to open, those
// it keeps, the memory held and the longest stretch of the main thread between two turns
// of a task of the application's own. Header-only; for test programs that link platform_ui.
//
//   auto script = testsupport::linksOutTimerScript({"'tel:555' + n", "'sms:' + big"});
//   web.stringByEvaluatingJavaScriptFromString(script);
//   testsupport::expectNothingLeftTheAppWithoutATap(testsupport::runLinksOut(clock, 40));
#pragma once

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/work_account.h"
#include "platform/ui/application.h"
#include "tests/support/stretch_probe.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator's count (its header is not installed with every compiler).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace testsupport {

// The bytes the process's heap holds now.
inline std::size_t heapBytesHeld() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// A page script that every 100 ms of its timers navigates to each of `links`, script
// expressions that may use `n` (the round, from 0) and `big` (256 KB of "a").
inline std::string linksOutTimerScript(const std::vector<std::string>& links) {
    std::string script = "var n = 0, big = 'a'.repeat(262144); setInterval(function () { ";
    for (const std::string& link : links) script += "location = " + link + "; ";
    return script + "++n; }, 100);";
}

struct LinksOutFigures {
    std::size_t opened = 0;      // URLs the application was asked to open during the run
    std::size_t kept = 0;        // URLs it keeps at the end, and their bytes
    std::size_t keptBytes = 0;
    std::size_t heldBytes = 0;   // the heap's growth over the run
    double longestStretch = 0;   // thread CPU seconds
};

// Runs the main loop `passes` times, the manual clock moved 0.1 s before each.
inline LinksOutFigures runLinksOut(platform::testing::ManualClock& clock, int passes) {
    auto application = platform::Application::sharedApplication();
    const std::size_t openedBefore = application->openedURLCount();
    const std::size_t heldBefore = heapBytesHeld();
    auto probe = StretchProbe::start();
    for (int i = 0; i < passes; ++i) {
        clock.advance(0.1);
        platform::RunLoop::main().runUntil([] { return false; }, 0);
    }
    probe->stop();
    LinksOutFigures figures;
    figures.opened = application->openedURLCount() - openedBefore;
    figures.kept = application->openedURLs().size();
    for (const std::string& url : application->openedURLs()) figures.keptBytes += url.size();
    std::size_t held = heapBytesHeld();
    figures.heldBytes = held - std::min(held, heldBefore);
    figures.longestStretch = probe->longest();
    return figures;
}

// What a page sending links out of the app from its timers, without the reader's tap, must
// leave behind: nothing opened, nothing kept, little memory held, and no stretch of the main
// thread past a generous ceiling (one entry's work).
inline void expectNothingLeftTheAppWithoutATap(const LinksOutFigures& figures) {
    EXPECT_EQ(figures.opened, 0u);
    EXPECT_EQ(figures.kept, 0u);
    EXPECT_LT(figures.heldBytes, std::size_t(8) << 20);
    EXPECT_LT(figures.longestStretch, 1.0);
}

}  // namespace testsupport
