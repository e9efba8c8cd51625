/*
 * Shows an ad's expanded HTML page in a full-screen view that slides up over the application and
 * slides back down to close. expandForController builds the page for an opening controller, adds
 * it to the first window and sends viewWillAppear, which points the page bridge at it and loads
 * the page with the view hidden. The first finished load reveals the page and runs the expand
 * animation; dismissAd runs the collapse, hands the bridge its earlier delegate back and detaches
 * from the opener. displayed_ and collapsing_ keep these steps from running twice, and
 * touchIgnoringsOwed_ counts the application-wide touch blocks this page must end when an
 * animation stops.
 */
#include "src/ads/medialets/ads/mm_modal_ad_view_controller.h"

#include "platform/foundation/date.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/application.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/device_orientation.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"
#include "src/ads/medialets/ads/medialets_ad_view.h"
#include "src/ads/medialets/ads/medialets_app_windows.h"
#include "src/ads/medialets/ads/mm_cached_ad.h"
#include "src/ads/medialets/ads/mm_js_bridge_seam.h"
#include "src/ads/medialets/analytics/medialets_analytics_manager.h"
#include "src/ads/medialets/analytics/medialets_event.h"

namespace {

constexpr const char* kExpandAnimation = "expand";
constexpr const char* kCollapseAnimation = "collapse";
constexpr double kModalSlideSeconds = 0.5;
constexpr double kBarHeight = 44;
constexpr const char* kDefaultTitle = "Advertisement";

// The device's orientation as the page's angle.
int angleForDeviceOrientation(platform::DeviceOrientation orientation) {
    // Portrait, and any orientation not listed, reads as 0.
    switch (orientation) {
        case platform::DeviceOrientation::PortraitUpsideDown: return 180;
        case platform::DeviceOrientation::LandscapeLeft: return 90;
        case platform::DeviceOrientation::LandscapeRight: return -90;
        default: return 0;
    }
}

}  // namespace

MMModalAdViewController::MMModalAdViewController() {
    const auto& bridge = MMJSBridgeSeam::installed();
    // The bridge's delegate at construction is saved so dismissAd can hand it back.
    if (bridge.delegate) oldBridgeDelegate_ = bridge.delegate();
}

MMModalAdViewController::~MMModalAdViewController() {
    // Clearing the web view's delegate keeps a late callback from reaching a destroyed controller.
    if (webView_) webView_->setDelegate({});
    platform::NotificationCenter::defaultCenter().removeObserver(orientationObserver_.get());
}

std::shared_ptr<MMModalAdViewController> MMModalAdViewController::selfModal() {
    return platform::pointerCast<MMModalAdViewController>(selfController());
}

std::shared_ptr<MedialetsAdView> MMModalAdViewController::adView() const {
    auto controller = adVC_.lock();
    // Once the opener is gone this is null, and the steps that need the ad view are skipped.
    return controller ? controller->adView() : nullptr;
}

std::shared_ptr<MedialetsAdViewController> MMModalAdViewController::expandForController(
    MedialetsAdViewController& controller) {
    auto modal = std::make_shared<MMModalAdViewController>();
    modal->setAdVC(platform::pointerCast<MedialetsAdViewController>(controller.selfController()));
    modal->setEvent(controller.event());
    // The opener began ignoring touches; the page ends it once it is in place (or gone).
    modal->takeOverTouchIgnoring();
    if (auto window = medialets::firstWindow()) window->addSubview(modal->view());
    // The view is added, not presented, so viewWillAppear is sent by hand; it starts the page
    // load.
    modal->sendViewWillAppear(false);
    return modal;
}

