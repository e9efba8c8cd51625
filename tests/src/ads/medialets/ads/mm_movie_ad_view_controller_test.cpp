/*
 * Checks the movie interstitial controller from loading through playback to each of its endings.
 * loadMovieAd seeds an ad whose controller class is the movie controller and prepares it, which
 * makes the player without showing it. displayInterstitial then plays the movie and attaches the
 * overlay, with its navigation bar, to the player's window. The tests cover the movie URL's rules
 * about the ad's folder, the event fields set on play and on exit, and the class-wide flags
 * isMovielocal and movieNotShutDown.
 */
#include "src/ads/medialets/ads/mm_movie_ad_view_controller.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/device/movie_player_controller.h"
#include "platform/foundation/error.h"
#include "platform/foundation/settings.h"
#include "platform/ui/application.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_item.h"
#include "src/ads/medialets/analytics/medialets_tracked_event_database.h"
#include "tests/src/ads/medialets/ads/medialets_ad_view_test.h"

using platform::Value;

class MMMovieAdViewControllerTest : public MedialetsAdViewTest {
protected:
    MMMovieAdViewControllerTest() { platform::Settings::setHostValue(platform::kMovieAPISetting.name, "old"); }

    // A movie interstitial of the ad's folder, loaded (its player made) but not shown.
    std::shared_ptr<MMMovieAdViewController> loadMovieAd() {
        seedAd("ad-1", Value::dictionary({{"avcClassName", MMMovieAdViewController::kClassName},
                                          {"mainFile", "spot.mp4"},
                                          {"adSlotType", 7},
                                          {"width", 480},
                                          {"height", 320}}));
        // Prepared under the slot "home", which the played event later reports as MMAdSlot.
        EXPECT_TRUE(adView->prepareWithadIDInternalAdID("home", "ad-1"));
        return std::dynamic_pointer_cast<MMMovieAdViewController>(adView->adVC());
    }

    static std::string adFolder() { return MedialetsAdServer::cachedAdsFolderPath() + "/ad-1"; }

    static std::shared_ptr<platform::NavigationBar> barOf(const MMMovieAdViewController& controller) {
        // Takes the overlay's first subview as the bar; the result is null if that view is
        // something else.
        return std::dynamic_pointer_cast<platform::NavigationBar>(controller.overlayView()->subviews().front());
    }
};

TEST_F(MMMovieAdViewControllerTest, LoadingMakesThePlayerForTheAdsMovieAndAnnouncesTheInterstitial) {
    auto controller = loadMovieAd();
    ASSERT_TRUE(controller);
    ASSERT_TRUE(controller->moviePlayer());
    // The main file resolves inside the ad's cached folder.
    EXPECT_EQ(controller->moviePlayer()->contentURL()->path(), MedialetsAdServer::cachedAdsFolderPath() + "/ad-1/spot.mp4");
    EXPECT_EQ(controller->moviePlayer()->movieControlMode(), platform::MovieControlMode::Hidden);
    EXPECT_EQ(controller->moviePlayer()->scalingMode(), platform::MovieScalingMode::AspectFit);
    EXPECT_EQ(delegate->count("willDisplayInterstitial"), 1u);
    // Loading alone does not count as loaded; MMADDidLoad waits until the interstitial is
    // displayed.
    EXPECT_FALSE(controller->loaded());
    EXPECT_EQ(postedCount("MMADDidLoad"), 0u);
    EXPECT_TRUE(MMMovieAdViewController::isMovielocal());
}

