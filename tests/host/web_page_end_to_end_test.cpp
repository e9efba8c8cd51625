// The app's browser on the story pages a reader follows from a feed: a page far larger than
// any body an ad peer may send shows, and a page that cannot be loaded, whatever the reason,
// says so instead of leaving the reader before a blank page.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/file_system.h"
#include "tests/host/example_bundle_copy.h"
#include "tests/host/host_run.h"
#include "tests/support/net/loopback_http_server.h"

namespace {

// The example's subscription page at 4,989,386 bytes: its heading, then a comment as long
// as the inline styles and scripts of a heavy real page.
std::string largeSubscriptionPage() {
    const std::string head = "<!DOCTYPE html><html><head><title>Subscribe</title></head><body><h1>Subscribe to Varnex Daily</h1><!--";
    const std::string tail = "--><p>The printed edition, every morning at your door.</p></body></html>\n";
    return head + std::string(4'989'386 - head.size() - tail.size(), 'x') + tail;
}

// The subscription page with eight scripts that each spin until their entry's budget ends:
// 2 s of the main thread in all, whatever the build, twice a default page's account.
std::string spinningSubscriptionPage() {
    std::string page = "<!DOCTYPE html><html><head><title>Subscribe</title></head><body><h1>Subscribe to Varnex Daily</h1>"
                       "<p id=\"end\">The printed edition, every morning at your door.</p>";
    for (int i = 0; i < 8; ++i) page += "<script>while (true) {}</script>";
    return page + "<script>document.getElementById('end').textContent += ' All its scripts ran.';</script></body></html>\n";
}

// The host on a copy of the example whose feed folder holds `pages` (name, text), the
// subscription page that the first story links to ("Subscribe to the daily edition") among
// them: it opens that story, follows the link, then runs `steps`.
HostRun runOnSubscriptionPage(ScratchFolder& scratch, const std::vector<std::pair<std::string, std::string>>& pages,
                              const std::string& steps) {
    const std::string bundle = scratch.file("bundle");
    EXPECT_NE(copyExampleBundle(bundle), 0);
    for (const auto& [name, text] : pages) EXPECT_TRUE(platform::writeFileAtomically(bundle + "/feeds/" + name, text));
    return runHost({"--bundle", bundle, "--home", scratch.file("home"), "--script", "-"},
                   "tap 0\nlink Subscribe to the daily edition\n" + steps);
}

TEST(HostWebPage, ALargeStoryPageShowsAndOneThatFailsSaysSo) {
    const struct {
        const char* name;
        bool spinning;  // the spinning page instead of the large one
        bool linkToAClosedPort;
        const char* pageLimit;  // the browser's setting, or null for its default
        const char* alertMessage;  // null: the page shows
    } cases[] = {
        {"a story page over 4 MB", false, false, nullptr, nullptr},
        // The browser's pages may take more of the main thread than an ad's (the bound on a
        // page that spins for ever is the web view's, tested on its own clock).
        {"a story page whose scripts take 2 s", true, false, nullptr, nullptr},
        {"a refused connection", false, true, nullptr, "Could not connect to the server."},
        // Not a network fault: the reader is not sent to check the connection.
        {"a page past the browser's own limit", false, false, "1000000", "The page is too large to show."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        const std::string bundle = scratch.file("bundle");
        const int port = copyExampleBundle(bundle);
        ASSERT_NE(port, 0);
        ASSERT_TRUE(platform::writeFileAtomically(bundle + "/feeds/subscribe.html",
                                                  c.spinning ? spinningSubscriptionPage() : largeSubscriptionPage()));
        if (c.linkToAClosedPort) {
            const std::string link = "127.0.0.1:" + std::to_string(port) + "/subscribe.html?from=story";
            const std::string refused = "127.0.0.1:" + std::to_string(freeLoopbackPort()) + "/subscribe.html?from=story";
            ASSERT_TRUE(replaceInBundleFile(bundle + "/feeds/top_stories.xml", link, refused));
        }
        if (c.pageLimit) setenv("VARNEX_BROWSER_PAGE_LIMIT_BYTES", c.pageLimit, 1);
        HostRun run = runHost({"--bundle", bundle, "--home", scratch.file("home"), "--script", "-"},
                              "tap 0\nlink Subscribe to the daily edition\n");
        unsetenv("VARNEX_BROWSER_PAGE_LIMIT_BYTES");
        ASSERT_EQ(run.status, 0) << run.err;

        const std::string screen = screenAfter(run.out, "link Subscribe to the daily edition");
        ASSERT_NE(screen.find("\"Safari\""), std::string::npos) << "the browser is on screen\n" << screen;
        const bool pageShown = screen.find("text=\"Subscribe to Varnex Daily\\nThe printed edition") != std::string::npos;
        if (!c.alertMessage) {
            EXPECT_TRUE(pageShown) << screen;
            EXPECT_EQ(screen.find("AlertView"), std::string::npos) << screen;
            if (c.spinning) {
                EXPECT_TRUE(has(screen, "All its scripts ran.")) << screen;
                EXPECT_FALSE(has(run.out + run.err, "took more than its share of the main thread"));
            }
        } else {
            EXPECT_FALSE(pageShown) << screen;
            EXPECT_NE(screen.find(std::string("AlertView title=\"web page error\" message=\"") + c.alertMessage + "\""),
                      std::string::npos)
                << screen;
            // The log tells what the reader is told.
            EXPECT_TRUE(has(run.err, std::string("web page not loaded: ") + c.alertMessage)) << run.err;
        }
    }
}

// A story page with a search form and a comment form, neither with an id: each button
// sends the form that holds it, with that form's own fields, to that form's address.
TEST(HostWebPage, EachFormOfAPageIsSentByItsOwnButton) {
    ScratchFolder scratch;
    const std::string story =
        "<!DOCTYPE html><html><head><title>Subscribe</title></head><body><h1>Harbour park</h1>"
        "<form action=\"search.html\"><input name=\"q\" value=\"\"><input type=\"submit\" value=\"Search\"></form>"
        "<form action=\"comment.html\"><input type=\"hidden\" name=\"story\" value=\"7\">"
        "<textarea name=\"comment\">Well done</textarea><button>Post comment</button></form></body></html>\n";
    auto answer = [](const std::string& page) { return "<html><body><p>The " + page + " page</p></body></html>\n"; };
    HostRun run = runOnSubscriptionPage(
        scratch, {{"subscribe.html", story}, {"search.html", answer("search")}, {"comment.html", answer("comment")}},
        "press Post comment\n");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string screen = screenAfter(run.out, "press Post comment");
    EXPECT_TRUE(has(screen, "The comment page")) << screen;
    EXPECT_FALSE(has(screen, "The search page")) << screen;
    EXPECT_TRUE(has(screen, "url=\"http://127.0.0.1:28470/comment.html?story=7&comment=Well")) << screen;
}

// Mail, phone and text-message links on a page of the browser go to the system on a
// reader's tap, as the story page's own do, and the page stays; a script link does nothing
// and says nothing.
TEST(HostWebPage, MailPhoneAndTextLinksGoToTheSystemAndAScriptLinkDoesNothing) {
    ScratchFolder scratch;
    HostRun run = runOnSubscriptionPage(
        scratch,
        {{"subscribe.html",
          "<html><head><title>Subscribe</title></head><body><h1>Subscribe to Varnex Daily</h1>"
          "<p><a href=\"mailto:desk@example.org\">Write to the desk</a> <a href=\"tel:+15550100\">Call us</a> "
          "<a href=\"sms:+4930123\">Text us</a> <a href=\"javascript:void(0)\">More</a></p>"
          "</body></html>\n"}},
        "link Write to the desk\nlink Call us\nlink Text us\nlink More\n");
    ASSERT_EQ(run.status, 0) << run.err;
    const struct {
        const char* step;
        const char* address;  // null: nothing goes to the system
    } cases[] = {{"link Write to the desk", "mailto:desk@example.org"},
                 {"link Call us", "tel:+15550100"},
                 {"link Text us", "sms:+4930123"},
                 {"link More", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        const std::string screen = screenAfter(run.out, c.step);
        EXPECT_TRUE(has(screen, "Subscribe to Varnex Daily")) << "the page stays\n" << screen;
        EXPECT_FALSE(has(screen, "AlertView")) << screen;
        if (c.address) {
            EXPECT_TRUE(has(run.out, std::string("-- handed to the system to open outside the app: ") + c.address))
                << run.out;
        }
    }
    EXPECT_FALSE(has(run.out, "handed to the system to open outside the app: javascript")) << run.out;
}

// A page whose timer keeps asking for loads that fail (an address no page loads, a server
// that is not there) raises no alert: its failures are lines of its own log, and the reader
// can leave it. Before, every try stacked a "web page error" and the screen took nothing but OK.
TEST(HostWebPage, APageWhoseTimerFailsLoadsRaisesNoAlertAndTheReaderLeaves) {
    const std::string closed = "http://127.0.0.1:" + std::to_string(freeLoopbackPort()) + "/gone.html?n=";
    const struct {
        const char* name;
        std::string script;
    } cases[] = {
        {"a text-message address", "location.href = 'sms:+4930' + n;"},
        {"an unknown scheme through window.open", "window.open('nowhere:' + n);"},
        {"a closed port", "location.href = '" + closed + "' + n;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        HostRun run = runOnSubscriptionPage(
            scratch,
            {{"subscribe.html",
              "<html><head><title>Subscribe</title></head><body><h1>Subscribe to Varnex Daily</h1><script>var n = 0;"
              "function go() { n++; " + c.script + " } setTimeout(go, 0); setInterval(go, 100);</script></body></html>\n"}},
            "wait 1.5\nback\n");
        // A command refused under an alert would end the run with 1.
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string waited = screenAfter(run.out, "wait 1.5");
        EXPECT_TRUE(has(waited, "Subscribe to Varnex Daily")) << waited;
        EXPECT_FALSE(has(waited, "AlertView")) << waited;
        EXPECT_FALSE(has(screenAfter(run.out, "back"), "\"Safari\"")) << "the reader left the browser";
        EXPECT_TRUE(has(run.err, "web page's own load failed")) << run.err;
        EXPECT_FALSE(has(run.err, "web page not loaded")) << run.err;
    }
}

// A story page in UTF-8 with a byte-order mark, from a server that calls every page
// ISO-8859-1 (or windows-1252): the mark says what the bytes are, and the page's text
// shows, not "NÃ¤yhÃ¤".
TEST(HostWebPage, AStoryPageWithAUTF8MarkShowsItsTextWhateverCharsetItsServerSays) {
    for (const char* charset : {"ISO-8859-1", "windows-1252"}) {
        SCOPED_TRACE(charset);
        testsupport::LoopbackHTTPServer server;
        server.route("/subscribe.html",
                     testsupport::HTTPServerResponse::text(
                         200,
                         "\xEF\xBB\xBF<!DOCTYPE html><html><head><title>Subscribe</title></head><body>"
                         "<h1>Subscribe to Varnex Daily</h1><p>N\u00e4yh\u00e4 caf\u00e9, \u20ac5 a month.</p></body></html>\n",
                         std::string("text/html; charset=") + charset));
        ScratchFolder scratch;
        const std::string bundle = scratch.file("bundle");
        const int port = copyExampleBundle(bundle);
        ASSERT_NE(port, 0);
        ASSERT_TRUE(replaceInBundleFile(bundle + "/feeds/top_stories.xml",
                                        "127.0.0.1:" + std::to_string(port) + "/subscribe.html?from=story",
                                        "127.0.0.1:" + std::to_string(server.port()) + "/subscribe.html?from=story"));
        HostRun run = runHost({"--bundle", bundle, "--home", scratch.file("home"), "--script", "-"},
                              "tap 0\nlink Subscribe to the daily edition\n");
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string screen = screenAfter(run.out, "link Subscribe to the daily edition");
        EXPECT_TRUE(has(screen, "text=\"Subscribe to Varnex Daily\\nN\u00e4yh\u00e4 caf\u00e9, \u20ac5 a month."))
            << screen;
    }
}

}  // namespace
