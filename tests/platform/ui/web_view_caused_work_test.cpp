// The work a page causes, wherever it reaches the main thread, is the page's: loads it starts
// carry its account (their teardown and set-up included), what it grows is bounded, and all
// pages together share one account. Real pages with real scripts in the web view, against
// files and a loopback server; counted in the thread's CPU time with generous ceilings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/clock.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/alert_view.h"
#include "tests/platform/ui/web_view_fixture.h"
#include "tests/support/net/loopback_http_server.h"
#include "tests/support/processor_time.h"

namespace platform {
namespace {

using testsupport::HTTPServerResponse;
using testsupport::linesContaining;
using testsupport::LoopbackHTTPServer;
using testsupport::threadProcessorSeconds;

constexpr const char* kStoppedLine = "JavaScript stopped in ";


class WebViewCausedWorkTest : public WebViewTest {
protected:
    std::string writeFile(const std::string& name, const std::string& contents) {
        std::string path = home.root() + "/" + name;
        std::ofstream(path, std::ios::binary) << contents;
        return URL::fileURLWithPath(path).absoluteString();
    }

    testing::ManualClock clock;
    testing::LogCapture logged;
    LoopbackHTTPServer server;
};

TEST_F(WebViewCausedWorkTest, EveryShapeOfLoadingIsBoundedByThePagesAccount) {
    // 4 MB less a little, so the body is read whole rather than cut at the view's limit.
    const std::string bigBody(4 * 1024 * 1024 - 1024, 'x');
    server.route("/missing.js", HTTPServerResponse::text(404, bigBody, "text/javascript"));
    struct Case {
        const char* name;
        std::string address;  // a file or server page
        bool stops;           // for good; the others end within their bounds or are stopped
    } cases[] = {
        // Each load's engine heap freed and made again, its fetch, its delegate calls and its
        // history entry: all the load's own work, on the page's account.
        {"a page that loads itself", writeFile("self.html", "<script>location.href=location.href</script>"), true},
        {"32,000 frames", writeFile("frames.html", copiesOf(32000, "<iframe src=\"about:blank\"></iframe>")), false},
        {"32,000 scripts of an unknown scheme", writeFile("scripts.html", copiesOf(32000, "<script src=\"x:\"></script>")),
         false},
        {"1,500 scripts answered by a 4 MB error", writeFile("missing.html",
                                                             copiesOf(1500, "<script src=\"" + server.url("/missing.js") + "\"></script>")),
         false},  // its 256 script loads end near the account: stopped or not depends on the build's speed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logged.clear();
        recorder->events.clear();
        web = std::make_shared<WebView>(Rect(0, 0, 320, 460));
        web->setDelegate(recorder);
        double start = threadProcessorSeconds();
        web->loadRequest(URLRequest(url(c.address)));
        // Unbounded, these pages hold the thread for minutes or for ever: a bound on the wait.
        bool ended = RunLoop::main().runUntil([&] { return logged.contains(kStoppedLine) || !web->isLoading(); }, 120);
        double seconds = threadProcessorSeconds() - start;
        EXPECT_TRUE(ended);
        std::printf("%-40s %.2f s of the thread\n", c.name, seconds);
        EXPECT_LT(seconds, 5 * ScriptLimits::forPages().accountSeconds);
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return !web->isLoading(); }, 20));

        // What the page grew stays within its bounds.
        EXPECT_FALSE(web->canGoBack());  // a load of the address shown replaces its entry
        EXPECT_LE(std::size_t(std::count(recorder->events.begin(), recorder->events.end(), "ask 5 about:blank")),
                  WebView::kFramesPerPage);
        EXPECT_LE(logged.lines().size(), PageAccount::kLogLines + 3);
        if (c.stops) {
            // Stopped for good: one line says so, and nothing of the page loads or runs again.
            EXPECT_EQ(linesContaining(logged.lines(), kStoppedLine), 1u);
            std::size_t events = recorder->events.size();
            RunLoop::main().runUntil([] { return false; }, 0.2);
            EXPECT_EQ(recorder->events.size(), events) << ::testing::PrintToString(recorder->events);
            EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("'still runs'"), "");
        }
        EXPECT_LE(linesContaining(logged.lines(), kStoppedLine), 1u);  // the others: stopped once, if at all

        // A fresh load by the application works.
        web->loadHTMLStringBaseURL("<script>var fresh = 'yes';</script>", url("http://example.com/fresh.html"));
        settle();
        EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("fresh"), "yes");
    }
}

