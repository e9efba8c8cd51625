// The `varnex` program on the example bundle: the custom ad in the strip under the feed
// lists and entry pages, its link opening the web slider; the "Nearby" geo tab refreshing
// with the device's position, showing the reader's town, a geotagged story on the map with
// both pins, and the entry page opened from the pin's callout.
#include <gtest/gtest.h>

#include "tests/host/host_run.h"

namespace {

TEST(HostEndToEnd, TheCustomAdShowsUnderListsAndPagesAndItsLinkOpensTheSlider) {
    ScratchFolder home;
    HostRun run = runHost({"--home", home.path(), "--script", "-"},
                          "tap 0\nlink Get Varnex Daily in print: subscribe today\n");
    ASSERT_EQ(run.status, 0) << run.err << run.out;

    std::string list = screenAfter(run.out, "launch");
    EXPECT_TRUE(has(list, "CustomAdView (0, 0, 320, 50)")) << list;
    EXPECT_TRUE(has(list, "TableView (0, 0, 320, 318)")) << list;

    std::string page = screenAfter(run.out, "tap 0");
    EXPECT_TRUE(has(page, "CustomAdView (0, 0, 320, 50)")) << page;

    std::string slider = screenAfter(run.out, "link Get Varnex Daily in print: subscribe today");
    EXPECT_TRUE(has(slider, "url=\"http://127.0.0.1:28470/subscribe.html\"")) << slider;
    EXPECT_TRUE(has(slider, "\"Close\"")) << slider;
    EXPECT_TRUE(has(slider, "CustomAdView (0, 0, 320, 50)")) << "the ad page stays\n" << slider;
}

TEST(HostEndToEnd, NearbyRefreshesWithThePositionAndOpensStoriesOnTheMap) {
    ScratchFolder home;
    HostRun run = runHost({"--home", home.path(), "--location", "52.5163,13.3777", "--script", "-"},
                          "tab Nearby\ntap 0\ncallout\n");
    ASSERT_EQ(run.status, 0) << run.err << run.out;

    std::string nearby = screenAfter(run.out, "tab Nearby");
    EXPECT_TRUE(has(nearby, "text=\"Mitte, Berlin\"")) << nearby;
    EXPECT_TRUE(has(nearby, "text=\"Market hall reopens after renovation\"")) << nearby;
    EXPECT_TRUE(has(run.err, "lat=52.516300&lng=13.377700")) << run.err;

    std::string map = screenAfter(run.out, "tap 0");
    EXPECT_TRUE(has(map, "MapView (")) << map;
    EXPECT_TRUE(has(map, "pin=purple drop title=\"Market hall reopens after renovation\"")) << map;
    EXPECT_TRUE(has(map, "pin=red drop title=\"Your Location\"")) << map;

    std::string story = screenAfter(run.out, "callout");
    EXPECT_FALSE(has(story, "MapView (")) << story;
    EXPECT_TRUE(has(story, "Forty stalls, a bakery and a new glass roof.")) << story;
}

}  // namespace
