/*
 * Base for overlays that show a landing page. It owns the landing web view, polls the page's
 * shouldCloseOverlay(), forwards accelerometer samples into the page, follows the interface
 * orientation, and decides which links leave the application. Subclasses call addLandingViews,
 * then loadWithRequest, and report closing through reportClosed, which tells the ad view through
 * overlayClosed at most once. Page answers arrive as strings from evaluated JavaScript and are
 * read by readPageBoolean. The timer and notification callbacks hold the overlay weakly.
 */
#include "src/ads/millennial/mm_overlay_view.h"

#include <numbers>

#include "platform/foundation/format.h"
#include "platform/foundation/link_hosts.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/strings.h"
#include "platform/ui/application.h"
#include "platform/ui/window.h"
#include "src/ads/millennial/mm_ad.h"
#include "src/ads/millennial/mm_generic_ad_view.h"
#include "src/ads/millennial/mm_page_answers.h"

// The frame starts at zero; subclasses size it in sizeToFitOrientation. Flexible width and height
// make it follow its superview.
MMOverlayView::MMOverlayView(const std::shared_ptr<MMAd>& ad) : View(platform::Rect{0, 0, 0, 0}), ad_(ad) {
    setAutoresizingMask(platform::ViewAutoresizing::FlexibleWidth | platform::ViewAutoresizing::FlexibleHeight);
}

MMOverlayView::~MMOverlayView() {
    // The shared accelerometer's delegate is cleared only if it is still this overlay. The poll
    // timer and the orientation observer are stopped so that nothing calls in after destruction.
    platform::Accelerometer::sharedAccelerometer()->clearDelegateIfItIs(this);
    if (shouldCloseOverlayTimer_) shouldCloseOverlayTimer_->invalidate();
    if (observingOrientation_)
        platform::NotificationCenter::defaultCenter().removeObserver(static_cast<const platform::View*>(this));
}

void MMOverlayView::addLandingViews() {
    webView_ = std::make_shared<platform::WebView>();
    webView_->setAutoresizingMask(platform::ViewAutoresizing::FlexibleWidth | platform::ViewAutoresizing::FlexibleHeight);
    webView_->setScalesPageToFit(true);
    webView_->setDelegate(platform::pointerCast<MMOverlayView>(selfView()));
    // For a transparent page, the web view draws no background of its own, so the dialog's drawing
    // shows through. webViewDidFinishLoad then clears the body's colour as well.
    if (auto page = ad(); page && page->shouldMakeOverlayTransparent()) {
        webView_->setBackgroundColor(platform::Color::clearColor());
        webView_->setOpaque(false);
    }
    addSubview(webView_);
}

void MMOverlayView::loadWithRequest(const platform::URLRequest& request) {
    // Does nothing before addLandingViews has made the web view.
    if (webView_) webView_->loadRequest(request);
}

// ---- Close poll

void MMOverlayView::startCloseOverlayTimer() {
    // The earlier timer is invalidated first, so a restart never leaves two polls running. The
    // poll repeats every kPagePollSeconds.
    if (shouldCloseOverlayTimer_) shouldCloseOverlayTimer_->invalidate();
    std::weak_ptr<MMOverlayView> weak = platform::pointerCast<MMOverlayView>(selfView());
    shouldCloseOverlayTimer_ = platform::Timer::scheduled(millennial::kPagePollSeconds, true, [weak](platform::Timer&) {
        if (auto self = weak.lock()) self->shouldCloseOverlay();
    });
}

void MMOverlayView::stopCloseOverlayTimer() {
    if (shouldCloseOverlayTimer_) shouldCloseOverlayTimer_->invalidate();
    shouldCloseOverlayTimer_.reset();
}

void MMOverlayView::shouldCloseOverlay() {
    if (!webView_) return;
    std::string answer = webView_->stringByEvaluatingJavaScriptFromString("shouldCloseOverlay()");
    // An empty answer stops the poll for good, until startCloseOverlayTimer runs again. A false
    // answer, or an ad view that has gone, keeps the poll going.
    if (answer.empty()) {
        stopCloseOverlayTimer();
        return;
    }
    if (!millennial::readPageBoolean(answer) || !adView()) return;
    auto keep = selfView();  // the ad view releases the overlay before this returns
    reportClosed();
}