TEST_F(WebViewCausedWorkTest, FramesAreFetchedAFewAtATime) {
    server.route("/big.html", HTTPServerResponse::text(200, std::string(4 * 1024 * 1024 - 1024, 'x'), "text/html"));
    std::size_t underWay = 0, most = 0, finished = 0;
    struct Counter : Recorder {
        std::size_t *underWay, *most, *finished;
        void webViewDidStartLoad(WebView&) override { *most = std::max(*most, ++*underWay); }
        void webViewDidFinishLoad(WebView&) override { --*underWay, ++*finished; }
        void webViewDidFailLoadWithError(WebView&, const Error&) override { --*underWay; }
    };
    auto counter = std::make_shared<Counter>();
    counter->underWay = &underWay;
    counter->most = &most;
    counter->finished = &finished;
    web->setDelegate(counter);
    web->loadHTMLStringBaseURL(copiesOf(60, "<iframe src=\"/big.html\"></iframe>"), url(server.url("/")));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !web->isLoading(); }, 120));
    // The page itself, then at most so many frames at once (each holding its body).
    EXPECT_LE(most, WebView::kFramesAtOnce + 1);
    EXPECT_GE(finished, 2u);  // the page and frames did load (until the page's account was spent)
}

TEST_F(WebViewCausedWorkTest, AlertsShowOneAtATimeAndGoWithAStoppedPage) {
    auto visible = [] { return AlertView::visibleAlertViews().size(); };
    web->loadHTMLStringBaseURL("<script>var n = 0; setInterval(function () { alert('alert ' + ++n); }, 4);</script>",
                               url("http://example.com/alerts.html"));
    settle();
    clock.advance(20);
    EXPECT_EQ(visible(), 1u);
    EXPECT_EQ(web->alerts().size(), WebView::kAlertsKept);
    EXPECT_EQ(web->alerts().back(), "alert 5000");
    // The reader's OK shows the next one waiting, oldest first.
    ASSERT_EQ(AlertView::visibleAlertViews().front()->message(), "alert 1");
    AlertView::visibleAlertViews().front()->clickButtonAtIndex(0);
    RunLoop::main().runUntil([] { return false; }, 0.01);
    ASSERT_EQ(visible(), 1u);
    EXPECT_EQ(AlertView::visibleAlertViews().front()->message(), "alert 2");
    // Only so many wait behind the one showing: the reader is not left with thousands.
    std::vector<std::string> shown{"alert 1", "alert 2"};
    for (int click = 0; click < 10 && visible(); ++click) {
        AlertView::visibleAlertViews().front()->clickButtonAtIndex(0);
        RunLoop::main().runUntil([] { return false; }, 0.01);
        if (visible()) shown.push_back(AlertView::visibleAlertViews().front()->message());
    }
    std::vector<std::string> expected;  // the first, and those that waited behind it
    for (std::size_t n = 1; n <= 1 + WebView::kWaitingAlerts; ++n) expected.push_back("alert " + std::to_string(n));
    EXPECT_EQ(shown, expected);

    // A page stopped for its share takes its alerts with it.
    web->loadHTMLStringBaseURL("<script>alert('one'); alert('two'); for (;;) {}</script><script>for (;;) {}</script>"
                               "<script>for (;;) {}</script><script>for (;;) {}</script><script>for (;;) {}</script>",
                               url("http://example.com/spin.html"));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return logged.contains(kStoppedLine); }, 60));
    EXPECT_EQ(visible(), 0u);
}

// A page whose timer raises an alert again each time the reader says OK cannot keep them
// under alerts: after its first few, its alerts are kept and logged, not shown, and the
// next page shows its own again.
TEST_F(WebViewCausedWorkTest, APageCannotHoldTheScreenUnderAlerts) {
    auto visible = [] { return AlertView::visibleAlertViews().size(); };
    web->loadHTMLStringBaseURL("<script>var n = 0; setInterval(function () { alert('alert ' + ++n); }, 100);</script>",
                               url("http://example.com/alerts.html"));
    settle();
    std::size_t shown = 0;
    for (int round = 0; round < 40; ++round) {
        clock.advance(0.1);
        RunLoop::main().runUntil([] { return false; }, 0.001);
        if (!visible()) continue;
        ++shown;
        AlertView::visibleAlertViews().front()->clickButtonAtIndex(0);  // the reader's OK
        RunLoop::main().runUntil([] { return false; }, 0.001);
    }
    EXPECT_EQ(shown, WebView::kAlertsShownPerPage);
    EXPECT_EQ(visible(), 0u);
    EXPECT_GT(web->alerts().size(), WebView::kAlertsShownPerPage) << "the page ran on; its alerts are kept";
    EXPECT_TRUE(logged.contains("Alerts of http://example.com/alerts.html past the first 8 not shown"));

    web->loadHTMLStringBaseURL("<script>alert('next page');</script>", url("http://example.com/next.html"));
    settle();
    ASSERT_EQ(visible(), 1u);
    EXPECT_EQ(AlertView::visibleAlertViews().front()->message(), "next page");
    AlertView::visibleAlertViews().front()->clickButtonAtIndex(0);
}

