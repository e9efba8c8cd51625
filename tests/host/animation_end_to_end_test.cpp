// Animations never hold a printed screen: the host prints when no work is due now on the
// clock, says which animations still run, and `wait` lets them run out. Measured on the
// clock each printed screen reports ("-- at T s"), not on the test's own watch.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <optional>

#include "tests/host/example_bundle_copy.h"
#include "tests/host/host_run.h"

namespace {

// The clock a printed screen reports, in seconds since launch.
double printedAt(const std::string& screen) {
    auto at = screen.find("\n-- at ");
    return at == std::string::npos ? -1 : std::strtod(screen.c_str() + at + 7, nullptr);
}

// The example flex ad's title.
constexpr const char* kFlexAdText = "text=\"Varnex Daily, now in colour\"";

struct SlowAd {
    const char* name;
    const char* adType;
    // An AdMob reply with a longer title animation (the flex ad's server), or none.
    std::optional<std::pair<const char*, const char*>> flexEdit;
    double animationSeconds;  // what each step used to wait for
    const char* onTheLastScreen;  // the ad's text, which the last screen shows (null: none checked)
};

TEST(HostAnimations, EachStepPrintsAtOnceWhileAnAdAnimates) {
    const SlowAd cases[] = {
        // The crossfade of a Millennial strip whose page gives no duration.
        {"millennial", "millennial", std::nullopt, 2.0, nullptr},
        {"a 20-second title animation", "admob", std::pair{R"("tv":1,"d":0.5})", R"("tv":1,"d":20})"}, 20, kFlexAdText},
        {"a title animation that never ends", "admob", std::pair{R"("tv":1,"d":0.5})", R"("tv":1,"d":0.5,"rc":1e30})"}, 1e30,
         kFlexAdText},
    };
    for (const SlowAd& ad : cases) {
        SCOPED_TRACE(ad.name);
        ScratchFolder scratch;
        const std::string bundle = scratch.file("bundle");
        ASSERT_NE(copyExampleBundle(bundle), 0);
        if (ad.flexEdit) {
            ASSERT_TRUE(replaceInBundleFile(bundle + "/feeds/admob/flex/ad_source.php", ad.flexEdit->first, ad.flexEdit->second));
            setenv("VARNEX_ADMOB_AD_SERVER_URL", "http://127.0.0.1:28470/admob/flex", 1);
        }
        HostRun run = runHost({"--bundle", bundle, "--home", scratch.file("home"), "--ad-type", ad.adType, "--script", "-"},
                              "tap 0\nback\ntap 2\nback\nscreen\n");
        unsetenv("VARNEX_ADMOB_AD_SERVER_URL");
        ASSERT_EQ(run.status, 0) << run.err;

        // The launch's strip starts the animation and the screen is printed while it runs;
        // no later step waits for it or for the next strip's either.
        double previous = printedAt(screenAfter(run.out, "launch"));
        EXPECT_NE(screenAfter(run.out, "launch").find(" running"), std::string::npos) << run.out;
        for (auto [step, occurrence] : {std::pair{"tap 0", 1}, {"back", 1}, {"tap 2", 1}, {"back", 2}, {"screen", 1}}) {
            double at = printedAt(screenAfter(run.out, step, occurrence));
            EXPECT_GE(at, previous) << step;
            EXPECT_LT(at - previous, std::min(ad.animationSeconds, 10.0) * 0.9) << step << "\n" << run.out;
            previous = at;
        }
        // Printing at once must not cost the ad: the last screen still shows its text.
        if (ad.onTheLastScreen) {
            EXPECT_NE(screenAfter(run.out, "screen").find(ad.onTheLastScreen), std::string::npos) << run.out;
        }
    }
}

// The trailer counts what runs at the moment of the screen, whichever step started it: a
// title animation that never ends is reported under every screen after the launch's.
// Runs `script` on a copy of the example whose AdMob flex ad has a title animation that
// repeats for good.
HostRun runWithEndlessTitleAnimation(const std::string& script) {
    ScratchFolder scratch;
    const std::string bundle = scratch.file("bundle");
    if (copyExampleBundle(bundle) == 0 ||
        !replaceInBundleFile(bundle + "/feeds/admob/flex/ad_source.php", R"("tv":1,"d":0.5})",
                             R"("tv":1,"d":0.5,"rc":1e30})"))
        return HostRun{-1, "", "the example could not be copied"};
    setenv("VARNEX_ADMOB_AD_SERVER_URL", "http://127.0.0.1:28470/admob/flex", 1);
    HostRun run = runHost({"--bundle", bundle, "--home", scratch.file("home"), "--ad-type", "admob", "--script", "-"},
                          script);
    unsetenv("VARNEX_ADMOB_AD_SERVER_URL");
    return run;
}

TEST(HostAnimations, TheTrailerCountsAnimationsStartedByEarlierSteps) {
    HostRun run = runWithEndlessTitleAnimation("screen\nscreen\n");
    ASSERT_EQ(run.status, 0) << run.err;
    for (auto [step, occurrence] : {std::pair{"launch", 1}, {"screen", 1}, {"screen", 2}, {"exit", 1}}) {
        std::string screen = screenAfter(run.out, step, occurrence);
        EXPECT_NE(screen.find(" running\n"), std::string::npos) << step << " " << occurrence << "\n" << screen;
    }
}

// The animations running under a printed screen ("; 3 animations running"), 0 for none.
int runningAnimations(const std::string& screen) {
    auto at = screen.find(" running\n");
    if (at == std::string::npos) return 0;
    auto start = screen.rfind("; ", at);
    return start == std::string::npos ? -1 : std::atoi(screen.c_str() + start + 2);
}

// A page's animations end when its view leaves the window: a title animation that repeats
// for good runs only on the banners on the screen, however often the reader comes and goes.
TEST(HostAnimations, AnimationsOfPagesThatAreGoneEnd) {
    std::string script;
    for (int i = 0; i < 6; ++i) script += "tap 0\nback\n";
    HostRun run = runWithEndlessTitleAnimation(script + "wait 5\n");
    ASSERT_EQ(run.status, 0) << run.err;
    const int first = runningAnimations(screenAfter(run.out, "back"));
    EXPECT_GT(first, 0) << screenAfter(run.out, "back");
    // A short one of the first return may still run then; none piles up.
    EXPECT_LE(runningAnimations(screenAfter(run.out, "back", 6)), first) << run.out;
    // Only the endless ones of the banner on screen are left.
    EXPECT_LE(runningAnimations(screenAfter(run.out, "wait 5")), first) << screenAfter(run.out, "wait 5");
}

// `wait` lets the clock run: the crossfade ends and the strip it brings is on screen.
TEST(HostAnimations, WaitLetsTheAnimationRunOut) {
    ScratchFolder home;
    HostRun run = runHost({"--home", home.path(), "--ad-type", "millennial", "--script", "-"}, "tap 0\nwait 2.5\n");
    ASSERT_EQ(run.status, 0) << run.err;
    std::string waited = screenAfter(run.out, "wait 2.5");
    EXPECT_GE(printedAt(waited) - printedAt(screenAfter(run.out, "tap 0")), 2.5) << run.out;
    EXPECT_EQ(waited.find(" running"), std::string::npos) << waited;
    EXPECT_NE(waited.find("MMBannerAdView (0, 0, 320, 50)"), std::string::npos) << waited;
}

}  // namespace