void MMOverlayView::reportClosed() {
    // The teardown runs on every call, but overlayClosed only on the first. For example, a page
    // asking to close makes the ad view run overlayClosed; a later dismiss reaches reportClosed
    // again and only tears down.
    stopCloseOverlayTimer();
    platform::Accelerometer::sharedAccelerometer()->clearDelegateIfItIs(this);
    stopObservingOrientation();
    if (closeReported_) return;
    closeReported_ = true;
    if (auto view = adView()) view->overlayClosed();
}

// ---- Accelerometer

bool MMOverlayView::shouldAccelerate() {
    // A true answer is kept and never asked again. A false or empty answer is asked again on the
    // next call.
    if (shouldAccelerate_) return true;
    if (!webView_) return false;
    std::string answer = webView_->stringByEvaluatingJavaScriptFromString("shouldAccelerate()");
    shouldAccelerate_ = !answer.empty() && millennial::readPageBoolean(answer);
    return shouldAccelerate_;
}

bool MMOverlayView::adViewWantsAccelerometer() {
    auto view = adView();
    return view && view->isAccelerometerEnabled();
}

void MMOverlayView::takeAccelerometer(double interval) {
    // The accelerometer is shared, so taking it replaces any other delegate. Release clears it
    // only if it is still this overlay.
    auto accelerometer = platform::Accelerometer::sharedAccelerometer();
    accelerometer->setUpdateInterval(interval);
    accelerometer->setDelegate(platform::pointerCast<MMOverlayView>(selfView()));
}

void MMOverlayView::accelerometerDidAccelerate(platform::Accelerometer&, const platform::Acceleration& acceleration) {
    didAccelerate(acceleration);
}

void MMOverlayView::didAccelerate(const platform::Acceleration& a) {
    // Forwards only when the page said yes and the ad view allows it. %f gives six decimals, for
    // example didAccelerate(0.100000,-0.980000,0.020000).
    if (!webView_ || !shouldAccelerate_ || !adViewWantsAccelerometer()) return;
    accelX_ = a.x;
    accelY_ = a.y;
    accelZ_ = a.z;
    webView_->stringByEvaluatingJavaScriptFromString(platform::format("didAccelerate(%f,%f,%f)", a.x, a.y, a.z));
}

void MMOverlayView::loadingDone() {
    if (spinner_) spinner_->stopAnimating();
}

// ---- Orientation

bool MMOverlayView::shouldRotateToOrientation(platform::InterfaceOrientation o) const { return !(orientation_ && *orientation_ == o); }

// Rotations by status-bar orientation: LandscapeLeft 3π/2, LandscapeRight π/2, PortraitUpsideDown
// -π; anything else gets no rotation.
platform::AffineTransform MMOverlayView::transformForOrientation() {
    switch (platform::Application::sharedApplication()->statusBarOrientation()) {
    case platform::InterfaceOrientation::LandscapeLeft: return platform::AffineTransform::makeRotation(std::numbers::pi * 1.5);
    case platform::InterfaceOrientation::LandscapeRight: return platform::AffineTransform::makeRotation(std::numbers::pi / 2);
    case platform::InterfaceOrientation::PortraitUpsideDown: return platform::AffineTransform::makeRotation(-std::numbers::pi);
    default: return platform::AffineTransform::identity();
    }
}

void MMOverlayView::updateWebOrientation() {
    if (!webView_) return;
    // In landscape the body gets orientation 90; in portrait the attribute is removed.
    bool landscape = platform::isLandscape(platform::Application::sharedApplication()->statusBarOrientation());
    webView_->stringByEvaluatingJavaScriptFromString(landscape ? "document.body.setAttribute('orientation', 90);"
                                                               : "document.body.removeAttribute('orientation');");
}

