// What a long page's read costs its page, and where it runs: the read's processor time on
// the pool is charged to the page's account whether the read ends whole, runs out of the
// account, or is left under way; a page's reads run one at a time; the pool runs at most a
// few, below the main thread. Real pages from a loopback server, on a clock that does not
// move (so the account never refills), measured in the pool threads' own processor time.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/net/url_request.h"
#include "platform/ui/page_account.h"
#include "platform/ui/page_threads.h"
#include "tests/platform/ui/page_read_watch.h"
#include "tests/platform/ui/web_view_fixture.h"
#include "tests/support/net/loopback_http_server.h"
#include "tests/support/processor_time.h"

namespace platform {
namespace {

using testsupport::HTTPServerResponse;
using testsupport::LoopbackHTTPServer;
using testsupport::PageReadWatch;

// Real seconds a wait may take, only reached when what it waits for never comes.
constexpr double kWaitBound = 120;

class WebViewPageReadAccountTest : public WebViewTest {
protected:
    WebViewPageReadAccountTest() {
        // Misnested inline elements cost the parser some tens of milliseconds every 64 KB.
        server.route("/costly.html", HTTPServerResponse::text(200, "<title>costly</title>" +
                                                                       copiesOf(60000, "<div class=c><span>x</span></div>") +
                                                                       "<p id=last>end</p>",
                                                                   "text/html"));
        // New attribute names on every tag cost the parser about their square: a megabyte
        // takes it a large part of a second, its fetch a few milliseconds.
        server.route("/names.html", HTTPServerResponse::text(200, "<title>names</title>" + newNamesOnEveryTag("body", 300, 512),
                                                                  "text/html"));
        server.route("/next.html", HTTPServerResponse::text(200, "<title>next</title>", "text/html"));
        // Long enough to be read on the pool, quick to read.
        server.route("/long.html", HTTPServerResponse::text(200, "<title>long</title>" + copiesOf(5000, "<p>a line of text</p>") +
                                                                     "<p id=last>end</p>",
                                                                 "text/html"));
    }

    // Shows a page on an account of `seconds`, which then loads `path` itself, on that
    // account (go(path) loads another).
    std::shared_ptr<PageAccount> showPageThatLoads(double seconds, const std::string& path) {
        web->setPageAccountSeconds(seconds);
        web->loadHTMLStringBaseURL("<title>first</title><script>function go(path) { location = path; }</script>",
                                   url(server.url("/first.html")));
        settle();
        // The page's own navigation is asked of the delegate on the page's account.
        auto account = std::make_shared<std::shared_ptr<PageAccount>>();
        web->setDelegate(recorder);
        recorder->decide = [account](const URLRequest&, WebViewNavigationType) {
            if (!*account) *account = PageAccount::current();
            return true;
        };
        eval("go('" + path + "')");
        EXPECT_TRUE(RunLoop::main().runUntil([&] { return *account != nullptr; }, kWaitBound));
        return *account;
    }

    testing::ManualClock clock;
    testing::LogCapture logged;
    LoopbackHTTPServer server;
};

// Read whole, the read's time is charged; left under way (stopped, or replaced by the next
// load), what it read until then is charged all the same.
TEST_F(WebViewPageReadAccountTest, AReadIsChargedToItsPageHoweverItEnds) {
    enum class End { Whole, Stopped, ByTheNextLoad };
    for (End end : {End::Whole, End::Stopped, End::ByTheNextLoad}) {
        SCOPED_TRACE(int(end));
        web = std::make_shared<WebView>(Rect(0, 0, 320, 460));
        PageReadWatch watch;
        std::shared_ptr<PageAccount> account = showPageThatLoads(16, "/names.html");
        double before = account->balance();
        double mainBefore = testsupport::threadProcessorSeconds();
        // Left once it has read for a while (counted on its thread), well before it ends: for
        // a few times what the main thread did meanwhile (the fetch, charged too), so that
        // the read's charge is what tells the two apart.
        if (end != End::Whole) {
            ASSERT_TRUE(RunLoop::main().runUntil(
                [&] {
                    double main = testsupport::threadProcessorSeconds() - mainBefore;
                    return watch.poolSeconds() > std::max(0.05, 3 * main) || !web->isLoading();
                },
                kWaitBound));
            ASSERT_TRUE(web->isLoading()) << "read whole before it could be left";
            if (end == End::Stopped) web->stopLoading();
            else eval("go('/next.html')");
        }
        // The charge comes as the read ends, on the main loop: waited for, not raced.
        bool charged = RunLoop::main().runUntil(
            [&] { return !web->isLoading() && before - account->balance() >= 0.9 * watch.poolSeconds(); },
            kWaitBound);
        EXPECT_TRUE(charged) << "charged " << before - account->balance() << " s of " << watch.poolSeconds() << " s read";
        EXPECT_GT(watch.poolSeconds(), 0.05);
        EXPECT_EQ(web->page().title(), end == End::Whole ? "names" : end == End::Stopped ? "first" : "next");
    }
}

// A page that loads page after page, leaving each read under way, has one read at a time:
// the next begins once the last ended.
TEST_F(WebViewPageReadAccountTest, APagesReadsRunOneAtATime) {
    PageReadWatch watch(PageReadWatch::Held);
    showPageThatLoads(16, "/costly.html");
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return watch.begun() == 1; }, kWaitBound));
    eval("go('/costly.html')");  // the same page again, leaving the first read
    // A fixed wait, only before checking that something did not happen: the pool has a
    // thread free, and the second read waits all the same.
    RunLoop::main().runUntil([] { return false; }, 0.3);
    EXPECT_EQ(watch.begun(), 1);
    watch.open();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !web->isLoading(); }, kWaitBound));
    EXPECT_EQ(watch.begun(), 2);
    EXPECT_EQ(web->page().innerHTMLOfElementWithId("last"), "end");
}

// Twelve views reading long pages at once take the pool's few threads, one read each, below
// the main thread's priority; the others wait their turn, and all are shown.
TEST_F(WebViewPageReadAccountTest, ReadsRunOnASmallPoolBelowTheMainThread) {
    PageReadWatch watch(PageReadWatch::Held);
    std::vector<std::shared_ptr<WebView>> views;
    for (int i = 0; i < 12; ++i) {
        views.push_back(std::make_shared<WebView>(Rect(0, 0, 320, 460)));
        views.back()->setPageAccountSeconds(16);
        views.back()->loadRequest(URLRequest(url(server.url("/long.html"))));
    }
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return watch.begun() == kPageThreads; }, kWaitBound));
    RunLoop::main().runUntil([] { return false; }, 0.3);  // as above: the others do not begin
    EXPECT_EQ(watch.begun(), kPageThreads);
    EXPECT_GE(watch.niceOfLastRead(), getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid))) + 1);
    watch.open();
    for (auto& view : views) {
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return !view->isLoading(); }, kWaitBound));
        EXPECT_EQ(view->page().innerHTMLOfElementWithId("last"), "end");
    }
    EXPECT_EQ(watch.begun(), 12);
}

}  // namespace
}  // namespace platform
