// The video landing page as a "movie" click opens it: the splash, the player under the
// page's overlay and its timing on the clock, the end state, a playback error, the page's
// visit pings at the loopback server, and the old player's own window.
#include <algorithm>

#include "platform/device/movie_player_controller.h"
#include "platform/foundation/strings.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/reader_tap.h"
#include "platform/ui/touch_driver.h"
#include "src/ads/admob/admob_opener.h"
#include "src/ads/admob/admob_shine_view.h"
#include "src/ads/admob/admob_video_info.h"
#include "src/ads/admob/admob_video_player_button.h"
#include "src/ads/admob/admob_video_player_overlay_view.h"
#include "src/ads/admob/admob_video_view_controller.h"
#include "src/formats/json_deserializer.h"
#include "tests/src/ads/admob/admob_landing_page_test.h"

namespace admob_test {
namespace {

using platform::InterfaceOrientation;
using platform::MoviePlaybackState;
using VideoPageStrings = std::vector<std::string>;

// Every test starts with a banner placed from a text-ad reply at the loopback server. Each video
// page is opened from a click on that banner.
class VideoPageTest : public LandingPageTest {
protected:
    VideoPageTest() { banner = placedBanner(textAdReply(admob)); }

    // The video page of a "movie" click on the banner whose dictionary adds `extra` (JSON
    // members), once it has come in.
    std::shared_ptr<AdMobVideoViewController> openVideo(const std::string& extra = "",
                                                        const std::string& url = "http://127.0.0.1:9/clip.mp4") {
        // A "movie" click with stats id s42 and stats url ads.example; visits() relies on that url
        // to find the page names. `extra` is spliced in as further members without a leading
        // comma, so a caller joining several members puts its own commas between them.
        std::string json = R"({"a":"movie","u":")" + url + R"(","stats":{"id":"s42","url":"ads.example"})" +
                           (extra.empty() ? "" : "," + extra) + "}";
        auto dictionary = CJSONDeserializer::deserializer()->deserializeAsDictionary(platform::dataFromString(json));
        EXPECT_TRUE(dictionary) << json;
        // If the JSON does not parse, the EXPECT above has already failed and the opener gets a
        // null value.
        opener = AdMobOpener::initWithDictionaryPublisherDelegate(dictionary ? *dictionary : platform::Value(), wrapperOf(banner));
        if (!opener) return nullptr;
        // The open animation is type 2 from the banner. The page arrives through the run loop, so
        // the loop runs until the opener holds a controller, and the newest controller is back().
        opener->setOpenAnimationFromAd(2, banner);
        opener->open();
        if (!platform::RunLoop::main().runUntil([&] { return !opener->controllers().empty(); }, 10)) return nullptr;
        auto page = std::dynamic_pointer_cast<AdMobVideoViewController>(opener->controllers().back());
        settle();
        if (page && !page->hasAppeared()) clock.advance(0.8), settle();  // the window road's slide
        EXPECT_TRUE(page && page->hasAppeared());
        return page;
    }
    // Past the default splash: the video plays.
    void pastSplash() {
        // 1.5 s is the default splash, as the splash tests check through splashDuration.
        clock.advance(1.5);
        settle();
    }
    // Asset URLs live under /assets/ at the loopback server, which counts those requests in
    // assetRequests().
    std::string asset(const std::string& name) const { return admob.urlFor("/assets/" + name); }
    // Assets for the replay button's two pictures.
    std::string replayAssets() const {
        // "$" maps asset keys to their URLs, and replay_up and replay_down name the keys for the
        // replay button's two states.
        return R"("$":{"ru":{"u":")" + asset("ru.png") + R"("},"rd":{"u":")" + asset("rd.png") +
               R"("}},"replay_up":"ru","replay_down":"rd")";
    }
    // The page's visit pings so far: the page name, then " event=<e>" and " startvisit" as sent.
    VideoPageStrings visits() const {
        // Only POSTs to /ad_source.php count. The page name is what follows the 16-character
        // prefix "p=ads.example%2F", and event= pairs and startvisit=1 are appended in body order.
        // A body "p=ads.example%2Fdone&event=completed" gives "done event=completed".
        VideoPageStrings out;
        for (const auto& request : admob.server().requests()) {
            if (request.method != "POST" || request.path != "/ad_source.php") continue;
            std::string page, extras;
            for (const auto& pair : platform::split(request.body, "&")) {
                if (pair.rfind("p=ads.example%2F", 0) == 0) page = pair.substr(16);
                if (pair.rfind("event=", 0) == 0) extras += " " + pair;
                if (pair == "startvisit=1") extras += " startvisit";
            }
            out.push_back(page + extras);
        }
        return out;
    }
    bool waitForVisits(std::size_t count) {
        return platform::RunLoop::main().runUntil([&] { return visits().size() >= count; }, 10);
    }
    // A page counts as gone once it no longer reports having appeared.
    static bool isGone(const std::shared_ptr<AdMobVideoViewController>& page) { return !page->hasAppeared(); }
    // Lets a page that is being given back finish going.
    void letGo() {
        // One second on the clock, then a settle, covers the closing animation of a page that was
        // skipped or stopped.
        clock.advance(1);
        settle();
    }

    std::shared_ptr<AdMobView> banner;
    std::shared_ptr<AdMobOpener> opener;
};