void MMModalAdViewController::loadView() {
    auto controller = adVC_.lock();
    const auto ad = controller ? controller->ad() : nullptr;
    const platform::Rect screen = platform::Screen::bounds();
    auto page = std::make_shared<platform::View>(screen);
    // Exclusive touch keeps other views from taking touches at the same time while the page is up.
    page->setExclusiveTouch(true);
    setView(page);
    // Without an ad the page stays empty with no web view, which viewWillAppear treats as nothing
    // to show.
    if (!ad) return;

    const double width = ad->expandedWidth, height = ad->expandedHeight;
    // The web view sits on the bottom of the screen: on a screen 480 high, a page 300 high starts
    // at y 180.
    webView_ = std::make_shared<platform::WebView>(platform::Rect(0, screen.size.height - height, width, height));
    webView_->setDelegate(platform::pointerCast<platform::WebViewDelegate>(selfModal()));
    webView_->setOpaque(!ad->transparentBackground);
    webView_->setBackgroundColor(ad->transparentBackground ? platform::Color::clearColor()
                                                           : platform::Color::blackColor());
    webView_->setScalesPageToFit(false);
    page->addSubview(webView_);
    if (ad->displaysCloseButton) addNavigationBar();
}

void MMModalAdViewController::addNavigationBar() {
    auto controller = adVC_.lock();
    const auto ad = controller ? controller->ad() : nullptr;
    if (!ad) return;
    auto item = std::make_shared<platform::NavigationItem>(
        ad->expandedTitle && !ad->expandedTitle->empty() ? *ad->expandedTitle : kDefaultTitle);
    auto done = std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::Done);
    done->setTargetAction(selfController(), [weak = std::weak_ptr(selfModal())](platform::BarButtonItem&) {
        if (auto self = weak.lock()) self->doneButtonAction();
    });
    item->setRightBarButtonItem(done);
    const double height = view()->frame().size.height;
    navigationBar_ = std::make_shared<platform::NavigationBar>(
        platform::Rect(0, height - ad->expandedHeight - kBarHeight, ad->expandedWidth, kBarHeight));
    navigationBar_->setTintColor(platform::Color::blackColor());
    navigationBar_->pushNavigationItemAnimated(item, false);
    view()->addSubview(navigationBar_);
}

void MMModalAdViewController::viewWillAppear(bool) {
    // Kept hidden until the first load finishes; webViewDidFinishLoad reveals it.
    view()->setHidden(true);
    auto controller = adVC_.lock();
    const auto ad = controller ? controller->ad() : nullptr;
    auto adView = this->adView();
    auto file = ad ? ad->expandedMainFilePath() : std::nullopt;
    auto page = file ? platform::readFileString(*file) : std::nullopt;
    auto folder = ad ? ad->path() : std::nullopt;
    auto& bridge = MMJSBridgeSeam::installed();
    // The bridge now talks to this page until dismissAd restores the saved delegate.
    if (bridge.setDelegate) bridge.setDelegate(std::weak_ptr<MedialetsAdViewController>(selfModal()));
    if (!webView_ || !page || !folder || !adView) {
        // Nothing to show (no page inside the ad's folder): the page goes as a failed load
        // does, once its opener holds it.
        platform::RunLoop::main().post([weak = std::weak_ptr(selfModal())] {
            if (auto self = weak.lock()) self->dismissAd();
        });
        return;
    }
    // The ad view processes the page text before it loads. The folder as base URL makes relative
    // paths in the page resolve inside the ad.
    std::string html = adView->updateURLWithKeyValuePairs(*page);
    MedialetsAnalyticsManager::logDebug("expand:%@", html);
    // Set only around the call, so load checks made during it let the page through.
    loadingOwnPage_ = true;
    webView_->loadHTMLStringBaseURL(html, platform::URL::fileURLWithPath(*folder, true));
    loadingOwnPage_ = false;
}

void MMModalAdViewController::viewWillDisappear(bool) {
    if (!webView_) return;
    loadingOwnPage_ = true;
    // Loading an empty document on the way out replaces the ad page in the web view.
    webView_->loadHTMLStringBaseURL("<html></html>", std::nullopt);
    loadingOwnPage_ = false;
}

