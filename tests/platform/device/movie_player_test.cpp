/*
 * Tests MoviePlayerController's states and notifications without real playback. Tests move players
 * between states by hand, or let a run loop driven by a manual clock end them once the playback
 * length read from VARNEX_MOVIE_PLAYBACK_SECONDS has elapsed. PlayerLog subscribes to every
 * notification from one player and turns each into a short line, so whole notification sequences
 * can be compared. The last tests pick the new or the old API through host settings and check the
 * view tree and key-window hand-off each one builds.
 */
#include "platform/device/movie_player_controller.h"

#include <gtest/gtest.h>

#include "platform/foundation/clock.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/application.h"
#include "platform/ui/describe.h"
#include "platform/ui/window.h"
#include "tests/support/temp_home.h"

namespace platform {
namespace {

// Every notification a player posts, as "name reason" lines.
class PlayerLog {
public:
    // An empty name observes every notification whose object is this player. Finish lines carry
    // the reason as an integer, plus " error" only when userInfo holds an error, and load lines
    // read the player's load state at the moment the notification arrives.
    explicit PlayerLog(const std::shared_ptr<MoviePlayerController>& player) {
        NotificationCenter::defaultCenter().addObserver(owner_, "", player.get(), [this](const Notification& n) {
            if (n.name == kMoviePlayerPlaybackDidFinishNotification)
                lines.push_back("finish " + std::to_string(n.userInfo[kMoviePlayerPlaybackDidFinishReasonUserInfoKey].intValue()) +
                                (n.userInfo[kMoviePlayerPlaybackDidFinishErrorUserInfoKey].isNull() ? "" : " error"));
            else if (n.name == kMoviePlayerPlaybackStateDidChangeNotification)
                lines.push_back("state");
            else if (n.name == kMoviePlayerLoadStateDidChangeNotification)
                lines.push_back("load " + std::to_string(static_cast<const MoviePlayerController*>(n.object.get())->loadState()));
            else
                lines.push_back(n.name);
        });
    }
    // Removing by owner keeps the callback, which captures this, from running after the log is
    // destroyed.
    ~PlayerLog() { NotificationCenter::defaultCenter().removeObserver(owner_.get()); }
    std::vector<std::string> lines;

private:
    // Only the address of this object matters, as the observer's identity.
    std::shared_ptr<int> owner_ = std::make_shared<int>(0);
};

class MoviePlayerTest : public testing::TempHomeTest {
protected:
    // Unset so that one test's movie length does not apply in the next.
    void TearDown() override { ::unsetenv("VARNEX_MOVIE_PLAYBACK_SECONDS"); }
};

TEST_F(MoviePlayerTest, PlaysUntilTheDriverFinishesItWithAReason) {
    auto player = std::make_shared<MoviePlayerController>(URL::URLWithString("http://127.0.0.1/clip.mp4"));
    PlayerLog log(player);
    // With nothing playing or paused, finishPlayback reports false.
    EXPECT_FALSE(player->finishPlayback());  // nothing playing yet
    player->play();
    EXPECT_EQ(player->playbackState(), MoviePlaybackState::Playing);
    // play() adds the player to the static list of playing players, and finishing it empties that
    // list again.
    EXPECT_EQ(MoviePlayerController::playingPlayers(), (std::vector<std::shared_ptr<MoviePlayerController>>{player}));
    EXPECT_NE(describeView(player->view()).find("MoviePlayerView (0, 0, 320, 480) url=\"http://127.0.0.1/clip.mp4\" state=playing"),
              std::string::npos);
    player->pause();
    EXPECT_EQ(player->playbackState(), MoviePlaybackState::Paused);
    // Finishing from the paused state works; the UserExited reason is logged as 2.
    EXPECT_TRUE(player->finishPlayback(MovieFinishReason::UserExited));
    EXPECT_EQ(player->playbackState(), MoviePlaybackState::Stopped);
    EXPECT_TRUE(MoviePlayerController::playingPlayers().empty());

    player->play();
    // stop() changes the state and posts a state notification, but posts no finish notification.
    player->stop();  // a stop is no finish
    // The lines come from play, pause, the stop caused by finishing, the finish itself, then play
    // and stop again.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"state", "state", "state", "finish 2", "state", "state"}));
}

TEST_F(MoviePlayerTest, TheLengthSettingEndsEveryMovieOnTheClock) {
    testing::ManualClock clock;
    ::setenv("VARNEX_MOVIE_PLAYBACK_SECONDS", "30", 1);
    auto player = std::make_shared<MoviePlayerController>(URL::fileURLWithPath("/bundle/splashBasic.m4v"));
    PlayerLog log(player);
    player->play();
    RunLoop::main().runFor(20);
    // 20 of the 30 seconds have elapsed; the 100 paused seconds do not count, so 9 more seconds
    // reach 29 and are still playing, and one more second ends the movie with reason 0.
    player->pause();  // the paused time does not count
    RunLoop::main().runFor(100);
    EXPECT_EQ(player->playbackState(), MoviePlaybackState::Paused);
    player->play();
    RunLoop::main().runFor(9);
    EXPECT_EQ(player->playbackState(), MoviePlaybackState::Playing);
    RunLoop::main().runFor(1);
    EXPECT_EQ(player->playbackState(), MoviePlaybackState::Stopped);
    EXPECT_EQ(log.lines.back(), "finish 0");

    // "0": the intro ends on the next pass, never inside play().
    ::setenv("VARNEX_MOVIE_PLAYBACK_SECONDS", "0", 1);
    // The setting is read again at play time, so the same player now ends after a length of zero,
    // on the following pass.
    player->play();
    EXPECT_EQ(player->playbackState(), MoviePlaybackState::Playing);
    // A zero timeout gives the loop a single turn, during which the movie must stop.
    RunLoop::main().runUntil([&] { return player->playbackState() == MoviePlaybackState::Stopped; }, 0);
    EXPECT_EQ(player->playbackState(), MoviePlaybackState::Stopped);
    EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), "finish 0"), 2);
}