// Each case opens a page with a 2x2 logo asset, once with the default 1.5 s splash and once with
// splash_duration 0. The player is prepared but stopped until 0.1 s before the splash ends, and it
// is playing 0.1 s after.
TEST_F(VideoPageTest, AssetsComeFirstThenThePageWithItsSplashAndTheVideoAfterTheSplash) {
    struct Case {
        std::string extra;
        double splash;
    };
    for (const Case& c : {Case{R"("$":{"logo":{"u":")" + asset("logo.png") + R"("}},"splash":"logo")", 1.5},
                          Case{R"("$":{"logo":{"u":")" + asset("logo.png") + R"("}},"splash":"logo","splash_duration":0)", 0}}) {
        SCOPED_TRACE(c.splash);
        auto page = openVideo(c.extra);
        ASSERT_TRUE(page);
        ASSERT_TRUE(page->logoView());
        EXPECT_EQ(page->logoView()->image()->size(), platform::Size(2, 2));
        EXPECT_EQ(page->info()->splashDuration, c.splash);
        auto player = page->moviePlayer();
        ASSERT_TRUE(player);
        EXPECT_TRUE(player->isPreparedToPlay());
        if (c.splash > 0) {
            clock.advance(c.splash - 0.1);
            settle();
            EXPECT_EQ(player->playbackState(), MoviePlaybackState::Stopped);
        }
        clock.advance(0.2);
        settle();
        EXPECT_EQ(player->playbackState(), MoviePlaybackState::Playing);
        EXPECT_EQ(player->view()->superview(), page->modalContentView());
        EXPECT_EQ(page->logoView()->alpha(), 0);  // the video takes over
        // The page whose video is playing becomes the last player.
        EXPECT_EQ(AdMobVideoViewController::lastPlayerOrNil(), page);
        page->skip();
        letGo();
    }
    // One logo request per opened page: two pages, two requests.
    EXPECT_EQ(admob.assetRequests().size(), 2u);
}

// A splash of 1e300 is capped at 10 s, and 1500 with no_splash_skip is also capped at 10 s. An
// infinite or negative splash falls back to the 1.5 s default. Advancing the clock by exactly the
// splash time starts the video.
TEST_F(VideoPageTest, AnUnusableSplashTimeFallsBackSoTheVideoStarts) {
    struct Case {
        std::string extra;
        double splash;
    };
    const Case cases[] = {
        {R"("splash_duration":1e300)", 10},
        {R"("splash_duration":1e400)", 1.5},  // read as infinity
        {R"("splash_duration":-3)", 1.5},
        {R"("splash_duration":1500,"no_splash_skip":true)", 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra);
        auto page = openVideo(c.extra);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->info()->splashDuration, c.splash);
        clock.advance(c.splash);
        settle();
        EXPECT_EQ(page->moviePlayer()->playbackState(), MoviePlaybackState::Playing);
        page->skip();
        letGo();
    }
}

