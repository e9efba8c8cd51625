/*
 * These tests drive the sound player that the bridge hands file paths to. soundPlayer() returns a
 * callable that takes an optional path, and sharedInstance()->audioPlayer() exposes whichever
 * player is sounding now. A new path stops the current player at once and replaces it. No path, or
 * a file that is not audio, stops playback, keeps no player and leaves the audio session inactive.
 * The fixture writes its files into the sandbox's temporary directory, and settle() gives the run
 * loop a zero-length turn so that queued stop and end handling can run.
 */
#include "src/ads/medialets/ads/mm_js_bridge_sound.h"

#include <gtest/gtest.h>

#include "platform/device/audio_session.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/sandbox.h"
#include "tests/src/ads/medialets/analytics/medialets_test.h"
#include "tests/support/wav_fixture.h"

namespace {

class MMJSBridgeSoundTest : public MedialetsTest {
protected:
    // This writes the bytes atomically under the temporary directory and returns the full path. A
    // failed write is reported but does not end the test.
    std::string writeFile(const std::string& name, const std::string& bytes) {
        std::string path = platform::joinPath(platform::Sandbox::temporaryDirectory(), name);
        EXPECT_TRUE(platform::writeFileAtomically(path, bytes));
        return path;
    }
    static std::shared_ptr<MMJSBridgeSound> sound() { return MMJSBridgeSound::sharedInstance(); }
    void settle() { platform::RunLoop::current().runFor(0); }
};

TEST_F(MMJSBridgeSoundTest, ASoundPlaysAsMediaAndANewOneStopsItAtOnce) {
    auto& session = platform::AudioSession::shared();
    std::string ding = writeFile("ding.wav", testsupport::wavBytes(1.0));
    std::string dong = writeFile("dong.wav", testsupport::wavBytes(2.0));

    MMJSBridgeSound::soundPlayer()(ding);
    auto first = sound()->audioPlayer();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->audioFileURL().path(), ding);
    EXPECT_TRUE(first->isRunning());
    EXPECT_EQ(session.category(), platform::AudioSessionCategory::MediaPlayback);
    EXPECT_TRUE(session.isActive());

    clock.advance(0.5);
    MMJSBridgeSound::soundPlayer()(dong);
    EXPECT_FALSE(first->isRunning()) << "cut at once, not after its queued audio";
    auto second = sound()->audioPlayer();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_TRUE(second->isRunning());
    EXPECT_TRUE(session.isActive());
    settle();
    EXPECT_EQ(sound()->audioPlayer(), second) << "the first one's stop does not drop the second";

    // dong started at 0.5 and is 2.0 long. Another 2.1 puts the clock past its end, so the settle
    // lets the end be handled and the player be dropped.
    clock.advance(2.1);
    settle();
    EXPECT_FALSE(sound()->audioPlayer()) << "a sound that has ended is dropped";
}

TEST_F(MMJSBridgeSoundTest, NoFileOrAFileThatIsNoSoundStopsAndPlaysNothing) {
    auto& session = platform::AudioSession::shared();
    MMJSBridgeSound::soundPlayer()(writeFile("ding.wav", testsupport::wavBytes(1.0)));
    auto playing = sound()->audioPlayer();
    ASSERT_TRUE(playing);

    MMJSBridgeSound::soundPlayer()(std::nullopt);
    EXPECT_FALSE(playing->isRunning());
    EXPECT_FALSE(sound()->audioPlayer());
    EXPECT_FALSE(session.isActive());

    // The HTML bytes carry a .wav name but cannot be loaded as audio, so nothing plays and the
    // session stays off.
    MMJSBridgeSound::soundPlayer()(writeFile("page.wav", "<html>not a sound</html>"));
    EXPECT_FALSE(sound()->audioPlayer());
    EXPECT_FALSE(session.isActive());
}

}  // namespace
