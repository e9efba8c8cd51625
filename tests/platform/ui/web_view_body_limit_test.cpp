// What a peer's bodies may cost the web view: a page, a script or a frame past the download
// limit is not read on and fails as a lost connection, and the view's own lines show a
// peer's long address as an excerpt. Real pages, real scripts, a loopback server.
#include <gtest/gtest.h>

#include "platform/foundation/log.h"
#include "platform/net/download_limit.h"
#include "tests/platform/ui/web_view_fixture.h"
#include "tests/support/net/loopback_http_server.h"
#include "tests/support/net/oversized_replies.h"

namespace platform {
namespace {

using testsupport::HTTPServerResponse;
using testsupport::LoopbackHTTPServer;

class WebViewBodyLimitTest : public WebViewTest {
protected:
    std::string lastEvent() const { return recorder->events.empty() ? "" : recorder->events.back(); }

    LoopbackHTTPServer server;
    testing::LogCapture logged;
};

// A body of exactly the limit: `head`, then a comment of the kind's own syntax to fill i
std::string bodyAtLimit(const std::string& head, const std::string& open, const std::string& close) {
    std::string body = head + open;
    body.append(kDownloadLimitBytes - body.size() - close.size(), 'x');
    return body + close;
}

TEST_F(WebViewBodyLimitTest, APageScriptOrFramePastTheLimitFailsWhileTheServerIsStillSending) {
    const std::string lost = "fail NSURLErrorDomain -1005";
    const std::string page = bodyAtLimit("<p>big</p>", "<!--", "-->");
    const std::string script = bodyAtLimit("ran.push('big');", "/*", "*/");
    const struct Kind {
        const char* name;
        std::string fullBody;
        std::function<void()> load;
        // What shows that the body ran (or failed) once the load ended.
        std::function<std::string()> outcome;
        std::string whole, overLimit;
    } kinds[] = {
        {"page", page, [this] { web->loadRequest(URLRequest(url(server.url("/body")))); },
         [this] { return lastEvent(); }, "finish", lost},
        {"script", script,
         [this] {
             web->loadHTMLStringBaseURL("<script>var ran = [];</script><script src='/body'></script>"
                                          "<script>ran.push('after');</script>",
                                          url(server.url("/")));
         },
         [this] { return eval("ran.join()") + (logged.contains("Script not loaded: /body") ? " logged" : ""); },
         "big,after", "after logged"},
        {"frame", page,
         [this] { web->loadHTMLStringBaseURL("<title>Top</title><iframe src='/body'></iframe>", url(server.url("/"))); },
         [this] { return lastEvent() + " " + web->page().title(); }, "finish Top", lost + " Top"},
    };
    for (const Kind& kind : kinds) {
        const struct {
            const char* name;
            HTTPServerResponse response;
            bool fits;
        } replies[] = {
            {"whole", HTTPServerResponse::text(200, kind.fullBody, "text/html"), true},
            {"endless", endlessReply().response, false},
            {"announced", announcedReply().response, false},
        };
        for (const auto& reply : replies) {
            SCOPED_TRACE(std::string(kind.name) + ", " + reply.name);
            server.route("/body", reply.response);
            recorder->events.clear();
            logged.clear();
            kind.load();
            settle();  // the endless reply never ends: only a fetch that stops at the limit gets here
            EXPECT_EQ(kind.outcome(), reply.fits ? kind.whole : kind.overLimit);
            server.releaseStalls();
        }
    }
}

TEST_F(WebViewBodyLimitTest, AScriptOrFrameNotLoadedIsLoggedAsAnExcerpt) {
    const std::string longAddress = "file:///" + std::string(1 << 20, 'a');
    web->loadHTMLStringBaseURL("<script src='" + longAddress + "'></script><iframe src='" + longAddress + "'></iframe>",
                               url("http://example.com/"));
    settle();
    for (const char* line : {"Script not loaded: file:///aaa", "Frame not loaded: file:///aaa"}) {
        SCOPED_TRACE(line);
        auto lines = logged.lines();
        auto it = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(line) != std::string::npos; });
        ASSERT_NE(it, lines.end());
        EXPECT_LT(it->size(), 1000u);
        EXPECT_NE(it->find("(" + std::to_string(longAddress.size()) + " bytes)"), std::string::npos);
    }
}

}  // namespace
}  // namespace platform
