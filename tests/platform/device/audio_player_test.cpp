/*
 * Checks AudioPlayer on WAVE files. It reads the duration, the channel count and a format
 * description, and it refuses data that is not audio as well as a non-file URL. Its playhead
 * follows the manual clock and stands still while paused. When the playhead passes the end, the
 * delegate is told once.
 */
#include "platform/device/audio_player.h"

#include <gtest/gtest.h>

#include "platform/foundation/clock.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/sandbox.h"
#include "tests/support/temp_home.h"
#include "tests/support/wav_fixture.h"

namespace {

using platform::AudioPlayer;

class FinishRecorder : public platform::AudioPlayerDelegate {
public:
    int finished = 0;
    // The bool adds 1 only for a successful finish.
    void audioPlayerDidFinishPlayingSuccessfully(AudioPlayer&, bool successfully) override { finished += successfully; }
};

class AudioPlayerTest : public platform::testing::TempHomeTest {
protected:
    platform::URL writeFile(const std::string& name, const std::string& bytes) {
        std::string path = platform::joinPath(platform::Sandbox::temporaryDirectory(), name);
        EXPECT_TRUE(platform::writeFileAtomically(path, bytes));
        return platform::URL::fileURLWithPath(path);
    }

    // The playhead reads this clock, so time passes only through advance.
    platform::testing::ManualClock clock;
};

TEST_F(AudioPlayerTest, ReadsTheFormatAndLengthOfAWaveFile) {
    platform::Error error;
    auto player = AudioPlayer::initWithContentsOfURL(writeFile("two seconds.wav", testsupport::wavBytes(2.0)), &error);
    ASSERT_TRUE(player) << error.description();
    EXPECT_DOUBLE_EQ(player->duration(), 2.0);
    EXPECT_EQ(player->numberOfChannels(), 1);
    EXPECT_NE(player->fileInfo().format.find("WAV"), std::string::npos);
}

TEST_F(AudioPlayerTest, DataThatIsNotAudioMakesNoPlayer) {
    platform::Error error;
    EXPECT_FALSE(AudioPlayer::initWithContentsOfURL(writeFile("text.mp3", "<html>not audio</html>"), &error));
    EXPECT_EQ(error.domain, platform::kAudioFileErrorDomain);
    // An http URL gives no player either; only the outcome is checked here, not the error.
    EXPECT_FALSE(AudioPlayer::initWithContentsOfURL(*platform::URL::URLWithString("http://127.0.0.1/a.wav"), &error));
}

TEST_F(AudioPlayerTest, ThePlayheadRunsOnTheClockPausesAndFinishesOnTime) {
    auto player = AudioPlayer::initWithContentsOfURL(writeFile("a.wav", testsupport::wavBytes(2.0)));
    ASSERT_TRUE(player);
    auto recorder = std::make_shared<FinishRecorder>();
    player->setDelegate(recorder);
    player->setCurrentTime(0.5);
    ASSERT_TRUE(player->prepareToPlay());
    ASSERT_TRUE(player->play());
    clock.advance(0.25);
    // Started at 0.5, the playhead is at 0.75 after 0.25 s of clock.
    EXPECT_DOUBLE_EQ(player->currentTime(), 0.75);
    player->pause();
    clock.advance(10);
    // Ten paused seconds add nothing.
    EXPECT_DOUBLE_EQ(player->currentTime(), 0.75);
    EXPECT_EQ(recorder->finished, 0);
    player->setVolume(0.5f);
    EXPECT_FLOAT_EQ(player->volume(), 0.5f);

    player->play();
    // From 0.75, 1.25 s of the 2 s remain: at 1.24 the end is not reached, and after 0.02 more it
    // is passed and the delegate hears once.
    clock.advance(1.24);
    EXPECT_EQ(recorder->finished, 0);
    clock.advance(0.02);
    EXPECT_EQ(recorder->finished, 1);
    EXPECT_FALSE(player->isPlaying());
}

}  // namespace
