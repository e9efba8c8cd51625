// Markup refused before it is parsed, at a page's load and through innerHTML: a tag with
// more attributes than real markup holds, and more tags than the tree's cap can hold; and
// markup whose cost is spread over its tags, whose parse stops at the page's account or the
// script's budget. Real pages from a loopback server and real scripts; the work is measured
// in processor time against ceilings far below what parsing the shapes takes.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "platform/foundation/clock.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/net/url_request.h"
#include "platform/ui/script_limits.h"
#include "tests/platform/ui/page_read_watch.h"
#include "tests/platform/ui/web_view_fixture.h"
#include "tests/support/net/loopback_http_server.h"
#include "tests/support/processor_time.h"

namespace platform {
namespace {

using testsupport::processorSeconds;
using testsupport::threadProcessorSeconds;

using testsupport::HTTPServerResponse;
using testsupport::LoopbackHTTPServer;

// Parsing these took seconds to minutes; refusing them takes one pass over their bytes.
constexpr double kCeilingSeconds = 3.0;
// Real seconds a load may take, only reached when it never ends.
constexpr double kNoWallClockBound = 600;

// One tag of `n` distinct attributes.
std::string crowdedTag(int n) {
    std::string tag = "<p";
    for (int i = 0; i < n; ++i) tag += " a" + std::to_string(i);
    return tag + ">x</p>";
}

class WebViewMarkupTest : public WebViewTest {
protected:
    testing::ManualClock clock;
    testing::LogCapture logged;
};

TEST_F(WebViewMarkupTest, APageWithACrowdedTagIsRefusedAtItsLoad) {
    LoopbackHTTPServer server;
    server.route("/crowded.html", HTTPServerResponse::text(200, "<title>Crowded</title>" + crowdedTag(50000), "text/html"));
    server.route("/next.html", HTTPServerResponse::text(200, "<title>Next</title>", "text/html"));

    double start = processorSeconds();
    web->loadRequest(URLRequest(url(server.url("/crowded.html"))));
    settle();
    EXPECT_LT(processorSeconds() - start, kCeilingSeconds);
    EXPECT_TRUE(logged.contains("Page refused before parsing: a tag holds more than 512 attributes"))
        << ::testing::PrintToString(logged.lines());
    EXPECT_EQ(eval("document.title"), "");

    web->loadRequest(URLRequest(url(server.url("/next.html"))));
    settle();
    EXPECT_EQ(eval("document.title"), "Next");
}

TEST_F(WebViewMarkupTest, InnerHTMLThatCostsTheParserTooMuchIsRefusedBeforeParsing) {
    // Each refusal on its own: building these strings costs a sanitized build about the
    // page's whole account, which WebViewPageAccountTest tries, and on a busy machine about
    // a script's budget; what is asked here is the refusal, within the CPU ceiling below.
    testing::PageScriptLimits roomy({.cpuSeconds = 10, .accountSeconds = 1e6});
    web->loadHTMLStringBaseURL("<title>Still here</title><div id=d>kept</div>", url("http://example.com/page.html"));
    settle();
    struct Case {
        const char* what;
        std::string markup;  // a script's expression
        const char* error;
    };
    const Case cases[] = {
        {"a megabyte of tags", "'<p>'.repeat(3e6)", "RangeError: page too large"},
        {"one tag of 50,000 attributes", "'" + crowdedTag(50000) + "'", "RangeError: a tag holds more than 512 attributes"},
        {"a crowded tag inside a quoted value", "'<a title=\"" + crowdedTag(50000) + "\">'",
         "RangeError: a tag holds more than 512 attributes"},
    };
    for (const Case& c : cases) {
        logged.clear();
        eval("var m = " + c.markup);
        double start = processorSeconds();
        eval("document.getElementById('d').innerHTML = m;");
        EXPECT_LT(processorSeconds() - start, kCeilingSeconds) << c.what;
        EXPECT_TRUE(logged.contains(c.error)) << c.what << ": " << ::testing::PrintToString(logged.lines());
        EXPECT_EQ(eval("m = null; document.getElementById('d').innerHTML"), "kept") << c.what;
        EXPECT_EQ(eval("document.title"), "Still here") << c.what;
    }
    eval("document.getElementById('d').innerHTML = '<b>' + 'new'.repeat(2) + '</b>'");
    EXPECT_EQ(eval("document.getElementById('d').innerHTML"), "<b>newnew</b>");
}

// Four megabytes of each took the parser 13 to 20 s of the main thread, charged only once
// it ended; read on a thread of its own, the read stops within a few of the parser's callbacks of
// the account's end, and the main thread does not wait on it.
TEST_F(WebViewMarkupTest, APageCostlyAcrossItsTagsStopsNearItsAccount) {
    struct Case {
        const char* what;
        std::string body;
    };
    const Case cases[] = {
        {"misplaced html tags, each of 512 new attributes", newNamesOnEveryTag("html", 1200, 512)},
        {"misplaced body tags, each of 512 new attributes", newNamesOnEveryTag("body", 1200, 512)},
        {"paragraphs of four new attributes each", newNamesOnEveryTag("p", 150000, 4)},
    };
    web->setPageSizeLimit(std::size_t(64) << 20);  // as the in-app browser takes
    // Fetching and looking at these pages of 6 MB costs the thread a small part of the account
    // (the look is one pass over the bytes), parsing one whole several accounts: what stops
    // each page is its parse, so what was read is shown. Each page spends about its account,
    // which is most of what the test takes.
    web->setPageAccountSeconds(1);
    LoopbackHTTPServer server;
    for (const Case& c : cases) server.route("/" + std::to_string(&c - cases) + ".html",
                                             HTTPServerResponse::text(200, "<title>Shown</title>" + c.body, "text/html"));
    for (const Case& c : cases) {
        logged.clear();
        testsupport::PageReadWatch read;
        double start = threadProcessorSeconds();
        web->loadRequest(URLRequest(url(server.url("/" + std::to_string(&c - cases) + ".html"))));
        // However long a loaded machine takes: the account, counted in the thread's own time,
        // ends the load, not the clock.
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return !web->isLoading(); }, kNoWallClockBound));
        double seconds = threadProcessorSeconds() - start;
        // The account, counted in the same time, and the slice that spent it: the whole
        // parse took several accounts.
        EXPECT_LT(seconds, 2 * web->pageAccountSeconds()) << c.what;
        // The read, on its own thread, stopped at the account's end too.
        EXPECT_LT(read.poolSeconds(), 2 * web->pageAccountSeconds()) << c.what;
        EXPECT_TRUE(logged.contains("JavaScript stopped in")) << c.what << ": " << ::testing::PrintToString(logged.lines());
        // What was read before the stop is shown.
        EXPECT_EQ(web->page().title(), "Shown") << c.what;
    }
}

TEST_F(WebViewMarkupTest, InnerHTMLCostlyAcrossItsTagsEndsWithTheScriptsBudget) {
    testing::PageScriptLimits roomy({.accountSeconds = 1e6});
    web->loadHTMLStringBaseURL("<title>Still here</title><div id=d>kept</div>", url("http://example.com/page.html"));
    settle();
    // Built a part per script, each well within its budget.
    eval("var m = ''");
    for (int part = 0; part < 12; ++part) eval("m += '" + newNamesOnEveryTag("body", 100, 512, 100 * part) + "'");
    logged.clear();
    double start = threadProcessorSeconds();
    eval("document.getElementById('d').innerHTML = m;");
    EXPECT_LT(threadProcessorSeconds() - start, kCeilingSeconds);
    EXPECT_TRUE(logged.contains("RangeError: execution timeout")) << ::testing::PrintToString(logged.lines());
    EXPECT_EQ(eval("m = null; document.title"), "Still here");
    eval("document.getElementById('d').innerHTML = '<b>again</b>'");
    EXPECT_EQ(eval("document.getElementById('d').innerHTML"), "<b>again</b>");
}

}  // namespace
}  // namespace platform