// The weak pointer watches the page. Skipping during the splash makes the page go, but the opener
// still keeps it, so the page only expires once both the local `page` and the opener have let go.
TEST_F(VideoPageTest, APageSkippedOnItsSplashLetsGoOfItself) {
    std::weak_ptr<AdMobVideoViewController> gone;
    {
        auto page = openVideo(R"("splash_duration":5)");
        ASSERT_TRUE(page);
        gone = page;
        page->skip();
        letGo();
        EXPECT_TRUE(isGone(page));
    }
    opener.reset();  // the opener keeps the pages it made
    EXPECT_TRUE(gone.expired());
}

// By default a "Done" skip button sits on the splash at (265, 440, 50, 30). no_splash_skip, mc 0
// and mc 1 each leave the splash without it, and both mc cases give no overlay. The player's
// controls are Fullscreen only when controlMode is 0.
TEST_F(VideoPageTest, TheDoneButtonIsOnTheSplashOnlyWhenThePageDrawsItsControls) {
    struct Case {
        std::string extra;
        bool onSplash;
        bool overlay;
    };
    for (const Case& c : {Case{"", true, true}, Case{R"("no_splash_skip":true)", false, true},
                          Case{R"("mc":0)", false, false}, Case{R"("mc":1)", false, false}}) {
        SCOPED_TRACE(c.extra);
        auto page = openVideo(c.extra);
        ASSERT_TRUE(page);
        EXPECT_EQ(bool(page->skipButton()), c.onSplash);
        if (c.onSplash) {
            EXPECT_EQ(page->skipButton()->frame(), platform::Rect(265, 440, 50, 30));
            EXPECT_EQ(page->skipButton()->currentTitle(), "Done");
        }
        pastSplash();
        EXPECT_EQ(bool(page->overlay()), c.overlay);
        EXPECT_EQ(page->moviePlayer()->controlStyle(),
                  page->info()->controlMode == 0 ? platform::MovieControlStyle::Fullscreen : platform::MovieControlStyle::None);
        // Once the video plays, the splash's button stays but is faded to 0 and takes no touches.
        if (c.onSplash) {
            EXPECT_FALSE(page->skipButton()->isUserInteractionEnabled());
            EXPECT_EQ(page->skipButton()->alpha(), 0);
        }
        page->skip();
        letGo();
    }
}

