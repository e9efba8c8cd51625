// How long a page's work holds the main thread in one stretch: the web view returns to the
// run loop between a page's steps (each script, each load or unload handler), so what else
// the loop has to do (a reader's tap, the application's timers) is served within one step,
// however many steps the page has and however large its account. Real pages with real scripts, in
// a view whose pages get the larger account the app's browser gives them; counted in the
// thread's CPU time, on a clock that does not move.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/foundation/file_system.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/work_account.h"
#include "platform/ui/html_page_reading.h"
#include "platform/ui/script_limits.h"
#include "tests/platform/ui/web_view_fixture.h"
#include "tests/platform/ui/page_read_watch.h"
#include "tests/support/net/loopback_http_server.h"
#include "tests/support/processor_time.h"
#include "tests/support/stretch_probe.h"

namespace platform {
namespace {

using testsupport::HTTPServerResponse;
using testsupport::LoopbackHTTPServer;
using testsupport::threadProcessorSeconds;

class WebViewStretchTest : public WebViewTest {
protected:
    static ScriptLimits scaled() { return {.cpuSeconds = 0.02, .accountSeconds = 0.06, .accountSecondsPerSecond = 0.25}; }

    struct Stretches {
        double longest = 0;  // between two turns of the application's task
        double whole = 0;    // the load's, all turns together
        int mostEntries = 0;  // the most entries cut at their budget between two turns
    };

    // Loads `html` and, while it loads, keeps a task of the application's own on the run
    // loop, posted again each time it runs: the most entries of the page's spinning scripts
    // that ran between two of its runs, each cut at its budget (which the log says). A
    // count, not the thread's time, which a busy virtual machine inflates now and then.
    int mostSpinningEntriesWhileLoading(const std::string& html) {
        return stretchesWhileLoading([&] { web->loadHTMLStringBaseURL(html, url(server.url("/page.html"))); }).mostEntries;
    }

    Stretches stretchesWhileLoading(const std::function<void()>& startLoad) {
        double start = threadProcessorSeconds();
        startLoad();
        // The most entries of the page's spinning scripts cut at their budget between two turns.
        auto cutEntries = [&] {
            auto lines = logged.lines();
            return int(std::count_if(lines.begin(), lines.end(),
                                     [](const std::string& line) { return line.find("RangeError: execution timeout") != std::string::npos; }));
        };
        auto counts = std::make_shared<std::pair<int, int>>(cutEntries(), 0);  // at the last turn, the most between two
        auto probe = testsupport::StretchProbe::start([counts, cutEntries] {
            int count = cutEntries();
            counts->second = std::max(counts->second, count - counts->first);
            counts->first = count;
        });
        bool ended = RunLoop::main().runUntil([&] { return !web->isLoading(); }, 120);
        double whole = threadProcessorSeconds() - start;
        probe->stop();
        RunLoop::main().runUntil([] { return false; }, 0.05);  // the last probe runs and stops
        EXPECT_TRUE(ended);
        return {probe->longest(), whole, counts->second};
    }

    // Runs `count` passes of the run loop: as many steps of a load under way.
    static void runPasses(int count) {
        auto left = std::make_shared<int>(count);
        auto pass = std::make_shared<std::function<void()>>();
        *pass = [left, weak = std::weak_ptr<std::function<void()>>(pass)] {
            if (--*left > 0)
                if (auto next = weak.lock()) RunLoop::main().post(*next);
        };
        RunLoop::main().post(*pass);
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return *left <= 0; }, 20));
    }

    // A megabyte of ordinary markup, its title first.
    static std::string longPage() {
        return "<title>long</title>" + copiesOf(30000, "<div class=c><span>x</span></div>") + "<p id=last>end</p>";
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
        // One step, each within its budget; the page's account whole (48 entries) was one
        // stretch.
        EXPECT_EQ(mostSpinningEntriesWhileLoading(c.html), 1);
        // The page still takes no more than its account: it is stopped.
        EXPECT_TRUE(logged.contains("JavaScript stopped in ")) << ::testing::PrintToString(logged.lines());
    }
}

