// How long a page's work holds the main thread in one stretch: the web view returns to the
// run loop between a page's steps (each script, each load or unload handler), so what else
// the loop has to do (a reader's tap, the application's timers) is served within one step,
// however many steps the page has and however large its account. Real pages with real scripts, in
// a view whose pages get the larger account the app's browser gives them; counted in the
// thread's CPU time, on a clock that does not move.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/work_account.h"
#include "platform/ui/script_limits.h"
#include "tests/platform/ui/web_view_fixture.h"
#include "tests/support/net/loopback_http_server.h"
#include "tests/support/processor_time.h"

namespace platform {
namespace {

using testsupport::HTTPServerResponse;
using testsupport::LoopbackHTTPServer;
using testsupport::threadProcessorSeconds;

class WebViewStretchTest : public WebViewTest {
protected:
    static ScriptLimits scaled() { return {.cpuSeconds = 0.02, .accountSeconds = 0.06, .accountSecondsPerSecond = 0.25}; }

    // Loads `html` and, while it loads, keeps a task of the application's own on the run
    // loop, posted again each time it runs: the longest the thread went between two of its
    // runs, in thread CPU seconds.
    double longestStretchWhileLoading(const std::string& html) {
        web->loadHTMLStringBaseURL(html, url(server.url("/page.html")));
        struct Probe : std::enable_shared_from_this<Probe> {
            double last = threadProcessorSeconds();
            double longest = 0;
            bool done = false;
            void post() {
                WorkAccount::Scope none(nullptr);  // the application's own work
                RunLoop::main().post([self = shared_from_this()] { self->run(); });
            }
            void run() {
                double now = threadProcessorSeconds();
                longest = std::max(longest, now - last);
                last = now;
                if (!done) post();
            }
        };
        auto probe = std::make_shared<Probe>();
        probe->post();
        bool ended = RunLoop::main().runUntil([&] { return !web->isLoading(); }, 120);
        probe->done = true;
        RunLoop::main().runUntil([] { return false; }, 0.05);  // the last probe runs and stops
        EXPECT_TRUE(ended);
        return probe->longest;
    }

    testing::ManualClock clock;
    testing::LogCapture logged;
    testing::PageScriptLimits limits{scaled()};
    LoopbackHTTPServer server;
};

TEST_F(WebViewStretchTest, APageReturnsToTheRunLoopBetweenItsSteps) {
    // Sixteen accounts, as the app's browser gives: 0.96 s here, 48 spinning steps.
    web->setPageAccountSeconds(16 * scaled().accountSeconds);
    server.route("/spin.js", HTTPServerResponse::text(200, "for (;;) {}", "text/javascript"));
    const struct {
        const char* name;
        std::string html;
        std::string before = "";  // a page shown first, which the load of `html` replaces
    } cases[] = {
        {"80 inline scripts that spin", copiesOf(80, "<script>for (;;) {}</script>")},
        {"80 scripts from the server that spin", copiesOf(80, "<script src=\"/spin.js\"></script>")},
        {"80 load handlers that spin",
         "<script>for (var i = 0; i < 40; i++) { addEventListener('load', function () { for (;;) {} });"
         " document.addEventListener('DOMContentLoaded', function () { for (;;) {} }); }</script>"},
        {"80 unload handlers that spin, of the page the load replaces", "<p>next</p>",
         "<script>for (var i = 0; i < 80; i++) addEventListener('unload', function () { for (;;) {} });</script>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.before.empty()) {
            web->loadHTMLStringBaseURL(c.before, url(server.url("/before.html")));
            ASSERT_TRUE(RunLoop::main().runUntil([&] { return !web->isLoading(); }, 20));
        }
        logged.clear();
        double longest = longestStretchWhileLoading(c.html);
        // One step's budget, and room for a busy machine (a virtual one counts the time its
        // host takes from it as the thread's); the page's account whole (0.96 s) was one
        // stretch.
        EXPECT_LT(longest, 0.3);
        // The page still takes no more than its account: it is stopped.
        EXPECT_TRUE(logged.contains("JavaScript stopped in ")) << ::testing::PrintToString(logged.lines());
    }
}

}  // namespace
}  // namespace platform
