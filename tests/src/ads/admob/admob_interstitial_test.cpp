// Interstitial ads as an application drives them: the request and its one-at-a-time rule,
// the "screen" and "movie" contents becoming ready (or failing), show and its misuse, the
// appearance calls, and a timed-out interstitial whose content answers late.
#include <atomic>

#include "platform/device/movie_player_controller.h"
#include "platform/foundation/log.h"
#include "platform/ui/button.h"
#include "src/ads/admob/admob_ad.h"
#include "src/ads/admob/admob_interstitial_ad.h"
#include "src/ads/admob/admob_opener.h"
#include "src/ads/admob/admob_video_info.h"
#include "src/ads/admob/admob_video_player_button.h"
#include "src/ads/admob/admob_video_player_overlay_view.h"
#include "src/ads/admob/admob_video_view_controller.h"
#include "src/ads/admob/admob_web_view_controller.h"
#include "tests/src/ads/admob/admob_landing_page_test.h"

namespace admob_test {
namespace {

using Strings = std::vector<std::string>;

// Records each interstitial callback by name so tests can compare the whole sequence; failures
// also count how often they arrived off the main thread.
class InterstitialListener : public AdMobInterstitialDelegate {
public:
    void didReceiveInterstitial(AdMobInterstitialAd&) override { events.push_back("received"); }
    void didFailToReceiveInterstitial(AdMobInterstitialAd&) override {
        if (!platform::RunLoop::isMainThread()) ++heardOffTheMainThread;
        events.push_back("failed");
    }
    void interstitialWillAppear(AdMobInterstitialAd&) override { events.push_back("will appear"); }
    void interstitialDidAppear(AdMobInterstitialAd&) override { events.push_back("did appear"); }
    void interstitialWillDisappear(AdMobInterstitialAd&) override { events.push_back("will disappear"); }
    void interstitialDidDisappear(AdMobInterstitialAd&) override { events.push_back("did disappear"); }
    Strings events;
    // Atomic because a failure could come from another thread; the tests expect it to stay zero.
    std::atomic<int> heardOffTheMainThread{0};
};

// LandingPageTest provides the visible key window and host screen that a shown interstitial
// presents over.
class InterstitialTest : public LandingPageTest {
protected:
    InterstitialTest() {
        // Gives the screen replies a page that loads, so a screen interstitial can become ready.
        admob.server().route("/pages/offer.html",
                             testsupport::HTTPServerResponse::text(200, "<html><body>offer</body></html>", "text/html"));
    }
    // Returns null while another interstitial's request is still running; otherwise it returns the
    // interstitial, and the listener hears the outcome later.
    std::shared_ptr<AdMobInterstitialAd> request(int event = 4) {
        return AdMobInterstitialAd::requestInterstitialAtDelegateInterstitialDelegate(event, host, listener);
    }
    // Lets the request road run until the listener has heard `count` events.
    bool runUntilHeard(std::size_t count) {
        // Nudges the clock so anything timed from it can fire, then turns the main loop for up to
        // 10 seconds.
        clock.advance(0.01);
        return platform::RunLoop::main().runUntil([&] { return listener->events.size() >= count; }, 10);
    }
    // For url U and no extra this gives {"a":"screen","u":"U"}; with extra "k":1 it gives
    // {"a":"screen","u":"U","k":1}.
    static std::string screenReply(const std::string& url, const std::string& extra = "") {
        return R"({"a":"screen","u":")" + url + "\"" + (extra.empty() ? "" : "," + extra) + "}";
    }
    // The static_cast assumes every interstitial that request returns is the internal type; the
    // tests rely on it to read the request and ad state.
    static AdMobInterstitialAdInternal& internal(const std::shared_ptr<AdMobInterstitialAd>& interstitial) {
        return static_cast<AdMobInterstitialAdInternal&>(*interstitial);
    }

    std::shared_ptr<InterstitialListener> listener = std::make_shared<InterstitialListener>();
};

TEST_F(InterstitialTest, TheRequestAsksForAFullScreenAdAtTheEventAndOnlyOneRunsAtATime) {
    admob.setAdReply(screenReply(admob.urlFor("/pages/offer.html")));
    auto first = request(7);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->applicationEvent(), 7);
    // The first request is still running, so a second one is refused with null.
    EXPECT_FALSE(request());
    ASSERT_TRUE(runUntilHeard(1));
    EXPECT_EQ(listener->events, Strings{"received"});
    ASSERT_EQ(admob.adRequests().size(), 1u);
    auto query = queryOf(0);
    // Looks for one key and value pair in the single ad request's query, where the ad type and the
    // event number must appear as sent.
    auto has = [&](const char* key, const char* value) {
        return std::find(query.begin(), query.end(), std::make_pair(std::string(key), std::string(value))) != query.end();
    };
    EXPECT_TRUE(has("ad_type", "full_screen"));
    EXPECT_TRUE(has("event", "7"));
    auto second = request();
    EXPECT_TRUE(second);  // the first has ended its request
    ASSERT_TRUE(runUntilHeard(2));  // a request holds its interstitial until it ends
    settle();
}

