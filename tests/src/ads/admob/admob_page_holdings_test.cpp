// An AdMob page's "admob:" commands pass its gate, and what they make is the page's: a
// movie's assets are fetched a few at once and a few cached, the openers a page makes are
// bounded, and all of it stops when the page goes. Real pages and scripts in the landing page's web view, against the
// loopback AdMob server; descriptors, files in the home and thread CPU counted.
#include <algorithm>
#include <cstdlib>

#include "platform/foundation/log.h"
#include "platform/ui/page_holdings.h"
#include "platform/ui/page_message_gate.h"
#include "platform/ui/script_limits.h"
#include "tests/src/ads/admob/admob_web_pages_test.h"
#include "tests/support/held_resources.h"
#include "tests/support/processor_time.h"

namespace admob_test {
namespace {

using platform::PageHoldings;

// Loop turns of a page's function that take longer than a slice of the page's messages on any
// machine, and well within its account under the sanitizers.
constexpr const char* kCostly = "3000000";

// movie(n, held): a click on a movie with n image assets, each cached, at /assets/a<i>.png
// (/held/a<i>.png, held back by the server, when `held`);
// app(i): a click that leaves for "vnx://app<i>".
std::string moviePage(const std::string& server) {
    return "<html><body><script>"
           "function send(command) { location = 'admob://' + command; }"
           "function movie(n, held) {"
           "  var path = held ? '/held/a' : '/assets/a';"
           "  var assets = {};"
           "  for (var i = 0; i < n; ++i) assets['a' + i] = {u: '" + server + "' + path + i + '.png', c: 1};"
           "  return JSON.stringify({a: 'movie', u: 'http://127.0.0.1:9/movie.mp4', '$': assets});"
           "}"
           "function app(i) { return JSON.stringify({a: 'app', u: 'vnx://app' + i}); }"
           "</script></body></html>";
}

class AdMobPageHoldingsTest : public WebPagesTest {
protected:
    AdMobPageHoldingsTest() {
        serve("/movie.html", moviePage(admob.baseURL()));
        application->setCanOpenScheme("vnx", true);
    }
    // The movie page, shown as a full-screen landing page of a banner.
    std::shared_ptr<AdMobWebViewController> moviePageShown() {
        banner = placedBanner(textAdReply(admob));
        opener = openerFor(banner, R"({"a":"screen","u":")" + page("/movie.html") + "\"}");
        opener->open();
        auto screen = onlyPage<AdMobWebViewController>(*opener);
        EXPECT_TRUE(screen && waitForLoad(*screen->webView()));
        return screen;
    }
    // The opener the page's "open" command `command` made (none made: a new one, never shown).
    static std::shared_ptr<AdMobOpener> openerOf(AdMobWebView& web, const std::string& command) {
        return web.openerForLinkInitWithJSON("admob://" + command, std::nullopt);
    }
    std::size_t heldRequests() const {
        auto requests = admob.server().requests();
        return std::size_t(std::count_if(requests.begin(), requests.end(), [](auto& r) { return r.path.rfind("/held/", 0) == 0; }));
    }
    void turn() { platform::RunLoop::main().runUntil([] { return false; }, 0.05); }

    std::shared_ptr<platform::Application> application = platform::Application::sharedApplication();
    std::shared_ptr<AdMobView> banner;
    std::shared_ptr<AdMobOpener> opener;
};

TEST_F(AdMobPageHoldingsTest, AMovieOfThousandsOfAssetsIsFetchedAFewAtATimeAndCachedAFew) {
    auto screen = moviePageShown();
    auto& web = *screen->webView();
    const std::size_t descriptors = testsupport::openDescriptors();
    const std::size_t files = testsupport::filesUnder(home.root());
    std::size_t mostDescriptors = descriptors;
    double start = testsupport::threadProcessorSeconds();
    web.stringByEvaluatingJavaScriptFromString("send('open?vars=movie(2000,0)')");
    auto movie = openerOf(web, "open?vars=movie(2000,0)");
    // Unbounded, the 2000 downloads run at once; a bound on the wait, not a race.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] {
        mostDescriptors = std::max(mostDescriptors, testsupport::openDescriptors());
        return movie->videoPlayerDisplayCount() > 0;
    }, 120));
    double seconds = testsupport::threadProcessorSeconds() - start;
    std::printf("movie of 2000 assets: %zu descriptors at most (%zu before), %zu files more, %.2f s of the thread\n",
                mostDescriptors, descriptors, testsupport::filesUnder(home.root()) - files, seconds);

    // A download holds a socket at each end of the loopback, and the server a few more.
    EXPECT_LE(mostDescriptors, descriptors + 2 * PageHoldings::kDownloadsAtOnce + 8);
    EXPECT_EQ(admob.assetRequests().size(), PageHoldings::kDownloadsAtOnce + PageHoldings::kDownloadsWaiting);
    EXPECT_EQ(movie->assets().size(), PageHoldings::kDownloadsAtOnce + PageHoldings::kDownloadsWaiting);
    EXPECT_LE(testsupport::filesUnder(home.root()), files + PageHoldings::kFiles);
    EXPECT_LT(seconds, 2 * platform::ScriptLimits::forPages().accountSeconds);
}