// The ad's own movie and file URLs play only from inside the ad's folder; streams play as given.
TEST_F(MMMovieAdViewControllerTest, TheMoviePlaysOnlyFromInsideTheAdsFolder) {
    auto controller = loadMovieAd();
    struct Case {
        const char* mainFile;
        std::string urlString;
        std::optional<std::string> plays;  // a file's path or a stream's address; none: no movie
    };
    const std::string folderURL = "file://" + adFolder();
    // The cases run in order on one controller, and the stream comes last because it clears
    // isMovielocal. A bare name plays the ad's main file, not the name given. A mainFile with ..
    // is refused. A file URL plays only while its path stays inside the folder, whatever the
    // scheme's case. A stream in any scheme case passes unchanged.
    const std::vector<Case> cases{
        {"spot.mp4", "other.mp4", adFolder() + "/spot.mp4"},  // a name: the ad's main file
        {"../ad-2/spot.mp4", "spot.mp4", std::nullopt},
        {"spot.mp4", folderURL + "/clips/spot.mp4", adFolder() + "/clips/spot.mp4"},
        {"spot.mp4", "FILE:///etc/spot.mp4", std::nullopt},
        {"spot.mp4", folderURL + "/../ad-2/spot.mp4", std::nullopt},
        {"spot.mp4", "Http://127.0.0.1:9/spot.mp4", "Http://127.0.0.1:9/spot.mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.urlString);
        // Changing mainFile on the live ad affects the next setMovieURLString, which sets the
        // player's URL again.
        controller->ad()->mainFile = c.mainFile;
        controller->setMovieURLString(c.urlString);
        ASSERT_TRUE(controller->moviePlayer());
        const auto& url = controller->moviePlayer()->contentURL();
        std::optional<std::string> plays;
        // A file URL is compared by its path and a stream by its full address; no URL leaves plays
        // empty.
        if (url) plays = url->isFileURL() ? url->path() : url->absoluteString();
        EXPECT_EQ(plays, c.plays);
    }
    EXPECT_FALSE(MMMovieAdViewController::isMovielocal());  // the stream cleared it, for good
    // Even a local name afterwards leaves the flag false.
    controller->setMovieURLString(std::string("spot.mp4"));
    EXPECT_FALSE(MMMovieAdViewController::isMovielocal());
}

TEST_F(MMMovieAdViewControllerTest, PlayingKeepsTheLoadsBookkeepingAndPutsTheBarOnTheMoviesWindow) {
    auto controller = loadMovieAd();
    // Displaying starts playback, and it is what marks the ad loaded and posts MMADDidLoad once.
    adView->displayInterstitial();
    auto player = controller->moviePlayer();
    EXPECT_EQ(player->playbackState(), platform::MoviePlaybackState::Playing);
    EXPECT_TRUE(MMMovieAdViewController::movieNotShutDown());
    EXPECT_TRUE(controller->loaded());
    EXPECT_EQ(postedCount("MMADDidLoad"), 1u);
    auto event = controller->event();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->stringForKey("MMAdID"), "ad-1");
    EXPECT_EQ(event->numberForKey("MMAdExit").intValue(), 6);
    EXPECT_EQ(event->stringForKey("MMAdSlot"), "home");
    // The overlay goes on the player's own window, not the application's.
    ASSERT_TRUE(player->window());
    EXPECT_EQ(controller->overlayView()->superview(), player->window());
    EXPECT_EQ(barOf(*controller)->topItem()->title(), "Advertisement");
}

