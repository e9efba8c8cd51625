// The controller base's video road: a page's movie on the player's own window, under the
// "Advertisement" bar.
#include <gtest/gtest.h>

#include "platform/device/movie_player_controller.h"
#include "platform/foundation/settings.h"
#include "platform/ui/application.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_item.h"
#include "tests/src/ads/medialets/ads/medialets_ad_view_test.h"

class MedialetsAdViewControllerVideoTest : public MedialetsAdViewTest {
protected:
    // Each test starts from a prepared "ad-1", with the host's movie API setting put at "old"
    // before the ad is prepared.
    MedialetsAdViewControllerVideoTest() {
        platform::Settings::setHostValue(platform::kMovieAPISetting.name, "old");
        seedAd("ad-1");
        EXPECT_TRUE(prepare());
        controller = adView->adVC();
    }

    // The cached folder of "ad-1", which a file movie must stay inside.
    static std::string adFolder() { return MedialetsAdServer::cachedAdsFolderPath() + "/ad-1"; }

    // The overlay's first subview as a navigation bar; null when there is no overlay or that
    // subview is not a bar.
    std::shared_ptr<platform::NavigationBar> bar() const {
        auto overlay = controller->embeddedMovieOverlayView();
        return overlay ? std::dynamic_pointer_cast<platform::NavigationBar>(overlay->subviews().front()) : nullptr;
    }

    std::shared_ptr<MedialetsAdViewController> controller;
};

// Files play only from inside the ad's folder; streams play as given.
TEST_F(MedialetsAdViewControllerVideoTest, APageMoviePlaysOnlyFromInsideTheAd) {
    platform::createDirectory(adFolder() + "/clips");
    struct Case {
        std::string url;
        std::optional<std::string> plays;  // a file's path or a stream's address; none: nothing plays
    };
    // A relative name resolves inside the ad folder. A ".." escape, an absolute path or a file URL
    // outside the folder plays nothing. The URL scheme is matched regardless of case, and a
    // stream's address is kept as written.
    const std::vector<Case> cases{
        {"clips/intro.mp4", adFolder() + "/clips/intro.mp4"},
        {"../ad-2/intro.mp4", std::nullopt},
        {"/etc/intro.mp4", std::nullopt},
        {"file://" + adFolder() + "/clips/intro.mp4", adFolder() + "/clips/intro.mp4"},
        {"File:///etc/intro.mp4", std::nullopt},
        {"HTTP://127.0.0.1:9/intro.mp4", "HTTP://127.0.0.1:9/intro.mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        controller->createAndPlayVideo(c.url);
        auto player = controller->embeddedMoviePlayer();
        std::optional<std::string> plays;
        // A file is compared by its path, a stream by its full address.
        if (player && player->contentURL())
            plays = player->contentURL()->isFileURL() ? player->contentURL()->path() : player->contentURL()->absoluteString();
        EXPECT_EQ(plays, c.plays);
        if (player) {
            EXPECT_EQ(player->playbackState(), platform::MoviePlaybackState::Playing);
            // Done tears the player down so the next case starts without one.
            controller->embeddedMovieDoneButtonAction();
        }
    }
}

// The bar lies over the movie's window; the movie's end and Done each take player and bar
// away and give the application's window the key back.
TEST_F(MedialetsAdViewControllerVideoTest, TheBarLiesOverTheMovieUntilItEndsOrDone) {
    for (bool done : {false, true}) {
        SCOPED_TRACE(done ? "Done" : "the movie ends");
        controller->createAndPlayVideo("intro.mp4");
        auto player = controller->embeddedMoviePlayer();
        ASSERT_TRUE(player);
        // The movie has its own window, which takes the key from the application's window while it
        // plays.
        auto movieWindow = player->window();
        ASSERT_TRUE(movieWindow);
        EXPECT_TRUE(movieWindow->isKeyWindow());
        auto overlay = controller->embeddedMovieOverlayView();
        EXPECT_EQ(overlay->superview(), movieWindow);
        EXPECT_EQ(overlay->frame(), platform::Screen::bounds());
        ASSERT_TRUE(bar());
        EXPECT_EQ(bar()->topItem()->title(), "Advertisement");

        if (done)
            bar()->topItem()->rightBarButtonItem()->sendAction();
        else
            EXPECT_TRUE(player->finishPlayback());
        EXPECT_EQ(player->playbackState(), platform::MoviePlaybackState::Stopped);
        EXPECT_FALSE(controller->embeddedMoviePlayer());
        EXPECT_FALSE(controller->embeddedMovieOverlayView());
        EXPECT_FALSE(overlay->superview());
        EXPECT_TRUE(window->isKeyWindow());
    }
}

TEST_F(MedialetsAdViewControllerVideoTest, AStreamsBarWaitsForTheMoviesWindowToBecomeKey) {
    // With a 2 s window delay for streams, the overlay is not attached until the movie's window
    // exists.
    platform::Settings::setHostValue(platform::kMovieWindowDelaySetting.name, "2");
    controller->createAndPlayVideo("http://127.0.0.1:9/intro.mp4");
    auto overlay = controller->embeddedMovieOverlayView();
    EXPECT_FALSE(overlay->superview());
    // Once the clock passes the 2 s, the overlay sits on the movie's window.
    clock.advance(2);
    auto movieWindow = controller->embeddedMoviePlayer()->window();
    ASSERT_TRUE(movieWindow);
    EXPECT_EQ(overlay->superview(), movieWindow);
}
