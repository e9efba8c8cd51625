// Where the screens sit in the 320 x 480 window, through the `varnex` program: the feed
// list's navigation bar on the first show, an entry page and the web page opened from it,
// and the list again after coming back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/host/host_run.h"
#include "tests/host/screen_dump.h"

namespace {

constexpr double kWindowHeight = 480;

// The one navigation bar on the screen.
PlacedView navigationBar(const std::string& screen) {
    auto bars = viewsOfClass(screen, "NavigationBar");
    EXPECT_EQ(bars.size(), 1u) << screen;
    return bars.empty() ? PlacedView{} : bars.front();
}

// The web view whose line holds `text`.
PlacedView webViewShowing(const std::string& screen, const std::string& text) {
    for (const auto& view : viewsOfClass(screen, "WebView"))
        if (view.line.find(text) != std::string::npos) return view;
    ADD_FAILURE() << "no web view shows " << text << "\n" << screen;
    return {};
}

// The line of the view that holds the list's table.
std::string listViewLine(const std::string& screen) {
    auto table = screen.find("TableView (");
    if (table == std::string::npos) return {};
    auto lineStart = screen.rfind('\n', screen.rfind('\n', table) - 1) + 1;
    auto line = screen.substr(lineStart, screen.find('\n', lineStart) - lineStart);
    return line.substr(line.find_first_not_of(' '));
}

TEST(HostScreenLayout, AFeedTabShowsItsNavigationBarAtTheTopOfItsViewTheFirstTime) {
    ScratchFolder home;
    HostRun run = runHost({"--home", home.path(), "--script", "-"}, "tab World News\n");
    ASSERT_EQ(run.status, 0) << run.err;
    ScratchFolder offlineHome;
    HostRun offline = runHost({"--home", offlineHome.path(), "--offline", "--script", "-"}, "");
    ASSERT_EQ(offline.status, 0) << offline.err;

    for (const std::string& screen :
         {screenAfter(run.out, "launch"), screenAfter(run.out, "tab World News"), screenAfter(offline.out, "launch")}) {
        PlacedView bar = navigationBar(screen);
        EXPECT_EQ(bar.line.rfind("NavigationBar (0, 0, 320, 44)", 0), 0u) << screen;
        EXPECT_EQ(bar.y, 20) << "right under the status bar\n" << screen;
        EXPECT_EQ(listViewLine(screen), "View (0, 44, 320, 366)") << screen;
    }
}

TEST(HostScreenLayout, AnEntryPageAndTheWebPageOpenedFromItFitTheWindow) {
    ScratchFolder home;
    HostRun run = runHost({"--home", home.path(), "--script", "-"},
                          "tap 0\nlink Subscribe to the daily edition\nback\nback\n");
    ASSERT_EQ(run.status, 0) << run.err << run.out;

    std::string entry = screenAfter(run.out, "tap 0");
    PlacedView story = webViewShowing(entry, "City council approves the new riverside park");
    EXPECT_EQ(story.y, 20) << "under the translucent bar\n" << entry;
    EXPECT_LE(story.bottom(), kWindowHeight) << entry;  // above the ad strip when one shows

    std::string web = screenAfter(run.out, "link Subscribe to the daily edition");
    PlacedView page = webViewShowing(web, "Subscribe to Varnex Daily");
    auto toolbars = viewsOfClass(web, "Toolbar");
    ASSERT_EQ(toolbars.size(), 1u) << web;
    EXPECT_EQ(page.y, navigationBar(web).bottom()) << web;
    EXPECT_EQ(page.bottom(), toolbars[0].y) << web;
    EXPECT_EQ(toolbars[0].bottom(), kWindowHeight) << web;

    std::string list = screenAfter(run.out, "back", 2);
    EXPECT_EQ(listViewLine(list), "View (0, 44, 320, 366)") << list;
    EXPECT_EQ(navigationBar(list).y, 20) << list;
}

}  // namespace
