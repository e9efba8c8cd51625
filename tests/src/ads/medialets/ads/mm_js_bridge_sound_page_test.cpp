// "playsound" from an ad's page reaches the sound player through the page bridge.
#include <gtest/gtest.h>

#include "platform/foundation/file_system.h"
#include "src/ads/medialets/ads/mm_js_bridge_sound.h"
#include "tests/src/ads/medialets/ads/mm_html_ad_test.h"
#include "tests/support/wav_fixture.h"

namespace {

// The fixture adds nothing of its own: the ad, its web view and the page helpers come from
// MMHTMLAdTest.
class MMJSBridgeSoundPageTest : public MMHTMLAdTest {};

TEST_F(MMJSBridgeSoundPageTest, APagePlaysAWaveFileOfItsAdAndASecondCallStopsTheFirst) {
    auto controller = showHTMLAd();
    ASSERT_TRUE(controller);
    const std::string folder = *controller->getPath();
    // The wave files go into the ad's own folder, so the page's bare names 'ding.wav' and
    // 'dong.wav' resolve there.
    ASSERT_TRUE(platform::writeFileAtomically(folder + "/ding.wav", testsupport::wavBytes(1.0)));
    ASSERT_TRUE(platform::writeFileAtomically(folder + "/dong.wav", testsupport::wavBytes(1.0)));
    auto sound = MMJSBridgeSound::sharedInstance();

    pageRuns(*controller->webView(), "Device.playsound('ding.wav')");
    // The player may appear only after the page's call returns, so the run loop spins until the
    // shared instance holds one, with a limit of 5.
    platform::RunLoop::current().runUntil([&] { return bool(sound->audioPlayer()); }, 5);
    auto first = sound->audioPlayer();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->audioFileURL().path(), folder + "/ding.wav");
    EXPECT_TRUE(first->isRunning());

    pageRuns(*controller->webView(), "Device.playsound('dong.wav')");
    // This waits for a different player, not just any player, because the first one would already
    // satisfy a non-null check.
    platform::RunLoop::current().runUntil([&] { return sound->audioPlayer() != first; }, 5);
    // The test still holds the first player, so it can check that player was stopped after the
    // shared instance let it go.
    EXPECT_FALSE(first->isRunning());
    ASSERT_TRUE(sound->audioPlayer());
    EXPECT_EQ(sound->audioPlayer()->audioFileURL().path(), folder + "/dong.wav");
}

}  // namespace
