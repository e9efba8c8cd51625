#include "src/ads/medialets/ads/mm_movie_ad_view_controller.h"

#include <gtest/gtest.h>

#include "platform/device/movie_player_controller.h"
#include "platform/foundation/settings.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_item.h"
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
        EXPECT_TRUE(adView->prepareWithadIDInternalAdID("home", "ad-1"));
        return std::dynamic_pointer_cast<MMMovieAdViewController>(adView->adVC());
    }

    static std::shared_ptr<platform::NavigationBar> barOf(const MMMovieAdViewController& controller) {
        return std::dynamic_pointer_cast<platform::NavigationBar>(controller.overlayView()->subviews().front());
    }
};

TEST_F(MMMovieAdViewControllerTest, LoadingMakesThePlayerForTheAdsMovieAndAnnouncesTheInterstitial) {
    auto controller = loadMovieAd();
    ASSERT_TRUE(controller);
    ASSERT_TRUE(controller->moviePlayer());
    EXPECT_EQ(controller->moviePlayer()->contentURL()->path(), MedialetsAdServer::cachedAdsFolderPath() + "/ad-1/spot.mp4");
    EXPECT_EQ(controller->moviePlayer()->movieControlMode(), platform::MovieControlMode::Hidden);
    EXPECT_EQ(controller->moviePlayer()->scalingMode(), platform::MovieScalingMode::AspectFit);
    EXPECT_EQ(delegate->count("willDisplayInterstitial"), 1u);
    EXPECT_FALSE(controller->loaded());
    EXPECT_EQ(postedCount("MMADDidLoad"), 0u);
    EXPECT_TRUE(MMMovieAdViewController::isMovielocal());
}

TEST_F(MMMovieAdViewControllerTest, PlayingKeepsTheLoadsBookkeepingAndPutsTheBarOnTheMoviesWindow) {
    auto controller = loadMovieAd();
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
    ASSERT_TRUE(player->window());
    EXPECT_EQ(controller->overlayView()->superview(), player->window());
    EXPECT_EQ(barOf(*controller)->topItem()->title(), "Advertisement");
}

TEST_F(MMMovieAdViewControllerTest, TheMoviesEndCompletesTheEventAndUnloads) {
    auto controller = loadMovieAd();
    adView->displayInterstitial();
    auto event = controller->event();
    controller->moviePlayer()->finishPlayback();
    EXPECT_EQ(event->numberForKey("MMAdExit").intValue(), 3);
    EXPECT_FALSE(event->numberForKey("MMAdCollapse").isNull());
    EXPECT_EQ(postedCount("MMADAdViewedNotification"), 1u);
    EXPECT_EQ(delegate->count("willDismissInterstitial"), 1u);
    EXPECT_EQ(delegate->count("didDismissInterstitial"), 1u);
    EXPECT_FALSE(controller->moviePlayer());
    EXPECT_FALSE(controller->loaded());
    EXPECT_FALSE(MMMovieAdViewController::movieNotShutDown());
    EXPECT_EQ(window->frame(), platform::Screen::bounds());  // the application's window stays
}

TEST_F(MMMovieAdViewControllerTest, DoneStopsTheMovieOnce) {
    auto controller = loadMovieAd();
    adView->displayInterstitial();
    auto player = controller->moviePlayer();
    barOf(*controller)->topItem()->rightBarButtonItem()->sendAction();
    EXPECT_EQ(player->playbackState(), platform::MoviePlaybackState::Stopped);
    EXPECT_EQ(postedCount("MMADAdViewedNotification"), 1u);
    controller->doneButtonAction();
    EXPECT_EQ(postedCount("MMADAdViewedNotification"), 1u);
}

TEST_F(MMMovieAdViewControllerTest, AStreamedMoviesBarWaitsForItsWindowToBecomeKey) {
    platform::Settings::setHostValue(platform::kMovieWindowDelaySetting.name, "2");
    auto controller = loadMovieAd();
    controller->refreshWithResourceDict(Value::dictionary({{"adID", "ad-1"}, {"movieURLString", "HTTP://127.0.0.1:9/spot.mp4"}}));
    controller->playMovie();
    EXPECT_FALSE(MMMovieAdViewController::isMovielocal());
    EXPECT_FALSE(controller->overlayView()->superview());
    clock.advance(2);
    auto movieWindow = controller->moviePlayer()->window();
    ASSERT_TRUE(movieWindow);
    EXPECT_EQ(controller->overlayView()->superview(), movieWindow);
    controller->doneButtonAction();
}
