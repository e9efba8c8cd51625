// A page whose bridge has the HTTP client fetch for it, again and again from each reply,
// is one page's work throughout: what the application does with each reply is charged to
// the page's account, so the page is stopped once it has spent that, as a page that spins.
// A real page in a real web view; the bridge is the application's delegate, as the ad
// libraries' are.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/log.h"
#include "platform/ui/script_limits.h"
#include "src/http/asi_http_request.h"
#include "tests/platform/ui/web_view_fixture.h"
#include "tests/support/net/loopback_http_server.h"
#include "tests/support/processor_time.h"

namespace platform {
namespace {

using testsupport::HTTPServerResponse;
using testsupport::threadProcessorSeconds;

// "fetch:" from the page starts a request; its reply, once the application has read it
// (some CPU time of the main thread), is handed to the page's fetched().
class FetchingBridge : public Recorder, public ASIHTTPRequestDelegate {
public:
    bool webViewShouldStartLoadWithRequestNavigationType(WebView& view, const URLRequest& request,
                                                         WebViewNavigationType type) override {
        if (request.url().scheme() != "fetch") return true;
        auto fetch = ASIHTTPRequest::requestWithURL(address);
        fetch->setDelegate(self.lock());
        fetch->startAsynchronous();
        return false;
    }
    void requestFinished(const std::shared_ptr<ASIHTTPRequest>&) override {
        ++replies;
        double until = threadProcessorSeconds() + kReadingSeconds;
        while (threadProcessorSeconds() < until) {
        }
        if (auto view = web.lock()) view->stringByEvaluatingJavaScriptFromString("fetched()");
    }

    static constexpr double kReadingSeconds = 0.05;
    std::optional<URL> address;
    std::weak_ptr<FetchingBridge> self;
    std::weak_ptr<WebView> web;
    int replies = 0;
};

class ASIPageAccount : public WebViewTest {
protected:
    static ScriptLimits limits() {
        ScriptLimits l;
        l.accountSeconds = 0.5;
        l.accountSecondsPerSecond = 0;  // no refill: however busy the machine, the same bound
        return l;
    }
    testing::PageScriptLimits pageLimits{limits()};
    testing::LogCapture logged;
    testsupport::LoopbackHTTPServer server;
};

TEST_F(ASIPageAccount, APageFetchingThroughItsBridgeFromEveryReplyIsStopped) {
    server.route("/next", HTTPServerResponse::text(200, "more"));
    auto bridge = std::make_shared<FetchingBridge>();
    bridge->address = url(server.url("/next"));
    bridge->self = bridge;
    bridge->web = web;
    web->setDelegate(bridge);

    double start = threadProcessorSeconds();
    web->loadHTMLStringBaseURL("<script>function fetched() { location.href = 'fetch:again'; }"
                               "location.href = 'fetch:first';</script>",
                               url("http://example.com/fetching.html"));
    // Unbounded, the page fetches for ever: a bound on the wait, far past its account.
    const double ceiling = 20 * limits().accountSeconds;
    auto stopped = [&] { return logged.contains("JavaScript stopped in "); };
    RunLoop::main().runUntil([&] { return stopped() || threadProcessorSeconds() - start > ceiling; }, 600);
    double seconds = threadProcessorSeconds() - start;
    std::printf("%d replies, %.2f s of the thread\n", bridge->replies, seconds);
    EXPECT_TRUE(stopped());
    // Its account, the reply under way when it was spent, and room for the load and the
    // fetches' own work.
    EXPECT_LT(seconds, limits().accountSeconds + FetchingBridge::kReadingSeconds + 1.0);

    EXPECT_EQ(testsupport::linesContaining(logged.lines(), "JavaScript stopped in "), 1u);
}

}  // namespace
}  // namespace platform
