/*
 * Presents the canvas page over a screenshot of the screen and hands it the ad's URL and title by
 * script once it loads. The constructor asks the base class for a window screenshot;
 * presentCanvasFromViewUrlTitleDelegate stores the URL and title, marks the canvas page and the
 * ad's address as trusted, starts loading the static canvas page and takes over the screen. The
 * load callbacks then either call the page's cb function or close the canvas.
 */
#include "src/ads/admob/admob_canvas_controller.h"

#include "platform/foundation/script_literal.h"
#include "platform/foundation/url.h"
#include "platform/net/url_request.h"
#include "platform/ui/application.h"
#include "platform/ui/image_view.h"
#include "platform/ui/screen.h"
#include "src/ads/admob/admob_servers.h"

namespace {

// The canvas web view's fixed size in points, centred in the application frame.
constexpr platform::Size kCanvasSize{320, 295};
// The timeout of the canvas page request, in seconds.
constexpr double kCanvasTimeout = 600;
constexpr int kGrowFromBanner = 1;

}  // namespace

std::shared_ptr<AdMobCanvasController> AdMobCanvasController::initWithTransparency(bool transparent) {
    auto canvas = std::make_shared<AdMobCanvasController>(transparent);
    canvas->attachWebView();
    return canvas;
}

AdMobCanvasController::AdMobCanvasController(bool transparent) : AdMobWebViewController(transparent) {
    setUseWindowScreenshot(true);
}

std::string AdMobCanvasController::canvasPageURL() { return AdMobServers::staticURL("/static/iphone/canvas.html"); }

void AdMobCanvasController::presentCanvasFromViewUrlTitleDelegate(const std::shared_ptr<AdMobView>& adView,
                                                                  const std::string& url, std::optional<std::string> title,
                                                                  std::weak_ptr<AdMobDelegateWrapper> delegate) {
    auto address = platform::URL::URLWithString(url);
    canvasUrl_ = (address ? address->absoluteString() : url) + "#sdk";
    canvasTitle_ = std::move(title);
    // The canvas page's commands come from the static server's page or from the canvas
    // it shows; no other page the reader reaches from there may run a click action.
    webView()->addTrustedOrigin(platform::URL::URLWithString(canvasPageURL()));
    webView()->addTrustedOrigin(address);
    if (auto page = platform::URL::URLWithString(canvasPageURL()))
        webView()->loadRequest(
            platform::URLRequest(*page, platform::URLRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData, kCanvasTimeout));
    commandeerScreenFromAdViewAnimationDelegate(adView, kGrowFromBanner, std::move(delegate));
}

bool AdMobCanvasController::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) {
    // When orientation changes are off, only the orientation the screenshot was taken in is
    // accepted.
    if (!shouldChangeOrientation()) return orientation == windowScreenshotOrientation();
    return AdMobWebViewController::shouldAutorotateToInterfaceOrientation(orientation);
}

// The bounds passed in are ignored; the layout comes from the application frame, turned to the
// status bar's current orientation.
void AdMobCanvasController::loadViewWithBounds(const platform::Rect&) {
    auto orientation = platform::Application::sharedApplication()->statusBarOrientation();
    auto frame = convertApplicationFrameToOrientation(platform::Screen::applicationFrame(), orientation);
    // The screenshot is placed at the origin at its own size, behind the web view, which is added
    // after it.
    if (auto& picture = windowScreenshot()) {
        picture->setFrame(platform::Rect(0, 0, picture->bounds().size.width, picture->bounds().size.height));
        modalContentView()->addSubview(picture);
    }
    // For example, a 320 x 480 frame centres the 320 x 295 canvas at (0, 92.5).
    webView()->setFrame(platform::Rect((frame.size.width - kCanvasSize.width) * 0.5,
                                       (frame.size.height - kCanvasSize.height) * 0.5, kCanvasSize.width,
                                       kCanvasSize.height));
    webView()->setAutoresizingMask(kFlexibleMargins);
    modalContentView()->addSubview(webView());
}

bool AdMobCanvasController::webViewDidFinishLoad(AdMobWebView& webView) {
    // Read before firstLoadOrReloadDidEnd, so it reflects the state before this load is counted.
    // Later finishes return early and never call cb a second time.
    bool first = !loaded();
    firstLoadOrReloadDidEnd();
    if (!first) return true;
    // A page with no `admob` object is not the canvas page, so the canvas closes instead of
    // calling cb.
    if (webView.stringByEvaluatingJavaScriptFromString("typeof(admob)") == "undefined") {
        relinquishScreen();
        return true;
    }
    webView.stringByEvaluatingJavaScriptFromString(
        "cb(" + platform::scriptStringLiteral(canvasUrl_, platform::ScriptQuote::Single) + ", " +
        platform::scriptStringLiteral(canvasTitle_.value_or(""), platform::ScriptQuote::Single) + ")");
    return true;
}

bool AdMobCanvasController::webViewDidFailLoadWithError(AdMobWebView&, const platform::Error&) {
    // Only a failure before the first successful load closes the canvas; later failures leave it
    // open.
    if (!loaded()) relinquishScreen();
    return true;
}
