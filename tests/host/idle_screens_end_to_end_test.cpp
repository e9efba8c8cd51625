// Every screen of the example, shown and left alone while the app's clock runs: a screen
// with nothing to do leaves the main thread idle. One host walks them all, each screen
// measured over its own `wait` by the main thread's processor time, which a busier machine
// spends no faster, so the bound races nothing: a screen that keeps the thread busy (one
// screen update asking for the next, a timer that never rests) spends about the whole
// stretch, an idle one a few hundredths of it.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/host/example_bundle_copy.h"
#include "tests/host/host_run.h"

namespace {

constexpr double kStretchSeconds = 1;
// What a screen may spend of its stretch: room for printing it and for a sanitized build
// on a loaded machine, far below what a busy screen spends.
constexpr double kIdleShare = 0.25;

TEST(HostIdleScreens, EveryScreenOfTheExampleLeavesTheMainThreadIdle) {
    ScratchFolder scratch;
    const std::string bundle = scratch.file("bundle");
    ASSERT_NE(copyExampleBundle(bundle), 0);
    BackgroundHost host({"--bundle", bundle, "--home", scratch.file("home"), "--location", "52.5163,13.3777", "--script", "-"});
    ASSERT_TRUE(host.waitForOutput("== launch ==\n")) << host.finish().err;

    struct Screen {
        const char* name;
        std::vector<std::string> reach;  // the script lines that show it, from the screen before
    };
    const Screen screens[] = {
        {"a feed tab", {}},
        {"a story", {"tap 0"}},
        {"the story's action sheet", {"press [action]"}},
        {"the message to the microblog", {"press Share on Twitter"}},
        {"the social network's dialog", {"press Cancel", "press [action]", "press Share on Facebook"}},
        {"the e-mail form", {"press close", "press Cancel", "press [action]", "press Send in Email"}},
        {"the browser", {"press Cancel", "link Subscribe to the daily edition"}},
        {"another feed tab", {"back", "back", "tab World News"}},
        {"the photo grid", {"tab Photos"}},
        {"a photo", {"tap 1"}},
        {"the More list", {"back", "tab More"}},
        {"the geo tab", {"tab Nearby"}},
        {"the map", {"tap 0"}},
        {"the tip form", {"tab Send a Tip"}},
        {"the contact form", {"tab Contact"}},
        {"the message sent", {"type Flooding on the ring road", "press Submit"}},
        {"the third feed tab", {"press OK", "tab Tech Blog"}},
        {"the ad's landing page", {"tap ad"}},
        {"the ad closed, its strip left", {"press Close"}},
    };
    std::map<std::string, int> printed;  // how often each heading was printed so far
    auto run = [&](const std::string& line) {
        host.send(line + "\n");
        return host.waitForOutput("== " + line + " ==\n", ++printed[line]);
    };
    const std::string wait = "wait " + std::to_string(int(kStretchSeconds));
    for (const auto& screen : screens) {
        SCOPED_TRACE(screen.name);
        for (const auto& line : screen.reach) ASSERT_TRUE(run(line)) << line << "\n" << host.finish().err;
        double before = host.mainThreadProcessorSeconds();
        ASSERT_TRUE(run(wait)) << host.finish().err;
        double spent = host.mainThreadProcessorSeconds() - before;
        ASSERT_GE(before, 0) << "the host's main thread cannot be measured";
        std::printf("%-30s %.2f s of the main thread in %g s\n", screen.name, spent, kStretchSeconds);
        EXPECT_LT(spent, kIdleShare * kStretchSeconds);
    }
    HostRun finished = host.finish();
    EXPECT_EQ(finished.status, 0) << finished.err;
    // Each screen was the one meant: the walk did not stop short.
    EXPECT_TRUE(has(screenAfter(finished.out, "press Send in Email"), "MailComposeView")) << finished.out;
    EXPECT_TRUE(has(screenAfter(finished.out, "link Subscribe to the daily edition"), "\"Safari\"")) << finished.out;
    EXPECT_TRUE(has(screenAfter(finished.out, "tap 0", 2), "MapView (")) << finished.out;
    EXPECT_TRUE(has(screenAfter(finished.out, "press Submit"), "message was successfully sent")) << finished.out;
    EXPECT_TRUE(has(screenAfter(finished.out, "tab Tech Blog"), "\"Tech Blog\"*")) << finished.out;
    EXPECT_TRUE(has(screenAfter(finished.out, "tap ad"), "/subscribe.html\" title=\"Subscribe\"")) << finished.out;
    EXPECT_TRUE(has(screenAfter(finished.out, "press Close"), "CustomAdView (0, 0, 320, 50)")) << finished.out;
}

}  // namespace