// In portrait the overlay sits in the player's view with alwaysShow 1 and is still showing 30 s
// on. In landscape it has alwaysShow 0 and hides between 4.9 and 5.1 s with a 0.5 s animation.
TEST_F(VideoPageTest, TheOverlayShowsFiveSecondsInLandscapeAndAlwaysInPortrait) {
    auto portrait = openVideo();
    ASSERT_TRUE(portrait);
    pastSplash();
    auto overlay = portrait->overlay();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->superview(), portrait->moviePlayer()->view());
    EXPECT_EQ(overlay->alwaysShow(), 1);
    EXPECT_EQ(overlay->titleBar()->frame().size.height, 30);
    EXPECT_EQ(overlay->doneButton()->frame(), platform::Rect(265, 10, 50, 30));
    clock.advance(30);
    settle();
    EXPECT_TRUE(overlay->showing());
    EXPECT_EQ(overlay->titleBar()->alpha(), 1);
    portrait->skip();
    letGo();

    platform::Application::sharedApplication()->setStatusBarOrientation(InterfaceOrientation::LandscapeRight);
    auto landscape = openVideo();
    ASSERT_TRUE(landscape);
    pastSplash();
    overlay = landscape->overlay();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->alwaysShow(), 0);
    clock.advance(4.9);
    settle();
    EXPECT_TRUE(overlay->showing());
    // Clearing the record here makes back() the hide's animation.
    platform::testing::clearRecordedAnimations();
    clock.advance(0.2);
    settle();
    EXPECT_FALSE(overlay->showing());
    EXPECT_EQ(overlay->controlBar()->alpha(), 0);
    ASSERT_FALSE(platform::testing::recordedAnimations().empty());
    EXPECT_EQ(platform::testing::recordedAnimations().back()->duration, 0.5);

    // A touch shows it for 3 s; shown again meanwhile, the check looks again every 0.4 s.
    overlay->touchesBegan({}, nullptr);
    EXPECT_TRUE(overlay->showing());
    clock.advance(1);
    overlay->showFor(3);  // now until 4 s after the touch
    clock.advance(2);
    settle();
    EXPECT_TRUE(overlay->showing());  // the check at 3 s found a second left
    clock.advance(1.1);
    settle();
    EXPECT_TRUE(overlay->showing());  // checks at 3.4 and 3.8 s
    clock.advance(0.2);
    settle();
    EXPECT_FALSE(overlay->showing());  // the check at 4.2 s
    // A touch on a showing overlay hides it.
    overlay->touchesBegan({}, nullptr);
    // The first touch shows the hidden overlay and the second hides it again.
    overlay->touchesBegan({}, nullptr);
    EXPECT_FALSE(overlay->showing());
    landscape->skip();
    letGo();
}

// In landscape a 5 s hide check is pending when playback ends at 2 s. The end state raises
// alwaysShow to 2, and the later check must leave the overlay showing with the control bar opaque.
// Replay assets keep the page in its end state.
TEST_F(VideoPageTest, AnOverlayShownForGoodStaysThoughATimedCheckWasPending) {
    platform::Application::sharedApplication()->setStatusBarOrientation(InterfaceOrientation::LandscapeRight);
    auto page = openVideo(replayAssets());
    ASSERT_TRUE(page);
    pastSplash();
    auto overlay = page->overlay();
    ASSERT_TRUE(overlay);
    clock.advance(2);  // the 5 s check is still to come
    page->moviePlayer()->finishPlayback();
    EXPECT_EQ(overlay->alwaysShow(), 2);
    clock.advance(10);
    settle();
    EXPECT_TRUE(overlay->showing());
    EXPECT_EQ(overlay->controlBar()->alpha(), 1);
    page->stop();
    letGo();
}

// With no replay and no buttons the page closes at the end. With replay assets or a button it
// stays, its overlay moved into modalContentView with alwaysShow 2. mc 0 closes the page even with
// replay assets. finishPlayback returns true and the page lets go of its player.
TEST_F(VideoPageTest, TheEndKeepsAPageWithReplayOrButtonsAndClosesAnyOther) {
    struct Case {
        std::string extra;
        bool stays;
    };
    const std::string button =
        R"("buttons":[{"x":"Map","o":{"a":"map","u":"http://maps.example/?q=1"},"analytics_page_name":"map"}])";
    for (const Case& c : {Case{"", false}, Case{replayAssets(), true}, Case{button, true}, Case{R"("mc":0,)" + replayAssets(), false}}) {
        SCOPED_TRACE(c.extra);
        auto page = openVideo(c.extra);
        ASSERT_TRUE(page);
        pastSplash();
        EXPECT_TRUE(page->moviePlayer()->finishPlayback());
        EXPECT_FALSE(page->moviePlayer());
        EXPECT_TRUE(page->movieRanUntilEnd());
        clock.advance(30);
        settle();
        EXPECT_EQ(page->hasAppeared(), c.stays);
        if (c.stays) {
            ASSERT_TRUE(page->overlay());
            EXPECT_EQ(page->overlay()->superview(), page->modalContentView());
            EXPECT_EQ(page->overlay()->alwaysShow(), 2);
            // The button case stays without a replay button, so the check follows the info rather
            // than always expecting one.
            EXPECT_EQ(bool(page->replayButton()), page->info()->hasReplayButton());
            page->stop();
        }
        letGo();
        EXPECT_FALSE(page->hasAppeared());
    }
}