void MMOverlayView::deviceOrientationDidChange() {
    auto app = platform::Application::sharedApplication();
    // sizeToFitOrientation stores the orientation it laid out for, so a notification whose
    // status-bar orientation has not changed does nothing. Otherwise the dialog is resized, with
    // its transform, inside the status bar's rotation animation.
    if (!shouldRotateToOrientation(app->statusBarOrientation())) return;
    updateWebOrientation();
    View::beginAnimationsContext("", nullptr);
    View::setAnimationDuration(app->statusBarOrientationAnimationDuration());
    sizeToFitOrientation(true);
    View::commitAnimations();
}

void MMOverlayView::observeOrientation() {
    // The flag makes registration happen once. stopObservingOrientation removes only this
    // notification name; the destructor removes every registration of this view.
    if (observingOrientation_) return;
    observingOrientation_ = true;
    std::weak_ptr<MMOverlayView> weak = platform::pointerCast<MMOverlayView>(selfView());
    platform::NotificationCenter::defaultCenter().addObserver(selfView(), platform::kDeviceOrientationDidChangeNotification,
                                                              nullptr, [weak](const platform::Notification&) {
                                                                  if (auto self = weak.lock()) self->deviceOrientationDidChange();
                                                              });
}

void MMOverlayView::stopObservingOrientation() {
    if (!observingOrientation_) return;
    observingOrientation_ = false;
    platform::NotificationCenter::defaultCenter().removeObserver(static_cast<const platform::View*>(this),
                                                                 platform::kDeviceOrientationDidChangeNotification);
}

std::shared_ptr<platform::Window> MMOverlayView::hostWindow() {
    auto app = platform::Application::sharedApplication();
    // The key window, else the first window, else null.
    if (auto key = app->keyWindow()) return key;
    auto windows = app->windows();
    return windows.empty() ? nullptr : windows.front();
}

void MMOverlayView::tellAdViewDelegate(const std::function<void(MMAdDelegate&)>& event) {
    // Nothing is sent when the ad view or its delegate has gone.
    if (auto view = adView())
        if (auto d = view->delegate()) event(*d);
}

// ---- Link rules

bool MMOverlayView::webViewShouldStartLoadWithRequestNavigationType(platform::WebView& web, const platform::URLRequest& request,
                                                                    platform::WebViewNavigationType) {
    auto keep = selfView();  // closing releases the overlay; it lives until this returns
    willDecideOnLink();
    const std::string& url = request.url().absoluteString();
    // Every link asked about is recorded, including the ones refused.
    lastURL_ = url;
    std::string clickHandler = platform::Settings::value(kMillennialNetworkDomainSetting) + "/handleClick.php5";
    // Links to the network's click handler load in the overlay.
    if (platform::containsString(url, clickHandler)) return true;
    // Out of the application: through the page's gate, on the reader's tap only.
    auto handAway = [&](const std::string& address) {
        // The load is always refused here. Leaving happens only if the gate calls back: the
        // delegate is told, the URL opens outside the application, and the overlay closes (the
        // modal one through cancel).
        web.messageGate()->leaveApp(address, [&] {
            tellAdViewDelegate([](MMAdDelegate& d) { d.applicationWillTerminateFromAd(); });
            platform::Application::sharedApplication()->openURL(address);
            closeForHandedAwayLink();
        });
        return false;
    };
    std::string mapsHost = platform::Settings::value(platform::kMapsHostSetting);
    if (!mapsHost.empty() && platform::containsString(url, mapsHost))
        return handAway(platform::replaceOccurrences(url, "http://", "maps://"));
    for (const platform::Setting* store : {&platform::kAppStoreHostSetting, &platform::kMusicStoreHostSetting}) {
        std::string host = platform::Settings::value(*store);
        if (!host.empty() && platform::containsString(url, host)) return handAway(url);
    }
    if (platform::containsString(url, "itms://")) return handAway(url);
    // Every other link loads in the overlay.
    return true;
}
