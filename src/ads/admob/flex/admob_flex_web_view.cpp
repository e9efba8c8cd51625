/*
 * Drives a flex ad's web-page element from load to readiness and relays the ad's lifecycle to the
 * page. There are three routes to ready: an HTML load counts at its start, a page without data at
 * its finish, and a page with data only after answering the admob.init call. The flex ad is held
 * weakly and is told at most once that the asset loaded. The 10 s timeout is a main-run-loop
 * perform named "webViewDidNotRespond" with this view as target; the page's "ready" cancels it,
 * and so does the destructor. A landing page or termination blocks clicks until the landing page
 * is dismissed.
 */
#include "src/ads/admob/flex/admob_flex_web_view.h"

#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/run_loop.h"
#include "src/ads/admob/admob_controller.h"
#include "src/ads/admob/admob_delegate_wrapper.h"
#include "src/ads/admob/admob_opener.h"
#include "src/ads/admob/flex/admob_flex_ad.h"
#include "src/ads/admob/flex/admob_flex_ad_container_view.h"
#include "src/formats/json_script_text.h"

namespace {
constexpr double kReadyTimeout = 10.0;
// The opener's animation from the banner, as a click on the ad has it.
constexpr int kOpenFromFlexAdAnimation = 2;
}  // namespace

std::shared_ptr<AdMobFlexWebView> AdMobFlexWebView::create(platform::Rect frame) {
    auto view = std::make_shared<AdMobFlexWebView>(frame);
    // The delegate is set here rather than in the constructor because the view's shared pointer
    // exists only once make_shared has returned.
    view->platform::WebView::setDelegate(platform::pointerCast<platform::WebViewDelegate>(view));
    return view;
}

AdMobFlexWebView::AdMobFlexWebView(platform::Rect frame) : AdMobFlexTouchRecordingView(frame) { setTransparent(true); }

// Drops every delayed perform registered with this view as target, including a pending ready
// timeout.
AdMobFlexWebView::~AdMobFlexWebView() { platform::RunLoop::main().cancelPerforms(this); }

void AdMobFlexWebView::loadHTMLStringBaseURL(const std::string& html, const std::optional<platform::URL>& baseURL) {
    addTrustedOrigin(baseURL);
    // Set before the load begins so that webViewDidStartLoad, which may follow, already sees it.
    readyWhenLoadStarts_ = true;
    platform::WebView::loadHTMLStringBaseURL(html, baseURL);
}

void AdMobFlexWebView::assetFailedToLoad() {
    if (auto flexAd = flexAd_.lock()) flexAd->assetFailedToLoad();
}

void AdMobFlexWebView::readyToShow() {
    // Readiness can arrive from the load start, the load finish and the page's "ready"; this guard
    // lets only the first one reach assetLoaded.
    if (notifiedReadyState_) return;
    notifiedReadyState_ = true;
    if (auto flexAd = flexAd_.lock()) flexAd->assetLoaded();
}

void AdMobFlexWebView::feedDataThroughJavaScript() {
    // Runs at most once and never before the page has finished loading; the call at finish time is
    // the one that fires it.
    if (passedDataToWebView_ || !webViewHasLoaded_) return;
    passedDataToWebView_ = true;
    // A null value is written as the literal null, so admob.init always receives two arguments.
    auto json = [](const platform::Value& value) { return value.isNull() ? std::string("null") : scriptJSONText(value); };
    stringByEvaluatingJavaScriptFromString("admob.init(" + json(dataForWebView_) + ", " + json(sdkDataForWebView_) + ")");
    std::weak_ptr<AdMobFlexWebView> weakSelf = platform::pointerCast<AdMobFlexWebView>(selfView());
    // The weak capture keeps the pending timeout from holding the view alive, and the name lets
    // "ready" cancel just this perform.
    platform::RunLoop::main().performAfterDelay(this, "webViewDidNotRespond", kReadyTimeout, [weakSelf] {
        if (auto self = weakSelf.lock()) self->webViewDidNotRespond();
    });
}