// System version 2.2.1 puts the page on the window road. There the end overlay takes the status
// bar's turn: landscape bounds are 480x320, the transform's b is 1 for LandscapeRight and -1 for
// LandscapeLeft, and the centre stays (160, 240).
TEST_F(VideoPageTest, OnTheWindowRoadTheEndOverlayTurnsWithTheStatusBar) {
    setSystemVersion("2.2.1");
    struct Case {
        InterfaceOrientation orientation;
        platform::Rect bounds;
        double b;  // the turn's sine
    };
    for (Case c : {Case{InterfaceOrientation::Portrait, {0, 0, 320, 480}, 0},
                   Case{InterfaceOrientation::LandscapeRight, {0, 0, 480, 320}, 1},
                   Case{InterfaceOrientation::LandscapeLeft, {0, 0, 480, 320}, -1}}) {
        SCOPED_TRACE(int(c.orientation));
        platform::Application::sharedApplication()->setStatusBarOrientation(c.orientation);
        auto page = openVideo(replayAssets());
        ASSERT_TRUE(page);
        pastSplash();
        page->moviePlayer()->finishPlayback();
        auto overlay = page->overlay();
        ASSERT_TRUE(overlay);
        EXPECT_EQ(overlay->superview(), page->modalContentView());
        EXPECT_EQ(overlay->bounds(), c.bounds);
        EXPECT_NEAR(overlay->transform().b, c.b, 1e-9);
        EXPECT_EQ(overlay->center(), platform::Point(160, 240));
        page->stop();
        letGo();
    }
    // Puts the shared status bar back to portrait.
    platform::Application::sharedApplication()->setStatusBarOrientation(InterfaceOrientation::Portrait);
}

// The replay button's frame is the 2x2 asset centred on the 320x480 screen: 160 - 1 and 240 - 1.
// Pressing it starts a new player under a new overlay, removes the end overlay and the replay
// button, and the second end keeps the page.
TEST_F(VideoPageTest, ReplayPlaysTheVideoAgainUnderANewOverlay) {
    auto page = openVideo(replayAssets());
    ASSERT_TRUE(page);
    pastSplash();
    page->moviePlayer()->finishPlayback();
    ASSERT_TRUE(page->replayButton());
    EXPECT_EQ(page->replayButton()->currentTitle(), "Replay");
    EXPECT_EQ(page->replayButton()->frame(), platform::Rect(159, 239, 2, 2));
    auto endOverlay = page->overlay();
    page->replayButton()->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
    ASSERT_TRUE(page->moviePlayer());
    EXPECT_EQ(page->moviePlayer()->playbackState(), MoviePlaybackState::Playing);
    EXPECT_NE(page->overlay(), endOverlay);
    EXPECT_FALSE(endOverlay->superview());
    EXPECT_FALSE(page->replayButton());
    page->moviePlayer()->finishPlayback();
    EXPECT_TRUE(page->hasAppeared());
    page->stop();
    letGo();
}

// A playback error shows one alert. The page is still there at 0.7 s and gone by 0.9 s, with no
// end state. The alert is dismissed afterwards so no visible alert is left behind.
TEST_F(VideoPageTest, APlaybackErrorShowsAnAlertAndSkipsAMomentLater) {
    auto page = openVideo(replayAssets());
    ASSERT_TRUE(page);
    pastSplash();
    platform::Error error("MPMoviePlayerErrorDomain", -11800);
    page->moviePlayer()->finishPlayback(platform::MovieFinishReason::PlaybackError, &error);
    auto alerts = platform::AlertView::visibleAlertViews();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->message(), "This movie could not be played.");
    clock.advance(0.7);
    settle();
    EXPECT_TRUE(page->hasAppeared());
    clock.advance(0.2);
    settle();
    EXPECT_FALSE(page->hasAppeared());
    EXPECT_FALSE(page->replayButton());  // no end state after an error
    alerts[0]->clickButtonAtIndex(0);
    letGo();
}

