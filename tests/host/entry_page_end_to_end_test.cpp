// The `varnex` program on the example bundle: a story opened from its feed tab, a link in
// it followed to the web page screen, and back.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/host/example_bundle_copy.h"
#include "tests/host/host_run.h"

namespace {

// The dump's line of the front-most web view holding `text`.
std::string webViewLine(const std::string& screen, const std::string& text) {
    std::string found;
    for (std::size_t at = screen.find("WebView ("); at != std::string::npos; at = screen.find("WebView (", at + 1)) {
        std::string line = screen.substr(at, screen.find('\n', at) - at);
        if (line.find(text) != std::string::npos) found = line;
    }
    return found;
}

TEST(HostEndToEnd, StoryOpensFromItsTabFollowsALinkAndComesBack) {
    ScratchFolder home;
    HostRun run = runHost({"--home", home.path(), "--script", "-"},
                          "tap 0\nscreen\nlink Subscribe to the daily edition\nback\n");
    ASSERT_EQ(run.status, 0) << run.err << run.out;

    std::string story = webViewLine(screenAfter(run.out, "screen"), "City council approves the new riverside park");
    ASSERT_NE(story, "") << run.out;
    EXPECT_NE(story.find("Ada Lindqvist"), std::string::npos) << story;
    EXPECT_NE(story.find("2010"), std::string::npos) << story;
    EXPECT_NE(story.find("the council voted 7 to 2 for a park"), std::string::npos) << story;
    EXPECT_NE(story.find("Subscribe to the daily edition"), std::string::npos) << story;
    EXPECT_EQ(story.find("%@"), std::string::npos) << story;

    std::string web = screenAfter(run.out, "link Subscribe to the daily edition");
    std::string page = webViewLine(web, "Subscribe to Varnex Daily");
    EXPECT_NE(page.find("url=\"http://127.0.0.1:28470/subscribe.html?from=story\""), std::string::npos) << web;
    EXPECT_EQ(page.find("loading"), std::string::npos) << page;
    EXPECT_NE(web.find("Toolbar ("), std::string::npos) << web;
    EXPECT_NE(web.find("\"Safari\""), std::string::npos) << web;

    std::string back = screenAfter(run.out, "back");
    EXPECT_NE(webViewLine(back, "City council approves the new riverside park"), "") << back;
    EXPECT_EQ(webViewLine(back, "Subscribe to Varnex Daily"), "") << back;
}

// A story's page of 13 KB whose picture has a long alt text with a numeric reference where
// libxml2's first read of a text in pieces ends (bytes 3,998-3,999): read whole, the page
// shows all its paragraphs in the app's browser, not only those before the picture.
TEST(HostEndToEnd, AStoryPageWithAReferenceWhereTheParsersReadEndsShowsWhole) {
    ScratchFolder scratch;
    const std::string bundle = scratch.file("bundle");
    ASSERT_NE(copyExampleBundle(bundle), 0);
    std::string page = "<html><head><meta charset=utf-8><title>Story</title></head><body><p>first</p><p>";
    const std::string alt = "<img alt=\"" + std::string(300, 'v') + " it";
    page.append(3998 - page.size() - 4 - alt.size(), 'x');
    page += "</p>" + alt + "&#39;s here\"><p id=after>after the picture</p>";
    while (page.size() < 13000) page += "<p>More of the story, line after line.</p>";
    page += "<p>the end of the story</p></body></html>";
    ASSERT_EQ(page.find("&#"), 3998u);
    std::ofstream(bundle + "/feeds/subscribe.html", std::ios::binary | std::ios::trunc) << page;

    HostRun run = runHost({"--bundle", bundle, "--home", scratch.file("home"), "--script", "-"},
                          "tap 0\nlink Subscribe to the daily edition\nscreen\n");
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    std::string shown = webViewLine(screenAfter(run.out, "screen"), "first");
    ASSERT_NE(shown, "") << run.out;
    EXPECT_NE(shown.find("after the picture"), std::string::npos) << shown;
    EXPECT_NE(shown.find("the end of the story"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("s here"), std::string::npos) << shown;  // the alt text is no text
}

// A form in a story sends the reader on as the story's links do: its answer opens in the
// browser (its toolbar, its own address), and the story stays where it was beneath it.
TEST(HostEndToEnd, AStorysFormOpensItsAnswerInTheBrowser) {
    ScratchFolder scratch;
    const std::string bundle = scratch.file("bundle");
    const int port = copyExampleBundle(bundle);
    ASSERT_NE(port, 0);
    const std::string form = "<form action=\"http://127.0.0.1:" + std::to_string(port) +
                             "/subscribe.html\"><input type=\"hidden\" name=\"from\" value=\"form\">"
                             "<input type=\"submit\" value=\"Sign up\"></form>";
    ASSERT_TRUE(replaceInBundleFile(bundle + "/feeds/top_stories.xml", "<p>Work starts in the spring;",
                                    form + "<p>Work starts in the spring;"));
    HostRun run = runHost({"--bundle", bundle, "--home", scratch.file("home"), "--script", "-"},
                          "tap 0\npress Sign up\nback\n");
    ASSERT_EQ(run.status, 0) << run.err << run.out;

    std::string web = screenAfter(run.out, "press Sign up");
    std::string page = webViewLine(web, "Subscribe to Varnex Daily");
    EXPECT_NE(page.find("url=\"http://127.0.0.1:28470/subscribe.html?from=form\""), std::string::npos) << web;
    EXPECT_NE(web.find("\"Safari\""), std::string::npos) << "the browser's toolbar\n" << web;
    EXPECT_EQ(webViewLine(web, "City council approves the new riverside park").find("subscribe.html"), std::string::npos)
        << "the story's view keeps the story\n" << web;
    EXPECT_NE(webViewLine(screenAfter(run.out, "back"), "City council approves the new riverside park"), "") << run.out;
}

TEST(HostEndToEnd, LinkCommandSaysWhenThereIsNoSuchLink) {
    ScratchFolder home;
    HostRun run = runHost({"--home", home.path(), "--script", "-"}, "link Nowhere\n");
    EXPECT_EQ(run.status, 1);
    // The list's ad strip shows the custom ad page, which has no such link either.
    EXPECT_NE(run.err.find("varnex: link Nowhere: no such link on the page"), std::string::npos) << run.err;
}

}  // namespace