// The markup of a loaded document is looked at and read on a thread of its own: the main
// thread goes on with its other work meanwhile, and shows the page once it is read, however
// long its read; tearing a long page down is no stretch either.
TEST_F(WebViewStretchTest, ALongPageIsReadOffTheMainThread) {
    const struct {
        const char* name;
        std::string html;
        bool shown;  // else refused once looked at
    } cases[] = {
        // Misnested inline elements cost the parser some tens of milliseconds every 64 KB,
        // wherever they are in the page: 2 MB take a second or more.
        {"a page costly to parse", copiesOf(60000, "<div class=c><span>x</span></div>") + "<p id=last>end</p>", true},
        // 8 MB of tags, more than the tree may hold: refused once the look has read them all,
        // before the parser sees any.
        {"a page long to look at", copiesOf(600000, "<p a=b>"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A view of its own, with the app's browser's limits: the whole read fits in its account.
        web = std::make_shared<WebView>(Rect(0, 0, 320, 460));
        web->setPageSizeLimit(std::size_t(64) << 20);
        web->setPageAccountSeconds(16);
        logged.clear();
        Stretches stretches = stretchesWhileLoading([&] { web->loadHTMLStringBaseURL(c.html, url(server.url("/page.html"))); });
        // Where the whole read was one stretch of a second and more: a few milliseconds with
        // room for a busy machine.
        EXPECT_LT(stretches.longest, 0.3);
        EXPECT_EQ(web->page().innerHTMLOfElementWithId("last").has_value(), c.shown);
        EXPECT_EQ(logged.contains("Page refused before parsing: "), !c.shown) << ::testing::PrintToString(logged.lines());
        EXPECT_FALSE(logged.contains("JavaScript stopped in "));
        // The next page replaces it, and the long page's tree goes.
        Stretches next = stretchesWhileLoading([&] { web->loadHTMLStringBaseURL("<title>next</title>", url(server.url("/next.html"))); });
        EXPECT_LT(next.longest, 0.3);
        EXPECT_EQ(web->page().title(), "next");
    }
}

// A page whose reply names its charset is converted where it is read, off the main thread,
// and the body's receipt before it is a stretch of a few milliseconds however long the page
// (up to the browser's limit): a source listing of a few megabytes served with a legacy
// label froze the thread for half a second and more, 60 MB for many seconds.
TEST_F(WebViewStretchTest, APageServedWithACharsetIsConvertedOffTheMainThread) {
    // Lines of code with a character beyond ASCII in each (`e` is its spelling), as a site
    // serves a listing: a thousand lines written once and repeated to the length.
    auto listing = [](std::size_t bytes, const std::string& e) {
        std::string lines;
        for (int line = 0; line < 1000; ++line)
            lines += "    int value" + std::to_string(line) + " = lookup(&amp;table, " + std::to_string(line) + ");  // caf" + e + "\n";
        lines += "</pre><pre>";  // no text node past the parser's bound
        std::string html = "<title>listing</title><p id=first>caf" + e + "</p><pre>";
        html.reserve(bytes + lines.size() + 64);
        while (html.size() < bytes) html += lines;
        return html + "</pre><p id=last>end</p>";
    };
    auto withAStrayByte = [](std::string html) {
        html[html.size() / 2] = '\xFF';
        return html;
    };
    const std::size_t megabytes8 = std::size_t(8) << 20, megabytes60 = std::size_t(60) << 20;
    const struct {
        const char* charset;
        std::string html;
        const char* first;  // the first paragraph as shown, UTF-8
    } cases[] = {
        {"iso-8859-1", listing(megabytes8, "\xE9"), "caf\xC3\xA9"},
        {"utf-8", withAStrayByte(listing(megabytes8, "\xC3\xA9")), "caf\xC3\xA9"},
        {"x-user-defined", listing(megabytes8, "\xE9"), "caf\xEF\x9F\xA9"},
        // The optimised build converts 8 MB within the bound even on the main thread; 60 MB
        // took it 0.78 s there, the sanitized build seconds.
        {"x-user-defined", listing(megabytes60, "\xE9"), "caf\xEF\x9F\xA9"},
    };
    int pages = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.charset) + ", " + std::to_string(c.html.size()) + " bytes");
        // A view of its own, with the app's browser's limits: the whole read fits in its account.
        web = std::make_shared<WebView>(Rect(0, 0, 320, 460));
        web->setPageSizeLimit(std::size_t(64) << 20);
        web->setPageAccountSeconds(16);
        std::string path = "/" + std::to_string(++pages) + ".html";
        auto response = HTTPServerResponse::text(200, "", std::string("text/html; charset=") + c.charset);
        response.sharedBody = std::make_shared<const std::string>(c.html);
        server.route(path, response);
        logged.clear();
        web->loadRequest(URLRequest(url(server.url(path))));
        auto probe = testsupport::StretchProbe::start();
        // Bounds on the wait, not races: a sanitized read of 60 MB on a busy machine is slow.
        EXPECT_TRUE(RunLoop::main().runUntil([&] { return !web->isLoading(); }, 600));
        probe->stop();
        RunLoop::main().runUntil([] { return false; }, 0.05);  // the last probe runs and stops
        // Well under the conversion on the main thread, one stretch of 0.78 s (optimised) to
        // seconds (sanitized) at 60 MB; the room above a slice is for a busy machine, where the
        // thread's CPU time for the same work grows by a third and more.
        EXPECT_LT(probe->longest(), 0.5);
        EXPECT_EQ(web->page().innerHTMLOfElementWithId("first"), c.first);
        EXPECT_EQ(web->page().innerHTMLOfElementWithId("last"), "end");
        EXPECT_FALSE(logged.contains("JavaScript stopped in ")) << ::testing::PrintToString(logged.lines());
    }
}

