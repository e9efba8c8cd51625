// A page's share of the main thread, whatever shape its work takes: real pages running real
// scripts in the web view, against a loopback server. Each page is stopped within a small
// multiple of its account (1 s of the thread's CPU time by default), counted in the thread's
// CPU time, and one line says so; the view, the application and a fresh load go on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/clock.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "tests/platform/ui/web_view_fixture.h"
#include "tests/support/net/loopback_http_server.h"
#include "tests/support/processor_time.h"
#include "tests/support/shared_core.h"

namespace platform {
namespace {

using testsupport::threadProcessorSeconds;
using testsupport::linesContaining;

using testsupport::HTTPServerResponse;
using testsupport::LoopbackHTTPServer;

constexpr const char* kStopped = "JavaScript stopped in ";

class WebViewPageAccountTest : public WebViewTest {
protected:
    testing::ManualClock clock;
    testing::LogCapture logged;
};

TEST_F(WebViewPageAccountTest, EveryShapeOfWorkIsStoppedNearThePagesAccount) {
    // What each binding loop works on: a megabyte of text, and a tree of 100,000 elements.
    const std::string megabyte = "var mb = 'x'.repeat(1 << 20); var p = document.getElementById('p');";
    const std::string bigTree = "document.getElementById('tree').innerHTML = '<i></i>'.repeat(100000);";
    // Runs `body` in the page's script and again and again in timers, as a page whose work
    // is cut at each budget would do to go on.
    auto again = [](const std::string& setup, const std::string& body) {
        return "<title>Shown</title><p id='p'></p><div id='tree'></div><script>" + setup +
               "</script><script>function work() { setTimeout(work, 0); " + body + " } work();</script>";
    };
    LoopbackHTTPServer server;
    // 200 ms of work in its script and 200 ms in a timer (each inside its own budget), then
    // it loads itself again.
    const char* spin = "var end = Date.now() + 200; while (Date.now() < end) {}";
    server.route("/self.html",
                 HTTPServerResponse::text(200,
                                          std::string("<title>Shown</title><script>") + spin +
                                              " setTimeout(function () { " + spin +
                                              " location.href = location.href; }, 0);</script>",
                                          "text/html"));
    struct Case {
        const char* name;
        std::string html;  // loaded as a string; empty: /self.html from the server
    } cases[] = {
        {"many inline scripts", "<title>Shown</title>" + copiesOf(40, "<script>for (;;) {}</script>")},
        {"many load listeners",
         "<title>Shown</title><script>for (var i = 0; i < 40; i++) addEventListener('load', function () { for (;;) {} });</script>"},
        {"a page that reloads itself", ""},
        {"megabyte innerHTML", again("var markup = '<b>x</b>'.repeat(1 << 17);",
                                     "for (;;) document.getElementById('tree').innerHTML = markup;")},
        {"textContent of a megabyte in a loop", again(megabyte, "for (;;) p.textContent = mb;")},
        {"innerText of a megabyte in a loop", again(megabyte + " p.textContent = mb; var t;", "for (;;) t = p.innerText;")},
        {"innerHTML of a big tree in a loop", again(bigTree + " var h;", "for (;;) h = document.body.innerHTML;")},
        {"console.log of a megabyte in a loop", again(megabyte, "for (;;) console.log(mb);")},
        {"getElementsByTagName in a loop", again(bigTree, "for (;;) document.getElementsByTagName('b');")},
        {"an element's getElementsByTagName in a loop",
         again(bigTree + " var tree = document.getElementById('tree');", "for (;;) tree.getElementsByTagName('b');")},
    };
    // Another view of the application, whose page goes on meanwhile.
    auto other = std::make_shared<WebView>(Rect(0, 0, 320, 460));
    other->loadHTMLStringBaseURL("<script>var ticks = 0; setInterval(function () { ticks++; }, 100);</script>",
                                 url("http://example.com/other.html"));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !other->isLoading(); }, 20));

    for (const auto& c : cases) {
        logged.clear();
        std::string address = c.html.empty() ? server.url("/self.html") : "http://example.com/shape.html";
        double start = threadProcessorSeconds();
        if (c.html.empty()) web->loadRequest(URLRequest(url(address)));
        else web->loadHTMLStringBaseURL(c.html, url(address));
        // Unstopped, these pages run for minutes or for ever: a bound on the wait, not a race.
        bool stopped = RunLoop::main().runUntil([&] { return logged.contains(kStopped); }, 60);
        double seconds = threadProcessorSeconds() - start;
        EXPECT_TRUE(stopped) << c.name;
        // A small multiple of the account: what it holds, the budget and the binding call
        // that ran past them (a megabyte parse costs a sanitized build about a second).
        EXPECT_LT(seconds, 5 * ScriptLimits::forPages().accountSeconds) << c.name;
        std::printf("%-45s stopped after %.2f s of the thread\n", c.name, seconds);

        // Nothing of the page runs again, and one line said so; what it shows stays.
        clock.advance(5);
        RunLoop::main().runUntil([] { return false; }, 0.05);
        EXPECT_EQ(linesContaining(logged.lines(), kStopped), 1u) << c.name << ": " << ::testing::PrintToString(logged.lines());
        EXPECT_TRUE(logged.contains(std::string(kStopped) + address + ": the page took more than its share of the main thread"))
            << c.name;
        EXPECT_EQ(web->page().title(), "Shown") << c.name;
        EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.title"), "") << c.name;
        EXPECT_FALSE(web->isLoading()) << c.name;

        // The application's other view went on, and a fresh load in this one works.
        std::string ticks = other->stringByEvaluatingJavaScriptFromString("ticks");
        clock.advance(1);
        EXPECT_NE(other->stringByEvaluatingJavaScriptFromString("ticks"), ticks) << c.name;
        web->loadHTMLStringBaseURL("<title>Fresh</title><script>var fresh = 'yes';</script>",
                                   url("http://example.com/fresh.html"));
        settle();
        EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("fresh + document.title"), "yesFresh") << c.name;
    }
}

