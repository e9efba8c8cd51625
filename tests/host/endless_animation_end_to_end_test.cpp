// An animation that never ends (a flex ad's repeat count of 1e30) does not hold the
// printed screens: the host prints when no work is due, not when every animation is over.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>

#include "tests/host/example_bundle_copy.h"
#include "tests/host/host_run.h"

namespace {

TEST(HostEndlessAnimation, AFiveStepScriptOverANeverEndingFlexAnimationFinishesInSeconds) {
    ScratchFolder scratch;
    const std::string bundle = scratch.file("bundle");
    ASSERT_NE(copyExampleBundle(bundle), 0);
    ASSERT_TRUE(replaceInBundleFile(bundle + "/feeds/admob/flex/ad_source.php", R"("tv":1,"d":0.5})",
                                    R"("tv":1,"d":0.5,"rc":1e30})"));

    setenv("VARNEX_ADMOB_AD_SERVER_URL", "http://127.0.0.1:28470/admob/flex", 1);
    auto start = std::chrono::steady_clock::now();
    HostRun run = runHost({"--bundle", bundle, "--home", scratch.file("home"), "--ad-type", "admob", "--script", "-"},
                          "screen\nscreen\nscreen\nscreen\nscreen\n");
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    unsetenv("VARNEX_ADMOB_AD_SERVER_URL");

    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(screenAfter(run.out, "screen", 5).find("text=\"Varnex Daily, now in colour\""), std::string::npos) << run.out;
    // Each printed screen used to wait out the 30-second settle limit.
    EXPECT_LT(seconds, 25) << "the animation held the printed screens";
}

}  // namespace