// A page's frames are set up when its document ends, all in that pass: the work is the
// frames' own, whatever the length of the address the page was loaded from (a page chooses it,
// and a query of a megabyte is one), for a page of the network and a page of a file alike.
TEST_F(WebViewStretchTest, APagesFramesAreSetUpWhateverTheLengthOfItsAddress) {
    const std::string query = "?" + std::string(std::size_t(1) << 20, 'q');
    const std::string frames = copiesOf(64, "<iframe src='frame.html?f'></iframe>");
    const std::string folder = Sandbox::homeDirectory() + "/pages";
    web->setPageAccountSeconds(16);  // the app's browser's: its stretches, not its account, are looked at
    ASSERT_TRUE(createDirectory(folder));
    ASSERT_TRUE(writeFileAtomically(folder + "/framed.html", "<html><body>" + frames + "</body></html>"));
    const struct {
        const char* name;
        std::function<void()> load;
    } cases[] = {
        {"a page of the network", [&] { web->loadHTMLStringBaseURL(frames, url(server.url("/page.html") + query)); }},
        {"a page of a file",
         [&] { web->loadRequest(URLRequest(url(URL::fileURLWithPath(folder + "/framed.html").absoluteString() + query))); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder->requests.clear();
        logged.clear();
        Stretches stretches = stretchesWhileLoading(c.load);
        // Every frame was asked for (the delegate hears each), in a stretch of a few
        // milliseconds with room for a busy machine, where copies of the address for each
        // frame made it a second and more.
        auto asked = std::count_if(recorder->requests.begin(), recorder->requests.end(), [](const URLRequest& r) {
            return r.url().lastPathComponent() == "frame.html";
        });
        EXPECT_EQ(asked, 64) << ::testing::PrintToString(logged.lines());
        EXPECT_LT(stretches.longest, 0.2) << stretches.whole;
    }
}

// A read left under way ends there: nothing of it stays, and the view goes on.
TEST_F(WebViewStretchTest, AReadLeftUnderWayEndsCleanly) {
    enum class Leave { ForANewLoad, Stopped, WithItsView };
    for (Leave leave : {Leave::ForANewLoad, Leave::Stopped, Leave::WithItsView}) {
        SCOPED_TRACE(int(leave));
        web = std::make_shared<WebView>(Rect(0, 0, 320, 460));
        web->setDelegate(recorder);
        web->setPageAccountSeconds(16);  // the read is left, not stopped
        web->loadHTMLStringBaseURL("<title>first</title>", url(server.url("/first.html")));
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return !web->isLoading(); }, 20));
        {
            testsupport::PageReadWatch held(testsupport::PageReadWatch::Held);
            web->loadHTMLStringBaseURL(longPage(), url(server.url("/long.html")));
            runPasses(4);
            // Under way: the first page is still the one shown.
            ASSERT_TRUE(web->isLoading());
            ASSERT_EQ(web->page().title(), "first");
            recorder->events.clear();
            switch (leave) {
                case Leave::ForANewLoad:
                    break;
                case Leave::Stopped:
                    web->stopLoading();
                    EXPECT_FALSE(web->isLoading());
                    EXPECT_EQ(web->page().title(), "first");
                    break;
                case Leave::WithItsView:
                    web = std::make_shared<WebView>(Rect(0, 0, 320, 460));
                    web->setDelegate(recorder);
                    break;
            }
        }
        web->loadHTMLStringBaseURL("<title>next</title>", url(server.url("/next.html")));
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return !web->isLoading(); }, 20));
        EXPECT_EQ(web->page().title(), "next");
        EXPECT_EQ(recorder->events.back(), "finish") << ::testing::PrintToString(recorder->events);
    }
}

// The page's account spent by its other work while its next document is read (the old
// document still runs meanwhile): the read ends there, and the document is shown stopped,
// with what was read (nothing here: the read had not begun).
TEST_F(WebViewStretchTest, APageStoppedWhileItsNextDocumentIsReadShowsWhatWasRead) {
    web->setDelegate(recorder);
    web->setPageAccountSeconds(0.5);  // room for the read, not for the first page's timers
    // The first page asks native code for the next (as a bridge's command would), which
    // loads it on the page's account.
    recorder->decide = [&](const URLRequest& request, WebViewNavigationType) {
        if (request.url().path() != "/next") return true;
        web->loadHTMLStringBaseURL(longPage(), url(server.url("/long.html")));
        return false;
    };
    web->loadHTMLStringBaseURL("<title>first</title><script>setTimeout(function () { location = '/next'; }, 10);"
                               "for (var i = 0; i < 60; i++) setTimeout(function () { for (;;) {} }, 1000);</script>",
                               url(server.url("/first.html")));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !web->isLoading(); }, 20));
    {
        testsupport::PageReadWatch held(testsupport::PageReadWatch::Held);
        clock.advance(0.01);
        runPasses(4);
        ASSERT_TRUE(web->isLoading());
        ASSERT_EQ(web->page().title(), "first");
        recorder->events.clear();
        logged.clear();
        clock.advance(1);  // the first page's timers spin, in one pass, until its account is spent
        runPasses(4);
    }
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !web->isLoading(); }, 20));
    EXPECT_EQ(web->page().title(), "");
    EXPECT_FALSE(web->page().innerHTMLOfElementWithId("last"));
    EXPECT_TRUE(logged.contains("JavaScript stopped in ")) << ::testing::PrintToString(logged.lines());
    EXPECT_EQ(recorder->events, std::vector<std::string>{"finish"});
}

}  // namespace
}  // namespace platform
