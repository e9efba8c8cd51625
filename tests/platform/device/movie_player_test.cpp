#include "platform/device/movie_player_controller.h"

#include <gtest/gtest.h>

#include "platform/foundation/clock.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/describe.h"
#include "tests/support/temp_home.h"

namespace platform {
namespace {

// Every notification a player posts, as "name reason" lines.
class PlayerLog {
public:
    explicit PlayerLog(const std::shared_ptr<MoviePlayerController>& player) {
        NotificationCenter::defaultCenter().addObserver(owner_, "", player.get(), [this](const Notification& n) {
            if (n.name == kMoviePlayerPlaybackDidFinishNotification)
                lines.push_back("finish " + std::to_string(n.userInfo[kMoviePlayerPlaybackDidFinishReasonUserInfoKey].intValue()));
            else
                lines.push_back("state");
        });
    }
    ~PlayerLog() { NotificationCenter::defaultCenter().removeObserver(owner_.get()); }
    std::vector<std::string> lines;

private:
    std::shared_ptr<int> owner_ = std::make_shared<int>(0);
};

class MoviePlayerTest : public testing::TempHomeTest {
protected:
    void TearDown() override { ::unsetenv("VARNEX_MOVIE_PLAYBACK_SECONDS"); }
};

TEST_F(MoviePlayerTest, PlaysUntilTheDriverFinishesItWithAReason) {
    auto player = std::make_shared<MoviePlayerController>(URL::URLWithString("http://127.0.0.1/clip.mp4"));
    PlayerLog log(player);
    EXPECT_FALSE(player->finishPlayback());  // nothing playing yet
    player->play();
    EXPECT_EQ(player->playbackState(), MoviePlaybackState::Playing);
    EXPECT_EQ(MoviePlayerController::playingPlayers(), (std::vector<std::shared_ptr<MoviePlayerController>>{player}));
    EXPECT_NE(describeView(player->view()).find("MoviePlayerView (0, 0, 320, 480) url=\"http://127.0.0.1/clip.mp4\" state=playing"),
              std::string::npos);
    player->pause();
    EXPECT_EQ(player->playbackState(), MoviePlaybackState::Paused);
    EXPECT_TRUE(player->finishPlayback(MovieFinishReason::UserExited));
    EXPECT_EQ(player->playbackState(), MoviePlaybackState::Stopped);
    EXPECT_TRUE(MoviePlayerController::playingPlayers().empty());

    player->play();
    player->stop();  // a stop is no finish
    EXPECT_EQ(log.lines, (std::vector<std::string>{"state", "state", "state", "finish 2", "state", "state"}));
}

TEST_F(MoviePlayerTest, TheLengthSettingEndsEveryMovieOnTheClock) {
    testing::ManualClock clock;
    ::setenv("VARNEX_MOVIE_PLAYBACK_SECONDS", "30", 1);
    auto player = std::make_shared<MoviePlayerController>(URL::fileURLWithPath("/bundle/splashBasic.m4v"));
    PlayerLog log(player);
    player->play();
    RunLoop::main().runFor(20);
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
    player->play();
    EXPECT_EQ(player->playbackState(), MoviePlaybackState::Playing);
    RunLoop::main().runUntil([&] { return player->playbackState() == MoviePlaybackState::Stopped; }, 0);
    EXPECT_EQ(player->playbackState(), MoviePlaybackState::Stopped);
    EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), "finish 0"), 2);
}

TEST_F(MoviePlayerTest, APlayerGoneBeforeItsEndIsNeverHeardFrom) {
    testing::ManualClock clock;
    ::setenv("VARNEX_MOVIE_PLAYBACK_SECONDS", "5", 1);
    {
        auto player = std::make_shared<MoviePlayerController>(URL::URLWithString("http://127.0.0.1/a.mp3"));
        player->play();
    }
    RunLoop::main().runFor(10);
    EXPECT_TRUE(MoviePlayerController::playingPlayers().empty());
}

}  // namespace
}  // namespace platform
