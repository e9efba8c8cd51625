// What the web view tests share: a delegate that records what it hears, and a fixture
// with a view on a fresh home.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/clock.h"
#include "platform/foundation/format.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/web_view.h"
#include "tests/support/temp_home.h"

namespace platform {

// `text` written `count` times over: the pages that crowd a document with one shape.
inline std::string copiesOf(int count, const std::string& text) {
    std::string out;
    out.reserve(text.size() * std::size_t(count));
    for (int i = 0; i < count; ++i) out += text;
    return out;
}

// `tags` tags named `tag`, each with `perTag` attribute names no other tag has: within the
// bound of one tag, and costly for the parser together (a second <html> or <body> is
// dropped or merged into the first, and either way every new name is one more for the
// parser to keep).
inline std::string newNamesOnEveryTag(const std::string& tag, int tags, int perTag, int firstTag = 0) {
    std::string out;
    for (int t = firstTag; t < firstTag + tags; ++t) {
        out += "<" + tag;
        for (int i = 0; i < perTag; ++i) out += " n" + std::to_string(t) + "x" + std::to_string(i);
        out += ">";
    }
    return out;
}

// Records what the web view tells its delegate, in order.
class Recorder : public WebViewDelegate {
public:
    bool webViewShouldStartLoadWithRequestNavigationType(WebView&, const URLRequest& request,
                                                         WebViewNavigationType type) override {
        events.push_back(format("ask %d %@", int(type), request.url().absoluteString()));
        requests.push_back(request);
        return decide ? decide(request, type) : true;
    }
    void webViewDidStartLoad(WebView&) override { events.push_back("start"); }
    void webViewDidFinishLoad(WebView& web) override {
        events.push_back("finish");
        if (onFinish) onFinish(web);
    }
    void webViewDidFailLoadWithError(WebView&, const Error& e) override {
        events.push_back(format("fail %@ %ld", e.domain, e.code));
    }

    std::vector<std::string> events;
    std::vector<URLRequest> requests;
    std::function<bool(const URLRequest&, WebViewNavigationType)> decide;
    std::function<void(WebView&)> onFinish;
};

class WebViewTest : public testing::TempHomeTest {
protected:
    void SetUp() override {
        web = std::make_shared<WebView>(Rect(0, 0, 320, 460));
        web->setDelegate(recorder);
    }

    // Runs the main loop until the load in progress has ended.
    void settle() { ASSERT_TRUE(RunLoop::main().runUntil([&] { return !web->isLoading(); }, 20)); }

    static URL url(const std::string& text) { return *URL::URLWithString(text); }

    // Runs `script` in the page on show and gives its result as text.
    std::string eval(const std::string& script) { return web->stringByEvaluatingJavaScriptFromString(script); }

    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<WebView> web;
};

// A view whose pages are given as strings, on a clock that moves only when the test says,
// with the log captured.
class ScriptedPageTest : public WebViewTest {
protected:
    // Loads `html` as the document at http://example.com/page.html and waits for its end.
    void show(const std::string& html) {
        web->loadHTMLStringBaseURL(html, url("http://example.com/page.html"));
        settle();
    }

    testing::ManualClock clock;
    testing::LogCapture logged;
};

}  // namespace platform
