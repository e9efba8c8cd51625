// The example's own pages, walked as a reader would with each kind of ad: every tab, a
// story of each feed, the album, the map and the message tabs, and (where the host can
// reach it) the ad's landing page. No page of the example may log a script error or a warning: a reader of the
// example takes those for faults of the app.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/host/host_run.h"

namespace {

// What the platform and the ad libraries log when a page is at fault.
const char* const kPageFaults[] = {"JavaScript error", "Warning:", "not loaded:"};

constexpr const char* kWalk =
    "tap 0\n"
    "back\n"
    "tab World News\n"
    "tap 0\n"
    "back\n"
    "tab Tech Blog\n"
    "tap 1\n"
    "back\n"
    "tab Photos\n"
    "tap 1\n"
    "back\n"
    "tab Nearby\n"
    "tap 0\n"
    "back\n"
    "tab Send a Tip\n"
    "tab Contact\n"
    "tab Top Stories\n";

struct AdKind {
    const char* adType;
    const char* click;  // the steps that open the ad's landing page, where the host has one
};

// What a landing page is left to run once open: past a turn of the ad libraries' polls of
// their pages (each second), so a page that does not answer one has logged its error.
constexpr const char* kRest = "wait 1.2";

class HostExamplePages : public ::testing::TestWithParam<AdKind> {};

TEST_P(HostExamplePages, EveryTabRunsWithoutAPageFault) {
    ScratchFolder home;
    const AdKind& kind = GetParam();
    std::string walk = std::string(kWalk) + kind.click + (*kind.click ? std::string("\n") + kRest + "\n" : "");
    HostRun run = runHost(
        {"--home", home.path(), "--location", "52.5163,13.3777", "--ad-type", kind.adType, "--script", "-"}, walk);
    ASSERT_EQ(run.status, 0) << run.err;
    if (*kind.click) {
        // The last rest's screen: a kind may rest before its click too.
        int rests = 0;
        for (std::size_t at = walk.find(kRest); at != std::string::npos; at = walk.find(kRest, at + 1)) ++rests;
        EXPECT_NE(screenAfter(run.out, kRest, rests).find("url=\"http://127.0.0.1:28470/"), std::string::npos) << run.out;
    }
    std::istringstream log(run.err);
    for (std::string line; std::getline(log, line);)
        for (const char* fault : kPageFaults) EXPECT_EQ(line.find(fault), std::string::npos) << line;

    // The Tech Blog's style sheet styles its story; it is no text of the page.
    std::string story = screenAfter(run.out, "tap 1");
    EXPECT_NE(story.find("WebView ("), std::string::npos) << story;
    EXPECT_EQ(story.find("font-family"), std::string::npos) << story;
}

INSTANTIATE_TEST_SUITE_P(EveryAdType, HostExamplePages,
                         ::testing::Values(AdKind{"custom", "link Get Varnex Daily in print: subscribe today"},
                                           AdKind{"admob", "tap ad"}, AdKind{"millennial", "wait 1.2\nlink Varnex Daily Weekend: three months free"}, AdKind{"medialets", ""},
                                           AdKind{"dart", "link Varnex Daily Crosswords: a week of puzzles free"},
                                           AdKind{"google_adsense", "link Varnex Daily Crosswords: a week of puzzles free"}),
                         [](const auto& info) { return std::string(info.param.adType); });

}  // namespace