// A page that plays to the end sends "video startvisit" and "done event=completed". A page skipped
// from its splash button sends one "skip startvisit startvisit" ping. The button page presses
// "map" twice and "where" once.
TEST_F(VideoPageTest, TheVisitPingsTellTheStartTheEndTheSkipAndEachButtonOnce) {
    auto completed = openVideo();
    ASSERT_TRUE(completed);
    pastSplash();
    completed->moviePlayer()->finishPlayback();
    letGo();
    ASSERT_TRUE(waitForVisits(2));
    VideoPageStrings first = visits();
    std::sort(first.begin(), first.end());  // each ping is a request of its own, in any order
    EXPECT_EQ(first, (VideoPageStrings{"done event=completed", "video startvisit"}));

    auto skipped = openVideo();
    ASSERT_TRUE(skipped);
    skipped->skipButton()->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);  // still on the splash
    letGo();
    ASSERT_TRUE(waitForVisits(3));
    EXPECT_EQ(visits().back(), "skip startvisit startvisit");  // its own, and the object's first visit's

    auto withButtons = openVideo(
        R"("buttons":[{"x":"Map","o":{"a":"map","u":"http://maps.example/?q=1"},"analytics_page_name":"map"},)"
        R"({"x":"Call","o":{"a":"map","u":"http://maps.example/?q=2"},"analytics_page_name":"where"}])");
    ASSERT_TRUE(withButtons);
    pastSplash();
    const auto& buttons = withButtons->info()->overlayButtons;
    ASSERT_EQ(buttons.size(), 2u);
    // The second button's frame starts at x 64, one 64-wide button after the first.
    EXPECT_EQ(buttons[1]->frame(), platform::Rect(64, 0, 64, 50));
    // Each press is the reader's tap on the overlay's button.
    auto press = [](const auto& button) {
        platform::ReaderTap tap;
        button->buttonPressed();
    };
    press(buttons[0]);
    press(buttons[0]);
    press(buttons[1]);
    withButtons->stop();
    letGo();
    ASSERT_TRUE(waitForVisits(7));
    VideoPageStrings all = visits();
    // The first three pings belong to the first two pages. The rest hold each button's ping once,
    // though all three presses open a URL.
    VideoPageStrings last(all.begin() + 3, all.end());
    std::sort(last.begin(), last.end());
    EXPECT_EQ(last, (VideoPageStrings{"done", "map event=interaction", "video startvisit", "where"}));
    EXPECT_EQ(platform::Application::sharedApplication()->openedURLs().size(), 3u);
}

// The inside point is the button's middle (32, 25); the outside point is 40 above its top, and
// both are converted to window coordinates. Moving in and out turns the highlight on and off, and
// lifting outside opens nothing.
TEST_F(VideoPageTest, AnOverlayButtonLightsWhileTheFingerIsOnItAndPressesOnlyWhenLiftedThere) {
    auto page = openVideo(R"("buttons":[{"x":"Map","o":{"a":"map","u":"http://maps.example/?q=1"},"analytics_page_name":"map"}])");
    ASSERT_TRUE(page);
    pastSplash();
    auto button = page->info()->overlayButtons.at(0);
    auto pageWindow = button->window();
    ASSERT_TRUE(pageWindow);
    auto inWindow = [&](platform::Point p) { return button->convertPointToView(p, nullptr); };
    const platform::Point inside = inWindow({32, 25}), outside = inWindow({32, -40});
    auto application = platform::Application::sharedApplication();
    std::size_t opened = application->openedURLs().size();

    platform::TouchDriver slide(pageWindow);
    slide.begin({inside});
    EXPECT_FALSE(button->highlightView()->isHidden());
    slide.move({outside});
    EXPECT_TRUE(button->highlightView()->isHidden());
    slide.move({inside});
    EXPECT_FALSE(button->highlightView()->isHidden());
    slide.move({outside});
    slide.end();  // lifted elsewhere: not a press
    EXPECT_TRUE(button->highlightView()->isHidden());
    settle();
    EXPECT_EQ(application->openedURLs().size(), opened);

    // A tap lifted inside leaves the highlight off and opens the button's URL through the run
    // loop, hence the wait.
    platform::TouchDriver::tap(pageWindow, inside);
    EXPECT_TRUE(button->highlightView()->isHidden());
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return application->openedURLs().size() > opened; }, 10));
    EXPECT_EQ(application->openedURLs().back(), "http://maps.example/?q=1");
    page->stop();
    letGo();
}