TEST_F(InterstitialTest, AScreenIsReadyWhenItsPageHasLoadedAndShowsOnceWithItsAppearanceCalls) {
    admob.setAdReply(screenReply(admob.urlFor("/pages/offer.html"),
                                 R"("au":")" + admob.urlFor("/pixel/accounting") + R"(","tu":")" + admob.urlFor("/pixel/tracking") + "\""));
    platform::testing::LogCapture log;
    auto interstitial = request();
    ASSERT_TRUE(interstitial);
    // Called before the interstitial is ready, this only logs, so the later show still works.
    interstitial->show();
    EXPECT_TRUE(log.contains("<AdMob> Cannot call -show on an interstitial that is not ready.  Wait for the -didReceiveInterstitial: delegate notification."));
    ASSERT_TRUE(runUntilHeard(1));
    EXPECT_EQ(listener->events, Strings{"received"});
    EXPECT_TRUE(interstitial->ready());
    auto page = AdMobModalHelper::onScreenModalViewController();
    EXPECT_FALSE(page);  // prepared, not shown

    // The weak pointer shows that the interstitial is released once its page leaves the screen.
    std::weak_ptr<AdMobInterstitialAd> weak = interstitial;
    interstitial->show();
    // Show uses up readiness at once, so the second show takes the once-only branch.
    EXPECT_FALSE(interstitial->ready());
    interstitial->show();
    EXPECT_TRUE(log.contains("<AdMob> Cannot call -show again on the interstial.  Can only show once per interstitial."));
    interstitial.reset();  // the page keeps it while it is on screen
    // Moves the clock past the presentation so that both will appear and did appear have fired.
    clock.advance(0.8);
    settle();
    auto shown = std::dynamic_pointer_cast<AdMobWebViewController>(AdMobModalHelper::onScreenModalViewController());
    ASSERT_TRUE(shown);
    EXPECT_EQ(listener->events, (Strings{"received", "will appear", "did appear"}));
    // Two pixel hits match the accounting and tracking URLs given in the reply.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return admob.pixels().size() >= 2; }, 10));  // its impression
    shown->relinquishScreen();
    clock.advance(1);
    settle();
    EXPECT_EQ(listener->events, (Strings{"received", "will appear", "did appear", "will disappear", "did disappear"}));
    // The host hears the full-screen present and dismiss events alongside the listener's
    // appearance events.
    EXPECT_EQ(host->events, (Strings{"host will present", "host did present", "host will dismiss", "host did dismiss"}));
    EXPECT_TRUE(weak.expired());
}

// The page address refuses connections, so the load fails; the failure is reported once and clears
// the request in progress.
TEST_F(InterstitialTest, AScreenWhosePageFailsToLoadFailsOnceWithItsLogLine) {
    admob.setAdReply(screenReply("http://127.0.0.1:9/closed.html"));
    platform::testing::LogCapture log;
    ASSERT_TRUE(request());
    ASSERT_TRUE(runUntilHeard(1));
    settle();
    EXPECT_EQ(listener->events, Strings{"failed"});
    std::size_t lines = 0;
    for (const auto& line : log.lines()) lines += line.find("<AdMob> Interstitial web view failed to load: ") != std::string::npos;
    EXPECT_EQ(lines, 1u);
    EXPECT_FALSE(AdMobInterstitialAdInternal::requestInProgress());
}

// Both a 500 reply and a refused connection must reach the listener on the main thread.
TEST_F(InterstitialTest, AFailedRequestIsReportedOnTheMainThread) {
    struct Case {
        const char* name;
        std::optional<std::string> server;  // none: the loopback server, answering 500
    };
    const Case cases[] = {{"500", std::nullopt}, {"refused", std::string("http://127.0.0.1:9")}};
    admob.setAdReply("{}", 500);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the refused case moves the ad server setting; the 500 case keeps the loopback
        // server and its 500 reply.
        if (c.server) platform::Settings::setHostValue("admob_ad_server_url", *c.server);
        // The listener is shared across cases, so each case starts from an empty list.
        listener->events.clear();
        ASSERT_TRUE(request());
        ASSERT_TRUE(runUntilHeard(1));
        settle();
        EXPECT_EQ(listener->events, Strings{"failed"});
        EXPECT_EQ(listener->heardOffTheMainThread, 0);
        EXPECT_FALSE(AdMobInterstitialAdInternal::requestInProgress());
    }
}