// The movie's end, its failure and Done each dismiss the interstitial, complete the event once
// and unload; the application's window stays where it is and gets the key back.
TEST_F(MMMovieAdViewControllerTest, EveryEndingCompletesTheEventOnceAndUnloads) {
    const platform::Error unplayable("MPMoviePlayerErrorDomain", 1);
    struct Case {
        const char* name;
        std::function<void(MMMovieAdViewController&)> end;
    };
    const std::vector<Case> cases{
        {"the movie ends", [](MMMovieAdViewController& c) { EXPECT_TRUE(c.moviePlayer()->finishPlayback()); }},
        {"the movie cannot be played",
         [&](MMMovieAdViewController& c) {
             EXPECT_TRUE(c.moviePlayer()->finishPlayback(platform::MovieFinishReason::PlaybackError, &unplayable));
         }},
        {"Done", [](MMMovieAdViewController& c) { barOf(c)->topItem()->rightBarButtonItem()->sendAction(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto controller = loadMovieAd();
        adView->displayInterstitial();
        // Cleared so that only this ending's dismissal messages are compared.
        delegate->heard.clear();
        auto event = controller->event();
        auto player = controller->moviePlayer();
        auto overlay = controller->overlayView();
        // A baseline, since each case adds one viewed notification to the running count.
        const std::size_t viewed = postedCount("MMADAdViewedNotification");

        c.end(*controller);
        // Each ending sets the exit code to 3 and records MMAdCollapse on the event taken before
        // it.
        EXPECT_EQ(event->numberForKey("MMAdExit").intValue(), 3);
        EXPECT_FALSE(event->numberForKey("MMAdCollapse").isNull());
        EXPECT_EQ(postedCount("MMADAdViewedNotification"), viewed + 1);
        EXPECT_EQ(delegate->heard, (std::vector<std::string>{"willDismissInterstitial", "didDismissInterstitial"}));
        EXPECT_EQ(player->playbackState(), platform::MoviePlaybackState::Stopped);
        EXPECT_FALSE(player->window());
        // The controller drops its player, while the test keeps its own reference to check that it
        // stopped and left its window.
        EXPECT_FALSE(controller->moviePlayer());
        EXPECT_FALSE(controller->loaded());
        EXPECT_FALSE(overlay->superview());
        EXPECT_FALSE(controller->view()->superview());
        EXPECT_FALSE(MMMovieAdViewController::movieNotShutDown());
        // The application's window keeps the full screen and becomes key again.
        EXPECT_EQ(window->frame(), platform::Screen::bounds());
        EXPECT_TRUE(window->isKeyWindow());
    }
    // One tracked exit of 3 per case.
    EXPECT_EQ(trackedExits(), (std::vector<int>{3, 3, 3}));
}

TEST_F(MMMovieAdViewControllerTest, DoneStopsTheMovieOnce) {
    auto controller = loadMovieAd();
    adView->displayInterstitial();
    auto player = controller->moviePlayer();
    barOf(*controller)->topItem()->rightBarButtonItem()->sendAction();
    EXPECT_EQ(player->playbackState(), platform::MoviePlaybackState::Stopped);
    EXPECT_EQ(postedCount("MMADAdViewedNotification"), 1u);
    // A second Done after the first posts no further viewed notification.
    controller->doneButtonAction();
    EXPECT_EQ(postedCount("MMADAdViewedNotification"), 1u);
}

TEST_F(MMMovieAdViewControllerTest, AStreamedMoviesBarWaitsForItsWindowToBecomeKey) {
    // A 5-second window delay, set before loadMovieAd makes the player.
    platform::Settings::setHostValue(platform::kMovieWindowDelaySetting.name, "5");
    auto controller = loadMovieAd();
    // An upper-case HTTP scheme is still treated as a stream, so the movie is not local.
    controller->refreshWithResourceDict(Value::dictionary({{"adID", "ad-1"}, {"movieURLString", "HTTP://127.0.0.1:9/spot.mp4"}}));
    controller->playMovie();
    EXPECT_FALSE(MMMovieAdViewController::isMovielocal());
    EXPECT_FALSE(controller->overlayView()->superview());
    clock.advance(3);  // the fallback look finds no second window yet
    EXPECT_FALSE(controller->overlayView()->superview());
    // At 5 seconds, the configured delay, the overlay and the controller's view both move onto the
    // movie's window.
    clock.advance(2);
    auto movieWindow = controller->moviePlayer()->window();
    ASSERT_TRUE(movieWindow);
    EXPECT_EQ(controller->overlayView()->superview(), movieWindow);
    EXPECT_EQ(controller->view()->superview(), movieWindow);
    // Done still unloads when the movie was streamed.
    controller->doneButtonAction();
    EXPECT_FALSE(controller->loaded());
}
