// Every road out of the application that an ad network's page can take, each with a real page
// and its network's own bridge: a reader's tap lets at most one link out, and nothing leaves
// without one, whatever the page's script does in answer to the tap (a bridge's reply, the
// events of a batch the tap sent, an expression the bridge evaluates, a page event, the notice
// of a touch) and however long a tapped load redirects.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/ui/application.h"
#include "platform/ui/reader_tap.h"
#include "platform/ui/touch_driver.h"
#include "platform/ui/web_view.h"
#include "platform/ui/window.h"
#include "src/ads/admob/admob_web_view.h"
#include "src/ads/google/gad_ad_view.h"
#include "src/ads/google/gad_ad_view_controller.h"
#include "src/ads/google/gad_notification_center.h"
#include "src/ads/medialets/ads/mm_js_bridge.h"
#include "src/analytics/ads/flurry_ad_canvas_view_controller.h"
#include "src/analytics/flurry_api.h"
#include "tests/src/ads/google/google_test.h"
#include "tests/support/links_out_run.h"
#include "tests/support/net/loopback_http_server.h"

namespace {

using testsupport::HTTPServerResponse;

// The page's way out: fifty telephone links at once, then an app to leave for (AdMob's opener
// reads it).
constexpr const char* kLeave =
    "function leave() { for (var i = 0; i < 50; ++i) location = 'tel:555' + i;"
    " return JSON.stringify({a: 'app', u: 'vnx://app1'}); }";

// Hands a Medialets ad page's links to the page bridge, as an ad's controller does.
class MedialetsPage : public platform::WebViewDelegate {
public:
    explicit MedialetsPage(std::string folder) : folder_(std::move(folder)) {}
    bool webViewShouldStartLoadWithRequestNavigationType(platform::WebView& web, const platform::URLRequest& request,
                                                         platform::WebViewNavigationType type) override {
        return MMJSBridge::sharedInstance()->webViewShouldStartLoadWithRequest(web, request, type, nullptr, folder_);
    }
    void webViewDidFinishLoad(platform::WebView& web) override { MMJSBridge::sharedInstance()->webViewDidFinishLoad(web); }

private:
    std::string folder_;
};

class LeavingTheAppTest : public GoogleAdTest {
protected:
    LeavingTheAppTest() {
        app->setCanOpenScheme("vnx", true);
        window->makeKeyAndVisible();
    }

    std::string page(const std::string& head, const std::string& script) const {
        return "<html><head>" + head + "</head><body><p>ad</p><script>" + std::string(kLeave) + script +
               "</script></body></html>";
    }
    void waitForPage(platform::WebView& web) {
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !web.isLoading(); }, 10));
    }

    std::shared_ptr<platform::WebView> medialets(const std::string& script) {
        auto web = std::make_shared<platform::WebView>(platform::Rect(0, 0, 320, 50));
        medialetsPages_.push_back(std::make_shared<MedialetsPage>(home.home()));
        web->setDelegate(medialetsPages_.back());
        web->loadHTMLStringBaseURL(page("<script>" + MMJSBridge::coreJS() + "</script>", script),
                                   platform::URL::fileURLWithPath(home.home() + "/index.html"));
        waitForPage(*web);
        return web;
    }
    std::shared_ptr<platform::WebView> admob(const std::string& script) {
        auto web = AdMobWebView::create(platform::Rect(0, 0, 320, 460));
        web->loadHTMLStringBaseURL(page("", script), platform::URL::URLWithString(server.url("/ad.html")));
        waitForPage(*web);
        return web;
    }
    std::shared_ptr<platform::WebView> google(const std::string& script) {
        google_ = makeController();
        auto view = std::dynamic_pointer_cast<GADAdView>(google_->view());
        window->addSubview(view);
        view->setFrame({0, 380, 320, 50});
        view->webView()->loadHTMLStringBaseURL(page("", script), platform::URL::URLWithString(server.url("/ad.html")));
        waitForPage(*view->webView());
        return view->webView();
    }
    std::shared_ptr<platform::WebView> flurryCanvas(const std::string& script) {
        canvas_ = FlurryAdCanvasViewController::create();
        canvas_->view();
        canvas_->webView()->loadHTMLStringBaseURL(page("", script), platform::URL::URLWithString(server.url("/canvas.html")));
        waitForPage(*canvas_->webView());
        return canvas_->webView();
    }

    // Runs the loop on the manual clock, as the page's timers and the network go on: until the
    // page's load has ended and `expected` have left (or ten seconds), and two more seconds of
    // the page's timers after that.
    void runOn(platform::WebView& web, std::size_t before, std::size_t expected) {
        testsupport::runLinksOut(clock, 20);
        platform::RunLoop::main().runUntil(
            [&] { return !web.isLoading() && app->openedURLCount() - before >= expected; }, 10);
        testsupport::runLinksOut(clock, 20);
    }

    std::shared_ptr<platform::Application> app = platform::Application::sharedApplication();
    std::shared_ptr<platform::Window> window = std::make_shared<platform::Window>();
    testsupport::LoopbackHTTPServer server;
    std::vector<std::shared_ptr<MedialetsPage>> medialetsPages_;
    std::shared_ptr<GADAdViewController> google_;
    std::shared_ptr<FlurryAdCanvasViewController> canvas_;
};