// A url action is neither screen nor movie, and the interstitial is reported as failed.
TEST_F(InterstitialTest, AReplyOfAnotherActionFailsTheInterstitial) {
    admob.setAdReply(R"({"a":"url","u":"http://127.0.0.1:9/x"})");
    ASSERT_TRUE(request());
    ASSERT_TRUE(runUntilHeard(1));
    EXPECT_EQ(listener->events, Strings{"failed"});
}

// Runs twice, without and with an overlay button pressed: after playback ends the page stays for a
// while, then closes on its own only when no button was pressed.
TEST_F(InterstitialTest, AMovieIsReadyAfterItsAssetsAndItsPageSaysSkipAndClosesAfterTheEnd) {
    const std::string buttons = R"("buttons":[{"x":"Map","o":{"a":"map","u":"http://maps.example/?q=1"},"analytics_page_name":"map"}])";
    for (bool pressed : {false, true}) {
        SCOPED_TRACE(pressed);
        listener->events.clear();
        // The reply names one asset, up, which skip_up uses for the skip button, plus one overlay
        // button that opens a map.
        admob.setAdReply(R"({"a":"movie","u":"http://127.0.0.1:9/clip.mp4","$":{"up":{"u":")" + admob.urlFor("/assets/up.png") +
                         R"("}},"skip_up":"up",)" + buttons + "}");
        std::size_t assetsBefore = admob.assetRequests().size();
        auto interstitial = request();
        ASSERT_TRUE(interstitial);
        ASSERT_TRUE(runUntilHeard(1));
        EXPECT_EQ(listener->events, Strings{"received"});
        EXPECT_EQ(admob.assetRequests().size(), assetsBefore + 1);  // in before the page was ready
        interstitial->show();
        clock.advance(0.8);
        settle();
        auto page = std::dynamic_pointer_cast<AdMobVideoViewController>(AdMobModalHelper::onScreenModalViewController());
        ASSERT_TRUE(page);
        EXPECT_FALSE(page->shouldKeepOverlayShowingAtEnd());
        ASSERT_TRUE(page->skipButton());
        EXPECT_EQ(page->skipButton()->currentTitle(), "Skip");
        clock.advance(1.5);
        settle();
        ASSERT_TRUE(page->overlay());
        EXPECT_EQ(page->overlay()->doneButton()->currentTitle(), "Skip");
        // Pressing the overlay button keeps the page up after playback ends.
        if (pressed) page->info()->overlayButtons[0]->buttonPressed();
        page->moviePlayer()->finishPlayback();
        EXPECT_TRUE(page->hasAppeared());  // not at once
        // Together with the 0.2 below, this brackets the close delay: the page is still shown
        // after 7.4 seconds and gone 0.2 seconds later unless the button was pressed.
        clock.advance(7.4);
        settle();
        EXPECT_TRUE(page->hasAppeared());
        clock.advance(0.2);
        settle();
        EXPECT_EQ(page->hasAppeared(), pressed);
        // A page kept by the pressed button is closed by hand, so both runs end with did
        // disappear.
        if (pressed) page->stop();
        clock.advance(1);
        settle();
        EXPECT_EQ(listener->events.back(), "did disappear");
    }
}

TEST_F(InterstitialTest, ATimedOutInterstitialsLateAnswerIsNeverReportedAndLeavesTheNextRequestAlone) {
    // The first ad request is held back past the timeout; later ones are answered at once.
    auto served = std::make_shared<std::atomic<int>>(0);
    std::string reply = screenReply(admob.urlFor("/pages/offer.html"));
    // Serves ad_source.php by hand and counts the calls in served, so the test knows when the
    // first reply has been held back.
    admob.server().route("/ad_source.php", [served, reply](const testsupport::HTTPServerRequest&) {
        auto response = testsupport::HTTPServerResponse::text(200, reply, "text/javascript; charset=utf-8");
        // Post-increment: only the call that sees zero stalls, so every later request is answered
        // at once.
        if ((*served)++ == 0) response.stallAfter = 0;
        return response;
    });
    auto late = request();
    ASSERT_TRUE(late);
    clock.advance(0.01);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return *served == 1; }, 10));
    clock.advance(5);  // the full-screen timeout
    settle();
    EXPECT_EQ(listener->events, Strings{"failed"});
    EXPECT_FALSE(AdMobInterstitialAdInternal::requestInProgress());

    // The next interstitial has taken the request when the first one's content comes in.
    auto next = request();
    ASSERT_TRUE(next);
    // Released only after next holds the request, so the late content arrives while next is
    // running.
    admob.server().releaseStalls();
    // Reaches through the late interstitial's ad and opener to its web view controller; this is
    // null until the late reply has built them.
    auto lateContent = [&]() -> std::shared_ptr<AdMobWebViewController> {
        const auto& ad = internal(late).ad();
        if (!ad || !ad->opener()) return nullptr;
        return std::dynamic_pointer_cast<AdMobWebViewController>(ad->opener()->interstitialViewController());
    };
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return lateContent() && lateContent()->loaded(); }, 10));
    settle();
    EXPECT_EQ(listener->events, Strings{"failed"});  // never reported
    EXPECT_FALSE(late->ready());
    // Next still owns the request, so the late answer did not end it.
    EXPECT_TRUE(internal(next).requestRunning());
    EXPECT_FALSE(request());  // still one at a time
    // Calling the failure hook on the timed-out interstitial must not end next's request either.
    internal(late).interstitialDidFailToLoad();  // a late failure ends nothing either
    EXPECT_TRUE(internal(next).requestRunning());

    // Next's own page loads and it reports received, which ends the request.
    ASSERT_TRUE(runUntilHeard(2));
    EXPECT_EQ(listener->events, (Strings{"failed", "received"}));
    EXPECT_TRUE(next->ready());
    EXPECT_FALSE(AdMobInterstitialAdInternal::requestInProgress());
}

}  // namespace
}  // namespace admob_test