void AdMobFlexWebView::webViewDidNotRespond() { assetFailedToLoad(); }

void AdMobFlexWebView::webViewDidStartLoad(platform::WebView& webView) {
    AdMobWebView::webViewDidStartLoad(webView);
    if (readyWhenLoadStarts_) readyToShow();
}

void AdMobFlexWebView::webViewDidFinishLoad(platform::WebView& webView) {
    // Set before the base call and before feeding data, because feedDataThroughJavaScript returns
    // early while this is false.
    webViewHasLoaded_ = true;
    AdMobWebView::webViewDidFinishLoad(webView);
    // With data, readiness waits for the page's answer. Without data, the finished load is the
    // readiness; for an HTML load it already fired at the start, so the guard ignores this call.
    if (!dataForWebView_.isNull()) feedDataThroughJavaScript();
    else readyToShow();
}

void AdMobFlexWebView::webViewDidFailLoadWithError(platform::WebView&, const platform::Error&) { assetFailedToLoad(); }

void AdMobFlexWebView::handleBridgeCommand(const std::string& command, const platform::Value& arguments,
                                           const std::string& commandURL) {
    if (command == "ready") {
        // A "ready" from another origin is dropped whole, so the timeout keeps running.
        if (!commandIsFromOwnPage(command)) return;
        dataProcessed_ = true;
        platform::RunLoop::main().cancelPerforms(this, "webViewDidNotRespond");
        // Only the string "true" counts. For example, success=false, a missing key or a non-string
        // value fails the asset.
        const platform::ValueString* success = arguments["success"].stringIf();
        if (success && *success == "true") readyToShow();
        else assetFailedToLoad();
        return;
    }
    if (command == "movie") {
        if (commandIsFromOwnPage(command)) runMovieCommand(arguments);
        return;
    }
    // Every other command, and "movie" only after the check above, is handled by the base web
    // view.
    AdMobWebView::handleBridgeCommand(command, arguments, commandURL);
}

std::shared_ptr<AdMobOpener> AdMobFlexWebView::openerForLinkInitWithJSON(const std::string& link,
                                                                        const std::optional<platform::Data>& json) {
    auto opener = AdMobWebView::openerForLinkInitWithJSON(link, json);
    // The open animation is attached only when there is both an opener and a banner; otherwise the
    // opener is returned as the base made it.
    if (auto shownIn = banner(); opener && shownIn) opener->setOpenAnimationFromAd(kOpenFromFlexAdAnimation, shownIn);
    return opener;
}

std::shared_ptr<AdMobView> AdMobFlexWebView::banner() const {
    auto container = containerView();
    // The container's controller comes first. The wrapper is the fallback, for the time before the
    // ad is placed in a container.
    if (auto controller = container ? container->controller() : nullptr) return controller->view();
    auto wrapper = pubDelegate();
    return wrapper ? wrapper->adView() : nullptr;
}

void AdMobFlexWebView::viewDidAppear() {
    addAnimationTo(*this);
    notifyHtmlOfEvent("onScreen");
}

void AdMobFlexWebView::applicationWillTerminate() {
    // Once set here, only didDismissFullScreenModal clears it again.
    preventClicks_ = true;
    notifyHtmlOfEvent("applicationWillTerminate");
}

void AdMobFlexWebView::willPresentFullScreenModal() {
    preventClicks_ = true;
    notifyHtmlOfEvent("landingPageWillAppear");
}

void AdMobFlexWebView::didPresentFullScreenModal() { notifyHtmlOfEvent("landingPageDidAppear"); }

void AdMobFlexWebView::willDismissFullScreenModal() { notifyHtmlOfEvent("landingPageWillDisappear"); }

void AdMobFlexWebView::didDismissFullScreenModal() {
    notifyHtmlOfEvent("landingPageDidDisappear");
    // Cleared only after the page has been sent the disappear event.
    preventClicks_ = false;
}
