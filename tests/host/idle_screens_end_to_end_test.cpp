// Every screen of the example, shown and left alone while the app's clock runs: a screen
// with nothing to do leaves the main thread idle. Two hosts walk the screens side by side,
// each screen measured over its own `wait` by its host's main thread's processor time, which
// a busier machine spends no faster, so the bound races nothing: a screen that keeps the
// thread busy (one screen update asking for the next, a timer that never rests) spends about
// the whole stretch, an idle one a few hundredths of it. Each host's walk goes on from the
// screens before, so what one of them leaves running is measured with the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/host/example_bundle_copy.h"
#include "tests/host/host_run.h"

namespace {

constexpr double kStretchSeconds = 1;
// What a screen may spend of its stretch: room for printing it and for a sanitized build
// on a loaded machine, far below what a busy screen spends.
constexpr double kIdleShare = 0.25;

struct Screen {
    const char* name;
    std::vector<std::string> reach;  // the script lines that show it, from the screen before
};

// A host on a copy of the example of its own (a host serves the example's feeds on its
// copy's port), walking its screens a script line at a time.
class Walk {
public:
    Walk(const ScratchFolder& scratch, const std::string& name) {
        const std::string bundle = scratch.file(name + "-bundle");
        copied_ = copyExampleBundle(bundle) != 0;
        host_ = std::make_unique<BackgroundHost>(std::vector<std::string>{
            "--bundle", bundle, "--home", scratch.file(name + "-home"), "--location", "52.5163,13.3777", "--script", "-"});
    }
    bool launched() { return copied_ && host_->waitForOutput("== launch ==\n"); }
    void send(const std::string& line) {
        host_->send(line + "\n");
        ++sent_[line];
    }
    // Waits for the screen of the last `line` sent.
    bool shown(const std::string& line) { return host_->waitForOutput("== " + line + " ==\n", sent_[line]); }
    bool run(const std::string& line) {
        send(line);
        return shown(line);
    }
    BackgroundHost& host() { return *host_; }

private:
    bool copied_ = false;
    std::unique_ptr<BackgroundHost> host_;
    std::map<std::string, int> sent_;  // how often each line was sent so far
};

TEST(HostIdleScreens, EveryScreenOfTheExampleLeavesTheMainThreadIdle) {
    ScratchFolder scratch;
    // Two walks from the launch, of about the same length.
    const std::vector<Screen> walks[2] = {
        {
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
        },
        {
            {"the More list", {"tab More"}},
            {"the geo tab", {"tab Nearby"}},
            {"the map", {"tap 0"}},
            {"the tip form", {"tab Send a Tip"}},
            {"the contact form", {"tab Contact"}},
            {"the message sent", {"type Flooding on the ring road", "press Submit"}},
            {"the third feed tab", {"press OK", "tab Tech Blog"}},
            {"the ad's landing page", {"tap ad"}},
            {"the ad closed, its strip left", {"press Close"}},
        },
    };
    Walk hosts[2] = {Walk(scratch, "first"), Walk(scratch, "second")};
    for (auto& walk : hosts) ASSERT_TRUE(walk.launched()) << walk.host().finish().err;

    const std::string wait = "wait " + std::to_string(int(kStretchSeconds));
    for (std::size_t step = 0; step < std::max(walks[0].size(), walks[1].size()); ++step) {
        // Each walk's screen of this step is reached, then both rest at once.
        double before[2] = {-1, -1};
        for (int w = 0; w < 2; ++w) {
            if (step >= walks[w].size()) continue;
            SCOPED_TRACE(walks[w][step].name);
            for (const auto& line : walks[w][step].reach)
                ASSERT_TRUE(hosts[w].run(line)) << line << "\n" << hosts[w].host().finish().err;
            before[w] = hosts[w].host().mainThreadProcessorSeconds();
            ASSERT_GE(before[w], 0) << "the host's main thread cannot be measured";
        }
        for (int w = 0; w < 2; ++w)
            if (before[w] >= 0) hosts[w].send(wait);
        for (int w = 0; w < 2; ++w) {
            if (before[w] < 0) continue;
            SCOPED_TRACE(walks[w][step].name);
            ASSERT_TRUE(hosts[w].shown(wait)) << hosts[w].host().finish().err;
            double spent = hosts[w].host().mainThreadProcessorSeconds() - before[w];
            std::printf("%-30s %.2f s of the main thread in %g s\n", walks[w][step].name, spent, kStretchSeconds);
            EXPECT_LT(spent, kIdleShare * kStretchSeconds);
        }
    }
    HostRun first = hosts[0].host().finish(), second = hosts[1].host().finish();
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(second.status, 0) << second.err;
    // Each screen was the one meant: the walks did not stop short.
    EXPECT_TRUE(has(screenAfter(first.out, "press Send in Email"), "MailComposeView")) << first.out;
    EXPECT_TRUE(has(screenAfter(first.out, "link Subscribe to the daily edition"), "\"Safari\"")) << first.out;
    EXPECT_TRUE(has(screenAfter(first.out, "tap 1"), "offset={330, 0}")) << first.out;  // the second photo
    EXPECT_TRUE(has(screenAfter(second.out, "tap 0"), "MapView (")) << second.out;
    EXPECT_TRUE(has(screenAfter(second.out, "press Submit"), "message was successfully sent")) << second.out;
    EXPECT_TRUE(has(screenAfter(second.out, "tab Tech Blog"), "\"Tech Blog\"*")) << second.out;
    EXPECT_TRUE(has(screenAfter(second.out, "tap ad"), "/subscribe.html\" title=\"Subscribe\"")) << second.out;
    EXPECT_TRUE(has(screenAfter(second.out, "press Close"), "CustomAdView (0, 0, 320, 50)")) << second.out;
}

}  // namespace