TEST_F(LeavingTheAppTest, OneTapOpensAtMostOnceAndNothingLeavesWithoutOne) {
    // The store answers a referral by sending the reader on to the store; one hop waits for
    // the test's word, which comes after the tap's life when the row asks.
    server.route("/store", HTTPServerResponse::redirect(302, server.url("/app")));
    server.route("/app", HTTPServerResponse::text(200, "the app"));
    server.route("/late", [](const auto&) {
        auto r = HTTPServerResponse::redirect(302, "tel:5551234");
        r.stallAfter = 0;
        return r;
    });
    FlurryAPI::setAppStoreURL(server.url("/store"));
    const std::string store = server.url("/store");

    struct Road {
        const char* name;
        std::function<std::shared_ptr<platform::WebView>(const std::string&)> show;
        std::string script;                                 // the page's own
        std::function<void(platform::WebView&)> tap;        // the reader's, none when empty
        double answerAfter;                                 // seconds of the clock before a stalled answer goes
        std::size_t opened;                                 // what leaves: one tap, at most one
    };
    auto medialetsPage = [this](const std::string& s) { return medialets(s); };
    auto admobPage = [this](const std::string& s) { return admob(s); };
    auto googlePage = [this](const std::string& s) { return google(s); };
    auto canvasPage = [this](const std::string& s) { return flurryCanvas(s); };
    auto click = [](std::string link) { return [link](platform::WebView& web) { web.clickLink(link); }; };
    std::string batch = "mmbridge:batchedEvents?";
    for (int i = 0; i < 200; ++i) batch += "getSDKVersion&";
    const std::string timer = "var n = 0; setInterval(function () { location = 'tel:555' + n++; }, 100);";
    const Road roads[] = {
        {"Medialets: the bridge's reply", medialetsPage, "Device.SDKVersion = {set: leave};",
         click("mmbridge:getSDKVersion"), -1, 0},
        {"Medialets: a tapped batch", medialetsPage, "Device.SDKVersion = {set: leave};", click(batch), -1, 0},
        {"Medialets: the page's timer", medialetsPage, timer, {}, -1, 0},
        {"Medialets: a tapped link out", medialetsPage, timer, click("tel:5551234"), -1, 1},
        {"AdMob: an evaluated expression", admobPage, "", click("admob://open?vars=leave()"), -1, 1},
        {"AdMob: a page event from the close button", admobPage,
         "var admob = {onEvent: function () { leave(); }};",
         [](platform::WebView& web) {
             platform::ReaderTap tap;  // the reader's finger on the landing page's close button
             static_cast<AdMobWebView&>(web).notifyHtmlOfEvent("landingPageWillDisappear");
         },
         -1, 0},
        {"AdMob: a tapped load redirected past the tap's life", admobPage, "", click(server.url("/late")), platform::ReaderActivation::kSeconds + 1, 0},
        {"AdMob: a tapped load redirected in the tap's life", admobPage, "", click(server.url("/late")), 0.5, 1},
        {"Google: a callback's answer", googlePage, "",
         click("callback:/playAudio;id=9;onComplete=leave"), -1, 0},
        {"Google: a touch outside the expanded ad", googlePage,
         "var adsense = {mobileads: {afmanotify: {receiveMessage: function () { leave(); }}}};",
         [this](platform::WebView&) {
             GADNotificationCenter::postNotificationFromURLObject(*platform::URL::URLWithString("gmsg://x/resize?top=100"),
                                                                  google_);
             platform::TouchDriver::tap(window, {10, 20});
         },
         -1, 0},
        {"Flurry: the canvas's timer", canvasPage,
         "var n = 0; setInterval(function () { location = '" + store + "?n=' + n++; }, 100);", {}, -1, 0},
        {"Flurry: a tapped store link", canvasPage, "", click(store + "?go=1"), -1, 1},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        auto web = road.show(road.script);
        ASSERT_TRUE(web);
        const std::size_t before = app->openedURLCount();
        const std::size_t requests = server.requestCount();
        if (road.tap) road.tap(*web);
        if (road.answerAfter >= 0) {
            ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return server.requestCount() > requests; }, 10));
            clock.advance(road.answerAfter);
            server.releaseStalls();
        }
        runOn(*web, before, road.opened);
        EXPECT_EQ(app->openedURLCount() - before, road.opened);
        web->stopLoading();
        // A tap's activation ends with its row.
        clock.advance(platform::ReaderActivation::kSeconds + 1);
    }
}

}  // namespace