// Opening a second video stops the first page's player and drops it without a run-until-end, but
// the first page stays. Once the second page is skipped, the first shows its end state: a showing
// overlay and, since only it had replay assets, a replay button.
TEST_F(VideoPageTest, ANewVideoStopsThePlayingOneWhichWaitsUnderItInItsEndState) {
    auto first = openVideo(replayAssets());
    ASSERT_TRUE(first);
    pastSplash();
    auto firstOpener = opener;
    auto firstPlayer = first->moviePlayer();

    auto second = openVideo();
    ASSERT_TRUE(second);
    EXPECT_EQ(firstPlayer->playbackState(), MoviePlaybackState::Stopped);
    EXPECT_FALSE(first->moviePlayer());
    EXPECT_FALSE(first->movieRanUntilEnd());
    EXPECT_TRUE(first->hasAppeared());
    pastSplash();
    EXPECT_EQ(AdMobVideoViewController::lastPlayerOrNil(), second);

    second->skip();
    letGo();
    EXPECT_FALSE(second->hasAppeared());
    EXPECT_TRUE(first->hasAppeared());
    ASSERT_TRUE(first->overlay());
    EXPECT_TRUE(first->overlay()->showing());
    EXPECT_TRUE(first->replayButton());
    first->stop();
    letGo();
    EXPECT_FALSE(first->hasAppeared());
}

// When a new page takes the screen, the playing page fades out over 0.32 s, takes no touches and
// stops its player, yet it stays open. Giving the screen back fades it in over 1.28 s. Alpha is 1
// at once, but touches return only after the fade, checked at 1.3 s.
TEST_F(VideoPageTest, APageOpenedOverAPlayingVideoFadesItOutAndStopsItThenFadesItBackIn) {
    auto page = openVideo(replayAssets());
    ASSERT_TRUE(page);
    pastSplash();
    auto player = page->moviePlayer();
    platform::testing::clearRecordedAnimations();

    auto over = newPage("over");
    over->commandeerScreenFromAdViewAnimationDelegate(banner, 2, wrapperOf(banner));
    auto fadeOut = platform::testing::recordedAnimations();
    // Finds the first recorded animation with the given name, or null.
    auto named = [](const auto& animations, const std::string& name) {
        auto it = std::find_if(animations.begin(), animations.end(), [&](auto& a) { return a->name == name; });
        return it == animations.end() ? nullptr : *it;
    };
    auto out = named(fadeOut, "AdMobVideoViewFadeOut");
    ASSERT_TRUE(out);
    EXPECT_EQ(out->duration, 0.32);
    EXPECT_EQ(page->view()->alpha(), 0);
    EXPECT_FALSE(page->view()->isUserInteractionEnabled());
    EXPECT_EQ(player->playbackState(), MoviePlaybackState::Stopped);
    EXPECT_FALSE(page->movieRanUntilEnd());
    clock.advance(10);
    settle();
    EXPECT_TRUE(page->hasAppeared());  // stopped, not left

    platform::testing::clearRecordedAnimations();
    over->relinquishScreen();
    auto in = named(platform::testing::recordedAnimations(), "AdMobVideoViewFadeIn");
    ASSERT_TRUE(in);
    EXPECT_EQ(in->duration, 1.28);
    EXPECT_EQ(page->view()->alpha(), 1);
    EXPECT_FALSE(page->view()->isUserInteractionEnabled());  // until the fade is over
    ASSERT_TRUE(page->overlay());
    EXPECT_TRUE(page->overlay()->showing());
    clock.advance(1.3);
    settle();
    EXPECT_TRUE(page->view()->isUserInteractionEnabled());
    page->stop();
    letGo();
}

