/*
 * Tests MMAudioPlayer on WAV files of 8000 Hz 16-bit mono built by testsupport::wavBytes, where
 * one second is 16,000 bytes. The fixture's clock is advanced to play queued audio, and settle()
 * runs the run loop so state changes reach RunningStateRecorder, which records isRunning() at each
 * change. The static helpers bufferSizesFor and fileTypeHintForExtension are checked on their own
 * with table cases, and failed opens are checked through the log.
 */
#include "src/ads/medialets/ads/mm_audio_player.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/foundation/file_system.h"
#include "platform/foundation/sandbox.h"
#include "tests/src/ads/medialets/analytics/medialets_test.h"
#include "tests/support/wav_fixture.h"

namespace {

using platform::fourCharCode;

// Records isRunning() at every state-change callback, so a test can assert the exact sequence,
// e.g. {true, false} for one play to the end.
class RunningStateRecorder : public MMAudioQueueObjectDelegate {
public:
    std::vector<bool> seen;
    void audioQueueStateChangeCallback(MMAudioQueueObject& player) override { seen.push_back(player.isRunning()); }
};

class MMAudioPlayerTest : public MedialetsTest {
protected:
    MMAudioPlayerTest() { setLogLevel("DEBUG"); }

    // Files go to the sandbox's temporary folder; reusing a name overwrites the earlier file, and
    // a failed write is recorded but a URL is still returned.
    platform::URL writeFile(const std::string& name, const std::string& bytes) {
        std::string path = platform::joinPath(platform::Sandbox::temporaryDirectory(), name);
        EXPECT_TRUE(platform::writeFileAtomically(path, bytes));
        return platform::URL::fileURLWithPath(path);
    }

    // A player of `seconds` of 8000 Hz 16-bit mono (16,000 bytes a second), its delegate recording.
    std::shared_ptr<MMAudioPlayer> playerFor(double seconds, std::int16_t amplitude = 0) {
        auto player = MMAudioPlayer::initWithURL(writeFile("sound.wav", testsupport::wavBytes(seconds, 8000, amplitude)));
        // A null player is recorded as a failure and still returned, so callers assert on it
        // before use.
        EXPECT_TRUE(player);
        if (player) player->setNotificationDelegate(recorder);
        return player;
    }

    // Runs the current run loop for zero time to deliver callbacks already due, so state checks
    // follow settle() rather than clock.advance alone.
    void settle() { platform::RunLoop::current().runFor(0); }

