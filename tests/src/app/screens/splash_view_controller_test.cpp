// The intro video: the tabs wait for its end, the launch goes on exactly once, and a bundle
// without the video does not stop the launch.
#include <gtest/gtest.h>

#include "platform/device/movie_player_controller.h"
#include "src/app/screens/splash_view_controller.h"
#include "tests/src/app/screens/screen_test.h"

namespace screen_test {
namespace {

class IntroVideoTest : public ScreenTest {
protected:
    // A single feed tab, with the application's show_intro_video flag set in the plist.
    Value introConfiguration() {
        Value plist = configuration({feedModule("News")});
        plist.set("application", Value::dictionary({{"show_intro_video", true}}));
        return plist;
    }
    // The standard intro screen, counting how often it lets the launch go on.
    LaunchServices countingServices() {
        // Wraps the standard factory. Each splash controller it makes gets an end callback that
        // first counts and then calls the launch's own callback, so wentOn counts how often the
        // splash let the launch continue.
        LaunchServices services = LaunchServices::standard();
        auto make = services.makeSplashViewController;
        services.makeSplashViewController = [this, make](std::function<void()> ended) {
            return make([this, ended] {
                ++wentOn;
                ended();
            });
        };
        return services;
    }
    int wentOn = 0;
};

TEST_F(IntroVideoTest, TheTabsComeWhenTheVideoEndsAndTheLaunchGoesOnOnce) {
    home.writeBundleFile("splashBasic.m4v", "not really a movie");
    launch(introConfiguration(), countingServices());
    auto splash = std::dynamic_pointer_cast<SplashViewController>(app.delegate->splashViewController());
    ASSERT_TRUE(splash);
    EXPECT_FALSE(app.delegate->tabBarController());
    EXPECT_EQ(splash->view()->superview(), app.window);
    auto movie = splash->theMovie();
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->contentURL()->path(), home.bundle() + "/splashBasic.m4v");
    EXPECT_EQ(movie->playbackState(), platform::MoviePlaybackState::Playing);
    EXPECT_EQ(movie->movieControlMode(), platform::MovieControlMode::Hidden);
    EXPECT_EQ(movie->scalingMode(), platform::MovieScalingMode::AspectFill);
    EXPECT_FALSE(splash->shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation::LandscapeLeft));

    // Sixty seconds of manual time do not end the video; only finishPlayback() does.
    clock.advance(60);
    EXPECT_EQ(wentOn, 0) << "the video plays until it ends";
    // finishPlayback() reports whether the movie ended. settle() then lets the launch go on, after
    // which the tab bar exists and the movie's view is gone from the screen.
    ASSERT_TRUE(movie->finishPlayback());
    settle();
    EXPECT_EQ(wentOn, 1);
    ASSERT_TRUE(app.delegate->tabBarController());
    auto tabs = app.delegate->tabBarController();
    EXPECT_EQ(movie->view()->superview(), nullptr);

    // Playing it again and ending it does not launch a second time.
    movie->play();
    movie->finishPlayback();
    app.delegate->continueLaunching();
    EXPECT_EQ(wentOn, 1);
    EXPECT_EQ(app.delegate->tabBarController(), tabs);
}

TEST_F(IntroVideoTest, AVideoOfNoLengthEndsOnTheNextPass) {
    home.writeBundleFile("splashBasic.m4v", "not really a movie");
    // A playback length of 0 seconds makes the movie end during the launch's own settle(). The
    // setting is removed right after the launch so other tests play normally.
    platform::Settings::setHostValue(platform::kMoviePlaybackSecondsSetting.name, "0");
    launch(introConfiguration(), countingServices());
    platform::Settings::removeHostValue(platform::kMoviePlaybackSecondsSetting.name);
    EXPECT_EQ(wentOn, 1);
    EXPECT_TRUE(app.delegate->tabBarController());
}

TEST_F(IntroVideoTest, ABundleWithoutTheVideoGoesOnAtOnce) {
    // No splashBasic.m4v is written here, so the launch continues without waiting.
    launch(introConfiguration(), countingServices());
    EXPECT_EQ(wentOn, 1);
    EXPECT_TRUE(app.delegate->tabBarController());
}

}  // namespace
}  // namespace screen_test
