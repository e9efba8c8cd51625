// A page's frames: each asked of the delegate as "other", then started and ended on its
// own after the page finished; a new load or stopLoading ends them.
#include <gtest/gtest.h>

#include "platform/ui/web_view.h"
#include "tests/platform/ui/web_view_fixture.h"
#include "tests/support/net/loopback_http_server.h"

namespace platform {
namespace {

using testsupport::HTTPServerResponse;
using testsupport::LoopbackHTTPServer;

TEST_F(WebViewTest, FramesLoadAfterThePageEachWithItsOwnStartAndEnd) {
    LoopbackHTTPServer server;
    server.route("/ad.html", HTTPServerResponse::text(200, "<iframe src=\"frame.html\"></iframe><iframe src=\"missing.html\">"
                                                           "</iframe><frame src=\"about:blank\">",
                                                      "text/html"));
    server.route("/frame.html", HTTPServerResponse::text(200, "<p>inner</p>", "text/html"));
    server.route("/missing.html", HTTPServerResponse::text(404, "gone", "text/html"));
    web->loadRequest(URLRequest(url(server.url("/ad.html"))));
    settle();
    // The page itself is asked with type 5 too, the same type its frames are asked with below.
    EXPECT_EQ(recorder->events.at(0), "ask 5 " + server.url("/ad.html"));
    // The page's start and finish come before any frame is asked, so frames are asked only once
    // the page has finished, in document order, the plain frame element included.
    EXPECT_EQ(std::vector<std::string>(recorder->events.begin() + 1, recorder->events.begin() + 6),
              (std::vector<std::string>{"start", "finish", "ask 5 " + server.url("/frame.html"),
                                        "ask 5 " + server.url("/missing.html"), "ask 5 about:blank"}));
    // The page plus its three frames: four starts and four finishes, the 404 frame among them.
    std::size_t starts = 0, finishes = 0;
    for (const auto& e : recorder->events) {
        starts += e == "start";
        finishes += e == "finish";
    }
    EXPECT_EQ(starts, 4u);
    EXPECT_EQ(finishes, 4u) << "an error page is a page too";
    // Frame content stays out of the page's own document and request.
    EXPECT_EQ(web->documentHTML().find("<p>inner</p>"), std::string::npos) << "the page keeps its own document";
    EXPECT_EQ(web->request()->url().absoluteString(), server.url("/ad.html"));
}

TEST_F(WebViewTest, ARefusedFrameIsNotLoadedAndStoppingEndsTheOthers) {
    recorder->decide = [](const URLRequest& r, WebViewNavigationType) {
        return r.url().absoluteString() != "about:blank#refused";
    };
    // Holding loads lets the test end the page's load with finishLoad at a moment it chooses.
    web->setHoldsLoads(true);
    // With no base URL, the page is asked of the delegate as about:blank.
    web->loadHTMLStringBaseURL("<iframe src=\"about:blank#refused\"></iframe><iframe src=\"about:blank#kept\"></iframe>",
                               std::nullopt);
    // Waits for the page's own start before releasing its load.
    RunLoop::main().runUntil([&] { return !recorder->events.empty() && recorder->events.back() == "start"; }, 5);
    web->finishLoad();
    // The kept frame starts on a later pass; stopping before it ends reports a cancel.
    RunLoop::main().runUntil([&] { return recorder->events.back() == "start"; }, 5);
    EXPECT_TRUE(web->isLoading());
    web->stopLoading();
    EXPECT_FALSE(web->isLoading());
    // The refused frame is asked but never starts. Only the kept frame fails, with a cancel, and
    // the page's finish stands.
    EXPECT_EQ(recorder->events,
              (std::vector<std::string>{"ask 5 about:blank", "start", "finish", "ask 5 about:blank#refused",
                                        "ask 5 about:blank#kept", "start", "fail NSURLErrorDomain -999"}));
}

TEST_F(WebViewTest, APageFromTheNetworkOpensNoFileInAFrame) {
    LoopbackHTTPServer server;
    server.route("/page.html", HTTPServerResponse::text(200, "<iframe src=\"file:///etc/passwd\"></iframe>", "text/html"));
    web->loadRequest(URLRequest(url(server.url("/page.html"))));
    settle();
    // The file frame is never even asked of the delegate; only the page's ask, start and finish
    // appear.
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"ask 5 " + server.url("/page.html"), "start", "finish"}));
}

}  // namespace
}  // namespace platform