    // One recorder serves every player a test makes, so tests that make several clear seen between
    // them.
    std::shared_ptr<RunningStateRecorder> recorder = std::make_shared<RunningStateRecorder>();
};

// Only rate, frames per packet and bytes per packet are set; other fields keep their defaults.
platform::AudioStreamDescription formatOf(double rate, std::uint32_t framesPerPacket, std::uint32_t bytesPerPacket) {
    platform::AudioStreamDescription format;
    format.sampleRate = rate;
    format.framesPerPacket = framesPerPacket;
    format.bytesPerPacket = bytesPerPacket;
    return format;
}

TEST(MMAudioPlayerSizing, BuffersHoldHalfASecondWithin16And64KiB) {
    struct Case {
        const char* name;
        platform::AudioStreamDescription format;
        std::uint32_t maxPacketSize;
        std::uint32_t bufferByteSize;
        std::uint32_t numPacketsToRead;
    } cases[] = {
        {"mono 16-bit at 22,050 Hz fits as it is", formatOf(22050, 1, 2), 2, 22050, 11025},
        {"mono 16-bit at 8,000 Hz is raised to 16 KiB", formatOf(8000, 1, 2), 2, 16384, 8192},
        {"stereo 16-bit at 44,100 Hz is cut to 64 KiB", formatOf(44100, 1, 4), 4, 65536, 16384},
        {"1,152 frames a packet, truncated", formatOf(44100, 1152, 0), 1441, 27581, 19},
        {"variable frames: the packet bound, at least 64 KiB", formatOf(44100, 0, 0), 1000, 65536, 65},
        {"variable frames with a packet above 64 KiB keeps it", formatOf(44100, 0, 0), 100000, 100000, 1},
    };
    for (const auto& c : cases) {
        auto sizes = MMAudioPlayer::bufferSizesFor(c.format, c.maxPacketSize, 0.5);
        ASSERT_TRUE(sizes) << c.name;
        EXPECT_EQ(sizes->bufferByteSize, c.bufferByteSize) << c.name;
        EXPECT_EQ(sizes->numPacketsToRead, c.numPacketsToRead) << c.name;
    }
    // A zero packet-size bound yields no sizes at all.
    EXPECT_FALSE(MMAudioPlayer::bufferSizesFor(formatOf(44100, 1, 2), 0, 0.5));
}

TEST(MMAudioPlayerSizing, FileTypeHintsFollowTheExtension) {
    struct Case {
        const char* extension;
        std::uint32_t hint;
    } cases[] = {
        {"wav", fourCharCode("caff")},  {"MP3", fourCharCode("MPG3")}, {"m4a", fourCharCode("m4af")},
        {"mp4", fourCharCode("mp4f")},  {"aiff", fourCharCode("AIFF")}, {"3gp", fourCharCode("3gpp")},
        {"amr", fourCharCode("amrf")},  {"ogg", fourCharCode("caff")}, {"", fourCharCode("caff")},
    };
    // Matching ignores case (MP3), and wav, ogg and the empty extension all map to "caff".
    for (const auto& c : cases) EXPECT_EQ(MMAudioPlayer::fileTypeHintForExtension(c.extension), c.hint) << c.extension;
}

TEST_F(MMAudioPlayerTest, AFileShorterThanOneBufferPlaysFromTheFirstFillAndStopsAfterIt) {
    auto player = playerFor(0.2);  // 3,200 bytes in a 16 KiB buffer
    ASSERT_TRUE(player);
    EXPECT_EQ(player->gain(), 1.0f);
    EXPECT_EQ(player->queueObject()->volume(), 1.0f);
    player->play();
    // 8,000 bytes for half a second is raised to the 16,384 floor.
    EXPECT_EQ(player->bufferByteSize(), 16384u);
    ASSERT_TRUE(player->buffers()[0]);
    // The whole 0.2 s file, 3,200 bytes, fits in the first buffer.
    EXPECT_EQ(player->buffers()[0]->audioDataByteSize, 3200u);
    EXPECT_TRUE(player->buffers()[1]) << "the second fill finds the end of the file";
    EXPECT_FALSE(player->buffers()[2]) << "the third is never made";
    EXPECT_TRUE(player->donePlayingFile());
    // Only the first fill had data, so one buffer is enqueued.
    EXPECT_EQ(player->queueObject()->enqueuedBufferCount(), 1u);
    EXPECT_FALSE(player->hasPacketDescriptions());
    settle();
    EXPECT_TRUE(player->isRunning());
    EXPECT_EQ(recorder->seen, std::vector<bool>{true});
    // At 0.19 s of 0.2 s it still runs; at 0.21 s it is past the end and the stop is recorded.
    clock.advance(0.19);
    EXPECT_TRUE(player->isRunning()) << "the queued audio still plays";
    clock.advance(0.02);
    settle();
    EXPECT_FALSE(player->isRunning());
    EXPECT_EQ(recorder->seen, (std::vector<bool>{true, false}));
}

TEST_F(MMAudioPlayerTest, TheEndOfTheFileStopsThePlayerAfterTheLastBuffer) {
    auto player = playerFor(3.0);  // 48,000 bytes: two full 16 KiB buffers and 15,232 bytes
    ASSERT_TRUE(player);
    player->play();
    // Priming reads the whole file: 48,000 bytes at 2 bytes a packet ends at packet 24,000.
    EXPECT_EQ(player->startingPacketNumber(), 24000);
    clock.advance(2.99);
    settle();
    EXPECT_TRUE(player->isRunning());
    EXPECT_TRUE(player->donePlayingFile());
    clock.advance(0.02);
    settle();
    EXPECT_FALSE(player->isRunning());
    EXPECT_EQ(recorder->seen, (std::vector<bool>{true, false}));
    EXPECT_FALSE(player->audioFileID()) << "the file is closed";
}

TEST_F(MMAudioPlayerTest, StoppingAtOnceAgainstStoppingAfterTheQueuedAudio) {
    struct Case {
        bool immediately;
        bool runningJustAfter;
    } cases[] = {{true, false}, {false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.immediately ? "at once" : "after the queued audio");
        recorder->seen.clear();
        auto player = playerFor(5.0);
        ASSERT_TRUE(player);
        player->play();
        clock.advance(0.5);
        // Buffers of 16,384 bytes last 1.024 s; three hold 3.072 s, so after 0.5 s about 2.572 s
        // remain: still running at 3.0 s unless stopped at once, stopped by 3.1 s either way.
        player->setAudioPlayerShouldStopImmediately(c.immediately);
        player->stop();
        settle();
        EXPECT_EQ(player->isRunning(), c.runningJustAfter);
        // Three buffers of 1.024 s were queued; the one playing and the two behind it still play.
        clock.advance(2.5);
        settle();
        EXPECT_EQ(player->isRunning(), c.runningJustAfter);
        clock.advance(0.1);
        settle();
        EXPECT_FALSE(player->isRunning());
        // Either way exactly one stop is reported.
        EXPECT_EQ(recorder->seen, (std::vector<bool>{true, false}));
    }
}

TEST_F(MMAudioPlayerTest, WithStopImmediatelySetTheEndOfTheFileNoLongerStops) {
    auto player = playerFor(0.2);
    ASSERT_TRUE(player);
    player->setAudioPlayerShouldStopImmediately(true);
    player->play();
    clock.advance(1);
    settle();
    EXPECT_TRUE(player->donePlayingFile());
    // With stop-immediately set, reaching the end does not stop the player; its owner must call
    // stop.
    EXPECT_TRUE(player->isRunning()) << "left to its owner";
}

TEST_F(MMAudioPlayerTest, PauseAndResumeHoldThePlace) {
    auto player = playerFor(0.2);
    ASSERT_TRUE(player);
    player->play();
    clock.advance(0.1);
    player->pause();
    // Ten paused seconds consume none of the audio, and a paused queue still counts as running.
    clock.advance(10);
    settle();
    EXPECT_TRUE(player->isRunning());
    player->resume();
    // 0.1 + 0.09 = 0.19 s played, so still running; 0.02 more passes 0.2 s.
    clock.advance(0.09);
    settle();
    EXPECT_TRUE(player->isRunning());
    clock.advance(0.02);
    settle();
    EXPECT_FALSE(player->isRunning());
}

TEST_F(MMAudioPlayerTest, TheMeterReadsTheFirstChannelOfThePlayingAudio) {
    auto player = playerFor(0.5, 8192);  // a quarter of full scale
    ASSERT_TRUE(player);
    // One level entry per channel; the file is mono.
    ASSERT_EQ(player->audioLevels().size(), 1u);
    player->play();
    float average = 0, peak = 0;
    player->getAudioLevelsPeakLevels(&average, &peak);
    // 8,192 is a quarter of full scale, so average and peak both read 20·log10(0.25) ≈ -12.04 dB.
    EXPECT_NEAR(average, 20 * std::log10(0.25), 0.01);
    EXPECT_NEAR(peak, 20 * std::log10(0.25), 0.01);
}

TEST_F(MMAudioPlayerTest, AFileThePlatformCannotReadMakesNoPlayerAfterTheLogLine) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* hint;
    } cases[] = {
        {"sound.ogg", "OggS not really", "caff"},
        {"sound.wav", "<html>an error page</html>", "caff"},
        {"sound.mp3", "ID3 not really", "MPG3"},
    };
    for (const auto& c : cases) {
        log.clear();
        platform::URL url = writeFile(c.name, c.bytes);
        EXPECT_FALSE(MMAudioPlayer::initWithURL(url)) << c.name;
        EXPECT_TRUE(log.contains("AudioFileOpenURL returned ")) << c.name;
        // The hint follows the extension, not the contents: the .wav file holding HTML still logs
        // caff.
        EXPECT_TRUE(log.contains(" when opening " + url.absoluteString() + " with type: " + c.hint)) << c.name;
    }
    log.clear();
    EXPECT_FALSE(MMAudioPlayer::initWithURL(platform::URL::fileURLWithPath("/nonexistent/a.wav")));
    // A missing file also logs its open status; the test pins that value.
    EXPECT_TRUE(log.contains("AudioFileOpenURL returned -43 when opening"));
}

TEST_F(MMAudioPlayerTest, AFileWithoutAPacketSizeBoundMakesNoPlayer) {
    // The AudioFile passed as the second argument has variable frames and a zero packet-size
    // bound; the URL only names the file in the log line.
    auto file = std::make_shared<platform::AudioFile>(formatOf(44100, 0, 0), 0, std::string());
    auto url = platform::URL::fileURLWithPath("/sounds/odd.m4a");
    EXPECT_FALSE(MMAudioPlayer::initWithURL(url, file));
    EXPECT_TRUE(log.contains("no packet size bound in " + url.absoluteString()));
}

}  // namespace
