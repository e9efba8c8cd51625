// The feed lists of the example bundle through the `varnex` program: entries after the
// download, the script commands on a list, and the archive with the alert when offline.
#include <gtest/gtest.h>

#include <string>

#include "tests/host/host_run.h"

namespace {

// Counts occurrences by restarting the search one past each hit, so overlapping matches count too:
// "aa" in "aaa" counts 2.
std::size_t count(const std::string& screen, const std::string& text) {
    std::size_t n = 0;
    for (auto at = screen.find(text); at != std::string::npos; at = screen.find(text, at + 1)) ++n;
    return n;
}

TEST(HostFeedLists, TheFirstTabShowsItsEntriesAndTheListAnswersTheScript) {
    ScratchFolder home;
    // The script plays the audio story (tap 1), opens the first story (tap 0), goes back, pulls to
    // refresh and switches tab.
    HostRun run = runHost({"--home", home.path(), "--script", "-"}, "tap 1\ntap 0\nback\npull\ntab World News\n");
    ASSERT_EQ(run.status, 0) << run.err;

    std::string launch = screenAfter(run.out, "launch");
    EXPECT_TRUE(has(launch, "rows=3")) << launch;
    for (const char* text : {"text=\"City council approves the new riverside park\"",
                             "text=\"After two years of debate the council voted 7 to 2 for a park along the old harbour wall.\"",
                             "date=\"Mon, 4 Jan 2010 9:30:00 AM\"", "text=\"Listen: the morning briefing & weather\"",
                             "text=\"Late trains: what the rail operator promises\"", "thumbnail=75x", "status=1",
                             "text=\"Pull down to refresh...\""})
        EXPECT_TRUE(has(launch, text)) << text << "\n" << launch;
    EXPECT_FALSE(has(launch, "ProgressBarView")) << "the bar is gone once the download is done";

    // The audio story plays in the list's own player strip.
    EXPECT_TRUE(has(screenAfter(run.out, "tap 1"), "MoviePlayerView (0, 0, 320, 18) url=\"http://127.0.0.1:28470/audio/briefing.mp3\""))
        << screenAfter(run.out, "tap 1");
    // The first story opens as an entry page, and back returns to the list.
    std::string entry = screenAfter(run.out, "tap 0");
    EXPECT_TRUE(has(entry, "WebView")) << entry;
    EXPECT_TRUE(has(entry, "back=\"Back\"")) << entry;
    EXPECT_TRUE(has(screenAfter(run.out, "back"), "rows=3"));
    std::string pulled = screenAfter(run.out, "pull");
    EXPECT_TRUE(has(pulled, "rows=3")) << pulled;
    // status=1 after the pull shows the refresh ran to its end.
    EXPECT_TRUE(has(pulled, "status=1")) << "the refresh ran to its end";
    EXPECT_TRUE(has(screenAfter(run.out, "tab World News"), "text=\"Port cities meet to share flood defences\""))
        << screenAfter(run.out, "tab World News");
}

TEST(HostFeedLists, EveryStoryShowsItsThumbnailWithoutAFailedImageDownload) {
    ScratchFolder home;
    HostRun run = runHost({"--home", home.path()});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string launch = screenAfter(run.out, "launch");
    // The third story's picture is a relative address on the feed's host and port.
    EXPECT_EQ(count(launch, "thumbnail=75x"), 3u) << launch;
    EXPECT_FALSE(has(run.err, "Connection failed!")) << run.err;
}

TEST(HostFeedLists, OfflineShowsTheArchiveAndOneAlert) {
    ScratchFolder home;
    // This online run fills the home's archive, which the offline run below reads from the same
    // home.
    HostRun online = runHost({"--home", home.path(), "--script", "-"}, "tab World News\n");
    ASSERT_EQ(online.status, 0) << online.err;
    EXPECT_FALSE(has(online.out, "http error"));

    // The alert covers the screen until the reader closes it; then no other comes.
    HostRun offline = runHost({"--home", home.path(), "--offline", "--script", "-"},
                              "tab World News\npress OK\ntab World News\ntab Top Stories\npull\n");
    // The first tab switch fails while the alert is up, so the script ends with status 1 and the
    // message below.
    ASSERT_EQ(offline.status, 1) << offline.err;
    EXPECT_TRUE(has(offline.err, "varnex: tab World News: the tab bar is under AlertView \"http error\"\n")) << offline.err;
    std::string launch = screenAfter(offline.out, "launch");
    EXPECT_TRUE(has(launch, "text=\"City council approves the new riverside park\"")) << launch;
    EXPECT_TRUE(has(launch, "AlertView title=\"http error\"")) << launch;
    EXPECT_TRUE(has(launch, "text=\"No Network Connection\"")) << launch;
    // After the failed switch the screen holds exactly one alert.
    EXPECT_EQ(count(screenAfter(offline.out, "tab World News"), "AlertView title=\"http error\""), 1u) << offline.out;
    for (const char* step : {"press OK", "pull"})
        EXPECT_FALSE(has(screenAfter(offline.out, step), "http error")) << "one alert for the whole run\n" << offline.out;
    // The second switch comes after OK, so the World News list shows its archived story.
    EXPECT_TRUE(has(screenAfter(offline.out, "tab World News", 2), "text=\"Port cities meet to share flood defences\""));
}

TEST(HostFeedLists, OfflineOnAFreshDeviceShowsEmptyListsAndTheAlert) {
    ScratchFolder home;
    // No script is given, so the run ends with status 0. With nothing archived, the list is empty
    // and one alert is shown.
    HostRun run = runHost({"--home", home.path(), "--offline"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string launch = screenAfter(run.out, "launch");
    EXPECT_TRUE(has(launch, "rows=0")) << launch;
    EXPECT_EQ(count(launch, "AlertView title=\"http error\""), 1u) << launch;
}

}  // namespace