TEST_F(AdMobPageHoldingsTest, AMoviesDownloadsStopWhenItsPageGoes) {
    auto screen = moviePageShown();
    auto& web = *screen->webView();
    turn();
    const std::size_t descriptors = testsupport::openDescriptors();
    web.stringByEvaluatingJavaScriptFromString("send('open?vars=movie(10,1)')");
    auto movie = openerOf(web, "open?vars=movie(10,1)");
    ASSERT_TRUE(platform::RunLoop::main().runUntil(
        [&] { return heldRequests() >= PageHoldings::kDownloadsAtOnce; }, 10));
    turn();
    EXPECT_EQ(heldRequests(), PageHoldings::kDownloadsAtOnce);

    // The application shows another page in the view: the movie's downloads end with the
    // page that asked for them, those waiting never start, and the video page never shows.
    web.loadRequest(platform::URLRequest(*platform::URL::URLWithString(page("/second.html"))));
    ASSERT_TRUE(waitForLoad(web));
    turn();
    admob.releaseHeldPixels();
    turn();
    EXPECT_EQ(heldRequests(), PageHoldings::kDownloadsAtOnce);
    EXPECT_EQ(movie->videoPlayerDisplayCount(), 0);
    EXPECT_FALSE(movie->loadingAssets());
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return testsupport::openDescriptors() <= descriptors + 4; }, 10));
}

// A page's commands pass its gate: a slice of them in one stretch, the rest on later passes
// of the loop, and so many in one stretch and no more.
TEST_F(AdMobPageHoldingsTest, APagesCommandsPassItsGate) {
    auto screen = moviePageShown();
    auto& web = *screen->webView();
    platform::testing::LogCapture log;
    // Each handled "open" evaluates its vars in the page: `n` counts them, after some work.
    web.stringByEvaluatingJavaScriptFromString(
        "var n = 0; function counted(i, work) { for (var k = 0; k < work; ++k) {} ++n; return app(i); }");
    auto handled = [&] { return std::atoi(web.stringByEvaluatingJavaScriptFromString("n").c_str()); };
    // The first takes more than a slice on any machine (tens of milliseconds at least).
    web.stringByEvaluatingJavaScriptFromString(
        std::string("for (var i = 0; i < 16; ++i) send('open?vars=counted(' + i + ',' + (i ? 0 : ") + kCostly + ") + ')')");
    EXPECT_EQ(handled(), 1);
    int passes = 0;
    while (web.messageGate()->waitingMessages() > 0 && passes < 100) {
        platform::RunLoop::main().runUntil([] { return false; }, 0);
        ++passes;
    }
    EXPECT_GE(passes, 1);
    EXPECT_EQ(handled(), 16);

    web.stringByEvaluatingJavaScriptFromString("n = 0; for (var i = 0; i < 200; ++i) send('open?vars=counted(' + i + ',0)');");
    settle();
    // Each command handled in the sending stretch asks to leave too, which counts as one more.
    EXPECT_LE(handled(), int(platform::PageMessageGate::kMessagesPerStretch));
    EXPECT_GE(handled(), int(platform::PageMessageGate::kMessagesPerStretch / 2));
    EXPECT_TRUE(log.contains("too many at once"));
}

// Commands still waiting when their page is stopped are not run.
TEST_F(AdMobPageHoldingsTest, APagesCommandsWaitingWhenItIsStoppedAreNotRun) {
    auto screen = moviePageShown();
    auto& web = *screen->webView();
    platform::testing::LogCapture log;
    web.stringByEvaluatingJavaScriptFromString(std::string("function costly(i) { for (var k = 0; k < ") + kCostly +
                                               "; ++k) {} return app(i); }");
    const std::size_t opened = application->openedURLs().size();
    web.stringByEvaluatingJavaScriptFromString("send('open?vars=costly(0)');"
                                               "for (var i = 1; i < 6; ++i) send('open?vars=app(' + i + ')')");
    // The first took the slice: its ask to leave, the page's own, was refused; the rest wait.
    EXPECT_EQ(testsupport::linesContaining(log.lines(), "vnx://app"), 1u);
    for (int i = 0; i < 20 && !log.contains("JavaScript stopped in "); ++i)
        web.stringByEvaluatingJavaScriptFromString("for (;;) {}");
    ASSERT_TRUE(log.contains("JavaScript stopped in "));
    settle();
    // Those never ran: none of their links was as much as asked.
    EXPECT_EQ(testsupport::linesContaining(log.lines(), "vnx://app"), 1u);
    EXPECT_EQ(application->openedURLs().size(), opened);
}

TEST_F(AdMobPageHoldingsTest, APageMakesAFewOpenersAndIsRefusedTheRest) {
    auto screen = moviePageShown();
    platform::testing::LogCapture log;
    const std::size_t opened = application->openedURLs().size();
    screen->webView()->stringByEvaluatingJavaScriptFromString("for (var i = 0; i < 50; ++i) send('open?vars=app(' + i + ')')");
    settle();
    // The page's script alone leaves for none of them.
    EXPECT_EQ(application->openedURLs().size(), opened);
    EXPECT_EQ(testsupport::linesContaining(log.lines(), "the page has opened enough"), 50 - PageHoldings::kOpeners);
}

}  // namespace
}  // namespace admob_test