// The old player plays in a window of its own; the page finds it on the clock, puts its
// overlay in it and turns its content with the status bar.
TEST_F(VideoPageTest, TheOldPlayersWindowIsFoundAndTurnedWithTheStatusBar) {
    // The "old" movie API opens the player's window 0.25 s after the video starts. The page looks
    // for it on the clock and finds it on the third look, then places its overlay, sized like the
    // content, in the window's first subview. That content turns like the end overlay on the
    // window road, and stopping the page closes the window.
    platform::Settings::setHostValue(platform::kMovieAPISetting.name, "old");
    platform::Settings::setHostValue(platform::kMovieWindowDelaySetting.name, "0.25");
    struct Case {
        InterfaceOrientation orientation;
        platform::Rect bounds;
        double b;  // the turn's sine, as the content's transform holds it
    };
    for (Case c : {Case{InterfaceOrientation::Portrait, {0, 0, 320, 480}, 0},
                   Case{InterfaceOrientation::LandscapeRight, {0, 0, 480, 320}, 1},
                   Case{InterfaceOrientation::LandscapeLeft, {0, 0, 480, 320}, -1}}) {
        SCOPED_TRACE(int(c.orientation));
        platform::Application::sharedApplication()->setStatusBarOrientation(c.orientation);
        auto page = openVideo();
        ASSERT_TRUE(page);
        pastSplash();
        auto player = page->moviePlayer();
        EXPECT_FALSE(player->backgroundView());
        EXPECT_FALSE(page->overlay());
        clock.advance(0.35);  // the window opens at 0.25 s; the third look finds it
        settle();
        ASSERT_TRUE(player->window());
        EXPECT_EQ(page->mpWindow(), player->window());
        EXPECT_EQ(page->windowSearchTries(), 3);
        auto content = player->window()->subviews().front();
        EXPECT_EQ(content->bounds(), c.bounds);
        EXPECT_NEAR(content->transform().b, c.b, 1e-9);
        ASSERT_TRUE(page->overlay());
        EXPECT_EQ(page->overlay()->superview(), content);
        EXPECT_EQ(page->overlay()->frame().size, c.bounds.size);
        page->stop();
        letGo();
        EXPECT_FALSE(player->window());
    }
}

// With a 20 s window delay, twelve one-second steps reach the 100-look cap with no overlay while
// the video keeps playing. Ten more seconds open the window, but the look count stays at 100, so
// the search has ended and no overlay is added.
TEST_F(VideoPageTest, AnOldPlayersWindowNotFoundInAHundredLooksLeavesTheVideoWithoutTheOverlay) {
    platform::Settings::setHostValue(platform::kMovieAPISetting.name, "old");
    platform::Settings::setHostValue(platform::kMovieWindowDelaySetting.name, "20");
    auto page = openVideo();
    ASSERT_TRUE(page);
    pastSplash();
    for (int second = 0; second < 12; ++second) clock.advance(1), settle();
    EXPECT_EQ(page->windowSearchTries(), 100);
    EXPECT_FALSE(page->overlay());
    ASSERT_TRUE(page->moviePlayer());
    EXPECT_EQ(page->moviePlayer()->playbackState(), MoviePlaybackState::Playing);
    clock.advance(10);
    settle();
    EXPECT_TRUE(page->moviePlayer()->window());
    EXPECT_EQ(page->windowSearchTries(), 100);
    EXPECT_FALSE(page->overlay());
    page->stop();
    letGo();
}

}  // namespace
}  // namespace admob_test