// The account's refill, on a clock that moves: smaller limits than a page's, so the test
// takes little time, in the same proportions.
class WebViewAccountRefillTest : public WebViewCausedWorkTest {
protected:
    // A quarter of the thread, as a page's.
    static ScriptLimits scaled() { return {.cpuSeconds = 0.05, .accountSeconds = 0.2, .accountSecondsPerSecond = 0.25}; }
    // A page that spins through a whole budget every `period` seconds of the clock.
    static std::string spinningEvery(double period) {
        return "<script>function work() { setTimeout(work, " + std::to_string(int(period * 1000)) +
               "); for (;;) {} } work();</script>";
    }
    testing::PageScriptLimits limits{scaled()};
};

TEST_F(WebViewAccountRefillTest, APageUnderItsShareRunsOnAndOneJustOverItIsStopped) {
    struct Case {
        double period;
        bool stopped;
    } cases[] = {
        {0.3, false},   // a budget every 0.3 s: a sixth of the thread
        {0.16, true},   // every 0.16 s: nearly a third
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.period);
        logged.clear();
        web->loadHTMLStringBaseURL(spinningEvery(c.period), url("http://example.com/spin.html"));
        settle();
        for (int i = 0; i < 30; ++i) clock.advance(0.5);
        EXPECT_EQ(linesContaining(logged.lines(), kStoppedLine), c.stopped ? 1u : 0u);
    }
}

TEST_F(WebViewAccountRefillTest, SeveralViewsTogetherTakeNoMoreThanOnePageMay) {
    // Four views, each under its own share, together far over it.
    std::vector<std::shared_ptr<WebView>> views;
    for (int i = 0; i < 4; ++i) {
        views.push_back(std::make_shared<WebView>(Rect(0, 0, 320, 460)));
        views.back()->loadHTMLStringBaseURL(spinningEvery(0.3), url("http://example.com/view" + std::to_string(i) + ".html"));
    }
    ASSERT_TRUE(RunLoop::main().runUntil(
        [&] { return std::none_of(views.begin(), views.end(), [](auto& v) { return v->isLoading(); }); }, 20));
    const double seconds = 8;
    double start = threadProcessorSeconds();
    for (int i = 0; i < 30; ++i) clock.advance(seconds / 30);
    double used = threadProcessorSeconds() - start;
    ScriptLimits l = scaled();
    // What one page may take over that time, the entry of each view that spent it, and room.
    EXPECT_LT(used, l.accountSeconds + l.accountSecondsPerSecond * seconds + 4 * l.cpuSeconds + 0.5);
    EXPECT_GE(linesContaining(logged.lines(), kStoppedLine), 1u);
}

TEST_F(WebViewAccountRefillTest, AViewWhosePagesHaveALargerAccountIsWeighedByIt) {
    // A page of the usual account spends a quarter of it; then a view whose pages may take
    // twenty of those accounts (as the app's browser's may) shows a page that takes more than
    // one of them, a small part of its own; then the first page spends another quarter.
    // Neither is stopped: each took a part of its own account, and all together less than one.
    web->loadHTMLStringBaseURL("<script>var started = 'yes'; for (;;) {}</script>", url("http://example.com/small.html"));
    settle();
    auto large = std::make_shared<WebView>(Rect(0, 0, 320, 460));
    large->setPageAccountSeconds(20 * scaled().accountSeconds);
    large->loadHTMLStringBaseURL(copiesOf(6, "<script>for (;;) {}</script>") + "<script>var done = 'yes';</script>",
                                 url("http://example.com/large.html"));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !large->isLoading(); }, 20));
    web->stringByEvaluatingJavaScriptFromString("for (;;) {}");
    settle();
    EXPECT_EQ(large->stringByEvaluatingJavaScriptFromString("done"), "yes");
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("started"), "yes");
    EXPECT_EQ(linesContaining(logged.lines(), kStoppedLine), 0u) << ::testing::PrintToString(logged.lines());
}