bool MMModalAdViewController::webViewShouldStartLoadWithRequestNavigationType(
    platform::WebView& webView, const platform::URLRequest& request, platform::WebViewNavigationType navigationType) {
    // The expanded file itself is no link: it always loads.
    if (loadingOwnPage_) return true;
    auto adView = this->adView();
    if (!adView || !adView->delegate()) {
        MedialetsAnalyticsManager::logInternal("Ad WebView got URL request and it shouldnt");
        // With no ad view or no delegate, every load other than the page's own is refused.
        return false;
    }
    MedialetsAnalyticsManager::logDebugOrInternal("Ad WebView got URL request and it shouldnt");
    const auto& decide = MMJSBridgeSeam::installed().shouldStartLoad;
    if (!decide) return true;
    auto controller = adVC_.lock();
    auto folder = controller && controller->ad() ? controller->ad()->path() : std::nullopt;
    return decide(webView, request, navigationType, *adView, folder.value_or(""));
}

void MMModalAdViewController::webViewDidStartLoad(platform::WebView& webView) {
    auto adView = this->adView();
    const auto& forward = MMJSBridgeSeam::installed().webViewDidStartLoad;
    if (adView && adView->delegate() && forward) forward(webView);
}

void MMModalAdViewController::webViewDidFinishLoad(platform::WebView& webView) {
    auto keep = selfModal();
    auto adView = this->adView();
    const auto& forward = MMJSBridgeSeam::installed().webViewDidFinishLoad;
    if (adView && adView->delegate() && forward) forward(webView);
    // Later loads only forward to the bridge. The page is revealed once, and not at all once it is
    // collapsing.
    if (displayed_ || collapsing_) return;
    displayed_ = true;
    view()->setHidden(false);
    displayAd();
}

void MMModalAdViewController::webViewDidFailLoadWithError(platform::WebView&, const platform::Error& error) {
    MedialetsAnalyticsManager::logInternal("modal ad web view failed load with error: %@ %@", error.description(),
                                           error.userInfo["NSErrorFailingURLStringKey"].stringValue());
    // A page that never showed would leave the application ignoring touches: it collapses.
    if (!displayed_ && !collapsing_) dismissAd();
}

void MMModalAdViewController::displayAd() {
    auto keep = selfModal();
    auto controller = adVC_.lock();
    const auto ad = controller ? controller->ad() : nullptr;
    if (auto adView = this->adView()) adView->willExpand();
    auto application = platform::Application::sharedApplication();
    appStatusBarWasHidden_ = application->isStatusBarHidden();
    // The status bar is hidden when the page and bar do not fit under it. For example, 300 + 44 =
    // 344 needed against 480 - 20 = 460 below keeps it, while 450 + 44 = 494 hides it.
    const double needed = (ad ? ad->expandedHeight : 0) + (ad && ad->displaysCloseButton ? kBarHeight : 0);
    const double below = platform::Screen::bounds().size.height - application->statusBarFrame().size.height;
    if (needed > below) application->setStatusBarHidden(true, true);

    const platform::Rect home = view()->frame();
    // The view starts one height lower, off the bottom, and animates back to its own frame, so it
    // slides up.
    view()->setFrame(platform::Rect(home.origin.x, home.origin.y + home.size.height, home.size.width, home.size.height));
    platform::View::beginAnimationsContext(kExpandAnimation, nullptr);
    platform::View::setAnimationDelegate(std::weak_ptr<void>(keep));
    platform::View::setAnimationCurve(platform::ViewAnimationCurve::EaseOut);
    platform::View::setAnimationDuration(kModalSlideSeconds);
    // The closure holds the controller strongly, keeping it alive until the animation reports its
    // end.
    platform::View::setAnimationDidStopSelector([keep](const std::string& id, bool, void*) { keep->animationDidStop(id); });
    view()->setFrame(home);
    platform::View::commitAnimations();
}

void MMModalAdViewController::animationDidStop(const std::string& animationID) {
    auto keep = selfModal();
    if (animationID == kExpandAnimation) {
        if (auto adView = this->adView()) adView->didExpand();
        // Orientation updates start only once the page is fully expanded; each later change
        // reaches the page as an angle.
        platform::NotificationCenter::defaultCenter().addObserver(
            orientationObserver_, platform::kDeviceOrientationDidChangeNotification, nullptr,
            [weak = std::weak_ptr(keep)](const platform::Notification&) {
                if (auto self = weak.lock()) self->orientationDidChange();
            });
    } else {
        // Any ID other than the expand, which here means the collapse, ends the page.
        collapseEnded();
    }
    // Touches resume after either animation, since both the opener and dismissAd blocked them.
    endOwedTouchIgnoring();
}

