// Markup refused before it is parsed, at a page's load and through innerHTML: a tag with
// more attributes than real markup holds, and more tags than the tree's cap can hold. Real
// pages from a loopback server and real scripts; the work is measured in processor time
// against ceilings far below what parsing the shapes takes.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "platform/foundation/clock.h"
#include "platform/foundation/log.h"
#include "platform/net/url_request.h"
#include "platform/ui/script_limits.h"
#include "tests/platform/ui/web_view_fixture.h"
#include "tests/support/net/loopback_http_server.h"
#include "tests/support/processor_time.h"

namespace platform {
namespace {

using testsupport::processorSeconds;

using testsupport::HTTPServerResponse;
using testsupport::LoopbackHTTPServer;

// Parsing these took seconds to minutes; refusing them takes one pass over their bytes.
constexpr double kCeilingSeconds = 3.0;

// One tag of `n` distinct attributes.
std::string crowdedTag(int n) {
    std::string tag = "<p";
    for (int i = 0; i < n; ++i) tag += " a" + std::to_string(i);
    return tag + ">x</p>";
}

class WebViewMarkupTest : public WebViewTest {
protected:
    std::string eval(const std::string& script) { return web->stringByEvaluatingJavaScriptFromString(script); }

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
    // page's whole account, which WebViewPageAccountTest tries.
    testing::PageScriptLimits roomy({.accountSeconds = 1e6});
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

}  // namespace
}  // namespace platform