// The share of all pages, with pages that each take a small, steady part of the thread: a
// budget of 10 ms every `period` seconds of the clock, or (idle) an empty timer that often.
class WebViewPagesShareTest : public WebViewCausedWorkTest {
protected:
    static ScriptLimits scaled() { return {.cpuSeconds = 0.01, .accountSeconds = 0.2, .accountSecondsPerSecond = 0.25}; }
    struct Page {
        double period;
        bool idle = false;
        double accountTimes = 1;  // the app's browser's pages get 16 accounts
    };
    // The thread's CPU time at each stop of a page.
    struct StopTimes : WebViewDelegate {
        std::vector<double> at;
        void webViewDidStopPage(WebView&) override { at.push_back(threadProcessorSeconds()); }
    };

    // Shows the pages in views of their own, runs them for `seconds` of the clock, and gives
    // which were stopped ('S') and which run on ('-'), in order.
    std::string run(const std::vector<Page>& pages, double seconds) {
        clock.advance(10);  // the share is whole again
        logged.clear();
        stops->at.clear();
        std::vector<std::shared_ptr<WebView>> views;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const Page& p = pages[i];
            // A timer that runs out of time is cleared: the next one is set first.
            std::string work = p.idle ? "" : "for (;;) {}";
            views.push_back(std::make_shared<WebView>(Rect(0, 0, 320, 460)));
            views.back()->setDelegate(stops);
            views.back()->setPageAccountSeconds(p.accountTimes * scaled().accountSeconds);
            views.back()->loadHTMLStringBaseURL("<script>var runs = 0; function work() { setTimeout(work, " +
                                                    std::to_string(int(p.period * 1000)) + "); runs++; " + work +
                                                    " } setTimeout(work, 0);</script>",
                                                url("http://example.com/view" + std::to_string(i) + ".html"));
        }
        EXPECT_TRUE(RunLoop::main().runUntil(
            [&] { return std::none_of(views.begin(), views.end(), [](auto& v) { return v->isLoading(); }); }, 20));
        for (double t = 0; t < seconds; t += 0.25) clock.advance(0.25);
        std::string stopped;
        for (auto& view : views)  // a stopped page answers nothing; the others have run all along
            stopped += std::stoi("0" + view->stringByEvaluatingJavaScriptFromString("runs")) > 0 ? '-' : 'S';
        return stopped;
    }
    testing::PageScriptLimits limits{scaled()};
    std::shared_ptr<StopTimes> stops = std::make_shared<StopTimes>();
};

TEST_F(WebViewPagesShareTest, ItRefillsAtItsOwnRateAndStopsTheHeaviestPage) {
    const struct {
        const char* name;
        double seconds;
        std::vector<Page> pages;
        const char* stopped;
    } cases[] = {
        // Some 15 % together, however large the account of the idle page that charges too.
        {"two pages at a fifteenth each beside an idle browser page",
         5,
         {{0.15}, {0.15}, {.period = 0.01, .idle = true, .accountTimes = 16}},
         "---"},
        // Some 30 % together: the share is spent in a few seconds, and the heaviest page
        // goes; the others then keep well within it.
        {"a page at a fifth beside two at a twentieth", 10, {{0.05}, {0.2}, {0.2}}, "S--"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.pages, c.seconds), c.stopped) << ::testing::PrintToString(logged.lines());
    }
}

TEST_F(WebViewPagesShareTest, EveryPagesPartCountsAndASpentShareStopsOnePage) {
    // Sixteen pages at a fiftieth each (and what each entry costs beyond its budget), each
    // far under its account, together over the share.
    std::string stopped = run(std::vector<Page>(16, Page{0.5}), 5);
    EXPECT_GE(std::count(stopped.begin(), stopped.end(), 'S'), 1) << stopped;
    // After a stop the share starts again at a quarter, so a quarter of an account's work at
    // least comes between two stops. Stops in a row, one charge stopping page after page,
    // once took 15 of 16 with nothing between them.
    for (std::size_t i = 1; i < stops->at.size(); ++i)
        EXPECT_GE(stops->at[i] - stops->at[i - 1], 0.25 * scaled().accountSeconds) << stopped;
}

TEST_F(WebViewPagesShareTest, PagesTogetherOverTheShareComeDownToIt) {
    // Fifteen pages at a twenty-fifth each: some 60 % of the thread where the share allows
    // a quarter, which six such pages fill. Each spent share stops one; a whole share given
    // back after each stop kept ten or eleven of them running past this time, over 40 %.
    std::string stopped = run(std::vector<Page>(15, Page{0.25}), 3);
    EXPECT_LE(std::count(stopped.begin(), stopped.end(), '-'), 9) << stopped;
    EXPECT_GE(std::count(stopped.begin(), stopped.end(), '-'), 4) << stopped;
}

}  // namespace
}  // namespace platform
