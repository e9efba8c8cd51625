// A tab reached through "More" looks as it does on the tab bar.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/host/host_run.h"

namespace {

// The screen's navigation bars and row labels: lines that name them, without their depth.
std::string barsAndLabels(const std::string& screen) {
    std::istringstream lines(screen);
    std::string line, out;
    while (std::getline(lines, line)) {
        // Lines with nothing but spaces are dropped, and the indentation is cut, so a view nested
        // deeper in one run still compares equal.
        auto start = line.find_first_not_of(' ');
        if (start == std::string::npos) continue;
        line = line.substr(start);
        // rfind at position 0 is a starts-with test; a bar is reduced to its bare name, so only
        // how many bars there are and where they fall among the labels is compared.
        bool bar = line.rfind("NavigationBar ", 0) == 0;
        bool rowLabel = line.rfind("Label (10, ", 0) == 0;
        if (bar || rowLabel) out += (bar ? std::string("NavigationBar") : line) + "\n";
    }
    return out;
}

TEST(HostMoreTab, ANearbyTabInMoreShowsOneBarAndTheRowsOfTheTabBarAfterTwoPushesAndTwoBacks) {
    const std::string walk = "tab Nearby\ntap 0\ncallout\nback\nback\n";
    ScratchFolder inMore, onBar;
    // Both runs take the same walk; the second first moves Nearby onto the tab bar, so the two
    // screens after the second back should match.
    HostRun more = runHost({"--home", inMore.path(), "--location", "52.5163,13.3777", "--script", "-"}, walk);
    HostRun bar = runHost({"--home", onBar.path(), "--location", "52.5163,13.3777", "--script", "-"},
                          "customize Nearby 0\n" + walk);
    ASSERT_EQ(more.status, 0) << more.err;
    ASSERT_EQ(bar.status, 0) << bar.err;

    std::string back = screenAfter(more.out, "back", 2);
    EXPECT_EQ(barsAndLabels(back), barsAndLabels(screenAfter(bar.out, "back", 2))) << back;
    EXPECT_EQ(barsAndLabels(back).find("NavigationBar\nNavigationBar"), std::string::npos) << "one bar\n" << back;
    EXPECT_NE(back.find("text=\"Market hall reopens after renovation\""), std::string::npos) << back;
}

}  // namespace