TEST_F(MoviePlayerTest, APlayerGoneBeforeItsEndIsNeverHeardFrom) {
    testing::ManualClock clock;
    ::setenv("VARNEX_MOVIE_PLAYBACK_SECONDS", "5", 1);
    {
        // The last reference goes at the end of the block while the player is still playing.
        auto player = std::make_shared<MoviePlayerController>(URL::URLWithString("http://127.0.0.1/a.mp3"));
        player->play();
    }
    RunLoop::main().runFor(10);
    EXPECT_TRUE(MoviePlayerController::playingPlayers().empty());
}

TEST_F(MoviePlayerTest, TheDriversPushLoadAndPlaybackStatesAndEndWithAnError) {
    auto player = std::make_shared<MoviePlayerController>(URL::URLWithString("http://127.0.0.1/clip.mp4"));
    PlayerLog log(player);
    player->prepareToPlay();
    EXPECT_TRUE(player->isPreparedToPlay());
    // The load state is logged as an integer: playable alone gives 1, and adding the play-through
    // flag gives 3; setting the same value again posts nothing.
    player->setLoadState(kMovieLoadStatePlayable);
    player->setLoadState(kMovieLoadStatePlayable);  // no change, no notification
    player->setLoadState(kMovieLoadStatePlayable | kMovieLoadStatePlaythroughOK);
    player->play();
    // Both play() and the direct change to Interrupted post a state notification.
    player->setPlaybackState(MoviePlaybackState::Interrupted);
    EXPECT_EQ(player->playbackState(), MoviePlaybackState::Interrupted);
    player->setScalingMode(MovieScalingMode::AspectFill);
    // Setting the same scaling mode twice posts only one notification.
    player->setScalingMode(MovieScalingMode::AspectFill);
    player->finishPreloading();
    Error error = Error::withDescription("MPMoviePlayerErrorDomain", 1, "The movie could not be played.");
    // The error passed in makes the finish line end in " error", and the PlaybackError reason is
    // logged as 1.
    EXPECT_TRUE(player->finishPlayback(MovieFinishReason::PlaybackError, &error));
    EXPECT_EQ(log.lines, (std::vector<std::string>{"load 1", "load 3", "state", "state", kMoviePlayerScalingModeDidChangeNotification,
                                                   kMoviePlayerContentPreloadDidFinishNotification, "finish 1 error", "state"}));
}

TEST_F(MoviePlayerTest, RepeatModeStartsOverAndTheInitialTimeShortensTheFirstRun) {
    testing::ManualClock clock;
    ::setenv("VARNEX_MOVIE_PLAYBACK_SECONDS", "10", 1);
    auto player = std::make_shared<MoviePlayerController>(URL::fileURLWithPath("/bundle/clip.m4v"));
    PlayerLog log(player);
    // With a length of 10 and a start at 4, the first run ends after 6 seconds. Repeat mode then
    // starts a full 10-second run, which is still playing at 9.5 seconds. Turning repeat off ends
    // it at 10 seconds with reason 0, and the restart posts nothing.
    player->setInitialPlaybackTime(4);
    player->setRepeatMode(MovieRepeatMode::One);
    player->play();
    RunLoop::main().runFor(6);  // 4 + 6: the end, and over again
    RunLoop::main().runFor(9.5);
    EXPECT_EQ(player->playbackState(), MoviePlaybackState::Playing);
    player->setRepeatMode(MovieRepeatMode::None);
    RunLoop::main().runFor(0.5);
    EXPECT_EQ(player->playbackState(), MoviePlaybackState::Stopped);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"state", "state", "finish 0"}));

    // A negative initial time starts from 0, so 9.5 seconds into a 10-second movie it is still
    // playing.
    player->setInitialPlaybackTime(-1.0);  // negative: from the beginning
    player->play();
    RunLoop::main().runFor(9.5);
    EXPECT_EQ(player->playbackState(), MoviePlaybackState::Playing);
}