void MMModalAdViewController::collapseEnded() {
    view()->removeFromSuperview();
    auto controller = adVC_.lock();
    // didCollapse pairs with the willCollapse in dismissAd; both are sent only for a page that was
    // displayed.
    if (auto adView = this->adView(); adView && displayed_) adView->didCollapse();
    if (controller) {
        controller->setModalAdVC(nullptr);
        controller->monitorVisibility();
    }
    platform::NotificationCenter::defaultCenter().removeObserver(orientationObserver_.get());
}

void MMModalAdViewController::endOwedTouchIgnoring() {
    auto application = platform::Application::sharedApplication();
    // Ends each block this page owes, one call per count, and leaves the count at zero, so a later
    // stop ends none twice.
    for (; touchIgnoringsOwed_ > 0; --touchIgnoringsOwed_) application->endIgnoringInteractionEvents();
}

void MMModalAdViewController::orientationDidChange() {
    const auto& tell = MMJSBridgeSeam::installed().getOrientation;
    if (tell && webView_) tell(*webView_, angleForDeviceOrientation(platform::deviceOrientation()));
}

void MMModalAdViewController::dismissAd() {
    // A second call does nothing, so the collapse and its touch block happen once.
    if (collapsing_) return;
    collapsing_ = true;
    auto keep = selfModal();
    auto application = platform::Application::sharedApplication();
    // Touches are blocked for the whole slide; the count lets animationDidStop end the block.
    application->beginIgnoringInteractionEvents();
    ++touchIgnoringsOwed_;
    auto adView = this->adView();
    // A page that never came up never announced its expansion, so it announces no collapse.
    if (adView && displayed_) adView->willCollapse();
    // Shows the status bar again if it was visible before the page displayed, whether or not
    // displayAd hid it.
    if (displayed_ && !appStatusBarWasHidden_) application->setStatusBarHidden(false, true);
    auto& bridge = MMJSBridgeSeam::installed();
    if (bridge.setDelegate) bridge.setDelegate(oldBridgeDelegate_);
    // The collapse time, in seconds since 1970, is recorded on the event.
    if (auto event = this->event()) event->setNumberForKey(platform::Date::now().timeIntervalSince1970(), MMAdCollapseKey);
    auto controller = adVC_.lock();
    if (adView && adView->delegate()) {
        const platform::Rect frame = view()->frame();
        platform::View::beginAnimationsContext(kCollapseAnimation, nullptr);
        platform::View::setAnimationDelegate(std::weak_ptr<void>(keep));
        platform::View::setAnimationCurve(platform::ViewAnimationCurve::EaseIn);
        platform::View::setAnimationDuration(kModalSlideSeconds);
        platform::View::setAnimationDidStopSelector([keep](const std::string& id, bool, void*) { keep->animationDidStop(id); });
        // Slides the view one height down, off the bottom, the reverse of displayAd.
        view()->setFrame(platform::Rect(frame.origin.x, frame.origin.y + frame.size.height, frame.size.width,
                                        frame.size.height));
        platform::View::commitAnimations();
    } else {
        // No host to animate for: the collapse ends now, touches included.
        animationDidStop(kCollapseAnimation);
    }
    // On the animated path the opener lets go of this page here rather than at the animation's
    // end; the closure keeps the page alive meanwhile.
    if (controller && controller->modalAdVC().get() == this) controller->setModalAdVC(nullptr);
}

void MMModalAdViewController::showClickThroughInMiniBrowser(const std::string& url) {
    if (auto controller = adVC_.lock()) controller->showClickThroughInMiniBrowser(url);
}

void MMModalAdViewController::willDisplayEmbeddedBrowser() {
    // View time stops counting while the embedded browser covers the ad, and starts again when it
    // goes.
    if (auto event = this->event()) event->stopRecordingViewDuration();
}

void MMModalAdViewController::willDismissEmbeddedBrowser() {
    if (auto event = this->event()) event->startRecordingViewDuration();
}
