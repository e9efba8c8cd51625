// The `varnex` program on the example bundle run with the Millennial ad network: its
// banner, served by the example feed server, in the strip at the bottom of the feed list,
// and the landing page its link opens in an overlay.
#include <gtest/gtest.h>

#include "tests/host/host_run.h"

namespace {

TEST(HostMillennial, TheBannerShowsInTheStripUnderTheFeedList) {
    ScratchFolder home;
    HostRun run = runHost({"--home", home.path(), "--ad-type", "millennial"});
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    std::string list = screenAfter(run.out, "launch");
    EXPECT_TRUE(has(list, "TableView (0, 0, 320, 318)")) << list;
    EXPECT_TRUE(has(list, "      View (0, 318, 320, 49)\n          MMBannerAdView (0, 0, 320, 50)\n"
                          "            WebView (0, 0, 320, 50) text=\"Varnex Daily Weekend: three months free\""))
        << list;
    EXPECT_FALSE(has(list, "CustomAdView")) << list;
}

// Each pushed screen and each screen come back gets its own strip, whose request and page
// the step waits for: the screen printed after the step shows it, and `tap ad` reaches it.
TEST(HostMillennial, EveryStepsScreenIsPrintedWithItsStripIn) {
    ScratchFolder home;
    HostRun run = runHost({"--home", home.path(), "--ad-type", "millennial", "--script", "-"},
                          "tap 0\nback\ntab World News\ntap 0\nback\n");
    ASSERT_EQ(run.status, 0) << run.err;
    for (auto [step, occurrence] : {std::pair{"tap 0", 1}, {"back", 1}, {"tab World News", 1}, {"tap 0", 2}, {"back", 2}}) {
        std::string screen = screenAfter(run.out, step, occurrence);
        EXPECT_TRUE(has(screen, "MMBannerAdView (0, 0, 320, 50)")) << step << " " << occurrence << "\n" << screen;
    }
}

TEST(HostMillennial, TheBannersLinkOpensTheLandingPageInAnOverlay) {
    ScratchFolder home;
    HostRun run = runHost({"--home", home.path(), "--ad-type", "millennial", "--script", "-"},
                          "link Varnex Daily Weekend: three months free\n");
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    std::string overlay = screenAfter(run.out, "link Varnex Daily Weekend: three months free");
    EXPECT_TRUE(has(overlay, "  MMFullscreenOverlayView (0, 20, 320, 460)\n"
                             "    WebView (0, 44, 320, 416) url=\"http://127.0.0.1:28470/millennial_landing.html\""))
        << overlay;
    EXPECT_TRUE(has(overlay, "Three months of the weekend edition, free.")) << overlay;
    EXPECT_TRUE(has(overlay, "Toolbar (0, 0, 320, 44) items=[\"Varnex Daily Weekend\", \"[stop]\"]")) << overlay;
}

}  // namespace
