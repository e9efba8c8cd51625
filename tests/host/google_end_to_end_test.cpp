// The `varnex` program on the example bundle run with the Google ad network ("dart"): the
// example server's ad script names its ad document, which shows in the strip under the
// feed list; its link opens the in-ad website view over the list, and Done brings the
// list back.
#include <gtest/gtest.h>

#include "tests/host/host_run.h"

namespace {

constexpr const char* kAdLink = "Varnex Daily Crosswords: a week of puzzles free";

TEST(HostGoogle, TheAdShowsInTheStripUnderTheFeedList) {
    ScratchFolder home;
    HostRun run = runHost({"--home", home.path(), "--ad-type", "dart"});
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    std::string list = screenAfter(run.out, "launch");
    EXPECT_TRUE(has(list, "TableView (0, 0, 320, 318)")) << list;
    EXPECT_TRUE(has(list, std::string("      View (0, 318, 320, 49)\n          GADAdView (0, 0, 320, 50)\n"
                                      "            WebView (0, 0, 320, 50) url=\"http://127.0.0.1:28470/google_ad.html?k=example-site\" "
                                      "text=\"") + kAdLink + "\""))
        << list;
    EXPECT_FALSE(has(list, "CustomAdView")) << list;
}

TEST(HostGoogle, TheAdsLinkOpensTheWebsiteViewAndDoneClosesIt) {
    ScratchFolder home;
    HostRun run = runHost({"--home", home.path(), "--ad-type", "dart", "--script", "-"},
                          std::string("link ") + kAdLink + "\npress Done\n");
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    std::string site = screenAfter(run.out, std::string("link ") + kAdLink);
    EXPECT_TRUE(has(site, "Window (0, 0, 320, 480)\n  View (0, 20, 320, 460)\n"
                          "    WebView (0, 0, 320, 416) url=\"http://127.0.0.1:28470/google_landing.html\" "
                          "title=\"Varnex Daily Crosswords\""))
        << site;
    EXPECT_TRUE(has(site, "Toolbar (0, 416, 320, 44) items=[\"Done\", [image], [image] (disabled), [image]]")) << site;
    EXPECT_FALSE(has(site, "TabBar")) << site;

    std::string back = screenAfter(run.out, "press Done");
    EXPECT_TRUE(has(back, "TabBar (0, 411, 320, 49)")) << back;
    EXPECT_FALSE(has(back, "google_landing")) << back;
}

}  // namespace