TEST_F(MoviePlayerTest, TheNewAPIHasABackgroundViewAndAControlStyle) {
    auto player = std::make_shared<MoviePlayerController>(URL::URLWithString("http://127.0.0.1/clip.mp4"));
    // Under the new API the background view sits inside the player's view, and playing opens no
    // window of its own.
    EXPECT_TRUE(MoviePlayerController::hasNewAPI());
    ASSERT_NE(player->backgroundView(), nullptr);
    EXPECT_EQ(player->backgroundView()->superview(), player->view());
    player->setControlStyle(MovieControlStyle::None);
    EXPECT_EQ(player->controlStyle(), MovieControlStyle::None);
    player->play();
    EXPECT_EQ(player->window(), nullptr);
}

// The old API plays in a window of its own that becomes key and gives the key back at the end.
TEST_F(MoviePlayerTest, TheOldAPIPlaysInAKeyWindowOfItsOwn) {
    testing::ManualClock clock;
    // The host settings pick the old API and a two-second delay before its window opens.
    Settings::setHostValue(kMovieAPISetting.name, "old");
    Settings::setHostValue(kMovieWindowDelaySetting.name, "2");
    auto main = std::make_shared<Window>();
    main->makeKeyAndVisible();
    // Records, in order, each window that becomes key.
    std::vector<Window*> becameKey;
    auto owner = std::make_shared<int>(0);
    NotificationCenter::defaultCenter().addObserver(owner, kWindowDidBecomeKeyNotification, nullptr,
                                                    [&](const Notification& n) { becameKey.push_back(static_cast<Window*>(n.object.get())); });

    struct Case { const char* url; double opensAfter; };
    // A file URL opens its window at once, while http and HTTPS wait for the delay; the uppercase
    // scheme is still treated as remote.
    for (Case c : {Case{"file:///bundle/clip.m4v", 0}, Case{"http://127.0.0.1/clip.mp4", 2},
                   Case{"HTTPS://127.0.0.1/clip.mp4", 2}}) {
        SCOPED_TRACE(c.url);
        becameKey.clear();
        auto player = std::make_shared<MoviePlayerController>(URL::URLWithString(c.url));
        // The old API has no background view and ignores the control style setter, so the style
        // stays Default.
        EXPECT_EQ(player->backgroundView(), nullptr);
        player->setControlStyle(MovieControlStyle::None);
        EXPECT_EQ(player->controlStyle(), MovieControlStyle::Default);
        player->play();
        if (c.opensAfter > 0) {
            EXPECT_EQ(player->window(), nullptr);
            // The window is still absent 0.1 s before the delay ends and present once it has
            // passed.
            RunLoop::main().runFor(c.opensAfter - 0.1);
            EXPECT_EQ(player->window(), nullptr);
            RunLoop::main().runFor(0.1);
        }
        auto window = player->window();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isKeyWindow());
        // The main window plus the player's, which holds one MPVideoBackgroundView containing the
        // player's view.
        EXPECT_EQ(Application::sharedApplication()->windows().size(), 2u);
        ASSERT_EQ(window->subviews().size(), 1u);
        EXPECT_EQ(window->subviews()[0]->kindName(), "MPVideoBackgroundView");
        EXPECT_EQ(player->view()->superview(), window->subviews()[0]);

        // Finishing removes and hides the player's window and gives the key back to main, so
        // exactly two key changes are recorded.
        EXPECT_TRUE(player->finishPlayback());
        EXPECT_EQ(player->window(), nullptr);
        EXPECT_FALSE(window->isVisible());
        EXPECT_TRUE(main->isKeyWindow());
        EXPECT_EQ(becameKey, (std::vector<Window*>{window.get(), main.get()}));
    }
    // Stopped before its delayed window opens: none ever does.
    auto player = std::make_shared<MoviePlayerController>(URL::URLWithString("http://127.0.0.1/clip.mp4"));
    player->play();
    // Stopping before the delay elapses means no window opens, even 3 seconds later.
    player->stop();
    RunLoop::main().runFor(3);
    EXPECT_EQ(player->window(), nullptr);
    EXPECT_EQ(Application::sharedApplication()->windows().size(), 1u);
    // Removed explicitly because the callback captures local variables by reference.
    NotificationCenter::defaultCenter().removeObserver(owner.get());
}

}  // namespace
}  // namespace platform
