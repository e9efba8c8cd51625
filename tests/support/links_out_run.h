// For the tests of the roads out of the application that an ad network's pages take (a
// telephone, message or mail link, a store, maps or video host, any scheme the system
// opens): a page script that sends such links from its timers, and what a run of the main
// loop on the manual clock leaves behind: the URLs the application was asked to open, those
// it keeps, the memory held and the longest stretch of the main thread between two turns
// of a task of the application's own. Header-only; for test programs that link platform_ui.
//
//   auto script = testsupport::linksOutTimerScript({"'tel:555' + n", "'sms:' + big"});
//   web.stringByEvaluatingJavaScriptFromString(script);
//   auto figures = testsupport::runLinksOut(clock, 40);
//   EXPECT_EQ(figures.opened, 0u);
#pragma once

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
    struct Probe : std::enable_shared_from_this<Probe> {
        double last = platform::WorkAccount::threadCPUSeconds();
        double longest = 0;
        bool done = false;
        void post() {
            platform::WorkAccount::Scope none(nullptr);
            platform::RunLoop::main().post([self = shared_from_this()] { self->run(); });
        }
        void run() {
            double now = platform::WorkAccount::threadCPUSeconds();
            longest = std::max(longest, now - last);
            last = now;
            if (!done) post();
        }
    };
    auto application = platform::Application::sharedApplication();
    const std::size_t openedBefore = application->openedURLCount();
    const std::size_t heldBefore = heapBytesHeld();
    auto probe = std::make_shared<Probe>();
    probe->post();
    for (int i = 0; i < passes; ++i) {
        clock.advance(0.1);
        platform::RunLoop::main().runUntil([] { return false; }, 0);
    }
    probe->done = true;
    LinksOutFigures figures;
    figures.opened = application->openedURLCount() - openedBefore;
    figures.kept = application->openedURLs().size();
    for (const std::string& url : application->openedURLs()) figures.keptBytes += url.size();
    std::size_t held = heapBytesHeld();
    figures.heldBytes = held - std::min(held, heldBefore);
    figures.longestStretch = probe->longest;
    return figures;
}

}  // namespace testsupport