// On the real clock, where the account refills as the page runs: a page that spins is
// stopped after the same number of entries whether the main thread has a whole core or a
// quarter of one (three threads spinning beside it), since the account refills only by the
// time the thread could run. Refilled by the wall clock, the page on a quarter of a core
// earned back all it spent in the time it waited for the core, and was never stopped.
TEST_F(WebViewTest, APageThatSpinsIsStoppedAfterTheSameEntriesOnAQuarterOfACore) {
    // Each entry runs out its budget (an eighth of a second) and earns back a quarter of
    // that: the account, six budgets, leaves the last entry it pays for whole well clear of
    // a budget, so a few milliseconds of set-up either way do not change the count. Half
    // the usual budget and account, in the usual proportion: the count is the same at any
    // scale, and the spinning takes half the time.
    testing::PageScriptLimits limits({.cpuSeconds = 0.125, .accountSeconds = 0.75});
    constexpr int kMostEntries = 24;  // three times what it takes; more: never stopped
    testing::LogCapture logged;
    const std::string entry = "<script>console.log('entry'); for (;;) {}</script>";
    LoopbackHTTPServer server;
    server.route("/self.html",
                 HTTPServerResponse::text(200,
                                          "<title>Shown</title><script>console.log('entry');"
                                          " setTimeout(function () { location.href = location.href; }, 0); for (;;) {}</script>",
                                          "text/html"));
    struct Case {
        const char* name;
        std::string html;  // loaded as a string; empty: /self.html from the server
    } cases[] = {
        {"many inline scripts", "<title>Shown</title>" + copiesOf(kMostEntries, entry)},
        {"a page that loads itself", ""},
    };
    auto entriesUntilStopped = [&](const Case& c) {
        logged.clear();
        if (c.html.empty()) web->loadRequest(URLRequest(url(server.url("/self.html"))));
        else web->loadHTMLStringBaseURL(c.html, url("http://example.com/spin.html"));
        auto entries = [&] { return int(linesContaining(logged.lines(), "JavaScript console: entry")); };
        // A bound on the wait, not a race: the page is stopped or has run its entries.
        RunLoop::main().runUntil([&] { return logged.contains(kStopped) || entries() >= kMostEntries; }, 600);
        return logged.contains(kStopped) ? entries() : -1;
    };
    for (const auto& c : cases) {
        const int whole = entriesUntilStopped(c);
        int quarter;
        {
            testsupport::SharedCore share(3);
            ASSERT_TRUE(share.held());
            quarter = entriesUntilStopped(c);
        }
        std::printf("%-25s stopped after %d entries on a whole core, %d on a quarter\n", c.name, whole, quarter);
        EXPECT_GT(whole, 1) << c.name;
        // Between a reloading page's entries the loopback load and its waits are charged or
        // refilled too, whose share of an entry varies with the machine's load: one entry either way.
        EXPECT_GE(quarter, whole - 1) << c.name << " (-1: not stopped)";
        EXPECT_LE(quarter, whole + 1) << c.name;
    }
}

// On the real clock, a page's interval whose work outlasts it is due again as soon as it
// returns: it fires once a pass of the loop, and the application's run for a while ends
// when that while is over, whatever the page's account still allows.
TEST_F(WebViewTest, AnIntervalBusierThanItselfEndsTheRunAtItsDeadline) {
    testing::PageScriptLimits roomy({.accountSeconds = 1e6});
    // The page's own stop, only reached when the run never ends by itself.
    web->loadHTMLStringBaseURL("<title>Busy</title><script>var ticks = 0; var id = setInterval(function () {"
                               " if (++ticks == 100) clearInterval(id);"
                               " var end = Date.now() + 20; while (Date.now() < end) {} }, 10);</script>",
                               url("http://example.com/busy.html"));
    settle();
    RunLoop::main().runFor(0.3);
    int ticks = std::stoi(eval("String(ticks)"));
    EXPECT_LT(ticks, 100) << "the run went on until the page stopped itself";
    EXPECT_GE(ticks, 1);
    EXPECT_EQ(web->page().title(), "Busy");
}

}  // namespace
}  // namespace platform
