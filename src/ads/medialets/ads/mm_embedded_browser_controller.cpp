/*
 * Runs the single in-app browser that ads open over the application window. The closures set in
 * installPages route opening and closing to sharedInstance. Opening stores the ad, its view and
 * its event, takes a touch hold, builds the views, starts the load and a two-second fallback, and
 * slides the browser in. showWebView reveals the page once per opening pass, on the first finish
 * or when the fallback fires. dismiss marks the browser closed, slides it out and tears it down,
 * and every path hands back any owed touch holds. transformView_ identifies the current opening,
 * so that late animation callbacks from an earlier opening do nothing.
 */
#include "src/ads/medialets/ads/mm_embedded_browser_controller.h"

#include <algorithm>
#include <numbers>

#include "platform/foundation/clock.h"
#include "platform/foundation/format.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/singletons.h"
#include "platform/ui/activity_indicator_view.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/window.h"
#include "src/ads/medialets/ads/medialets_ad_pages.h"
#include "src/ads/medialets/ads/medialets_ad_view.h"
#include "src/ads/medialets/ads/medialets_ad_view_controller.h"
#include "src/ads/medialets/ads/mm_resource_expander.h"
#include "src/ads/medialets/ads/mm_touch_tracking.h"
#include "src/ads/medialets/analytics/medialets_analytics_manager.h"
#include "src/ads/medialets/analytics/medialets_event.h"

using platform::InterfaceOrientation;
using platform::Rect;
using platform::View;
using Log = MedialetsAnalyticsManager;
namespace Autoresizing = platform::ViewAutoresizing;

namespace {

constexpr double kBrowserSlideSeconds = 0.3;
constexpr double kShowFallbackSeconds = 2.0;
constexpr double kRequestTimeout = 30.0;
constexpr const char* kShowWebViewSelector = "showWebView";

// True only for a screen of exactly 768 by 1024 points, in either orientation. It selects the
// "_iPad" images and the large-screen rotation.
bool isLargeScreen() {
    Rect screen = platform::Screen::bounds();
    double shorter = std::min(screen.size.width, screen.size.height);
    double longer = std::max(screen.size.width, screen.size.height);
    return shorter == 768 && longer == 1024;
}

// The frame moved off screen the way the browser slides: up in landscape right, down in
// landscape left, to the right otherwise, by `distance`.
Rect offScreen(Rect frame, InterfaceOrientation orientation, double distance) {
    switch (orientation) {
    case InterfaceOrientation::LandscapeRight: frame.origin.y -= distance; break;
    case InterfaceOrientation::LandscapeLeft: frame.origin.y += distance; break;
    default: frame.origin.x += distance; break;
    }
    return frame;
}

}  // namespace

// One controller for the process, kept by Singletons; self() needs this shared ownership.
std::shared_ptr<MMEmbeddedBrowserController> MMEmbeddedBrowserController::sharedInstance() {
    return platform::Singletons::instance<MMEmbeddedBrowserController>(
        [] { return std::make_shared<MMEmbeddedBrowserController>(); });
}

// Both closures look up sharedInstance when they are called. showEmbeddedBrowser always reports
// that it handled the URL.
void MMEmbeddedBrowserController::installPages(MedialetsAdPages& pages) {
    pages.showEmbeddedBrowser = [](const std::string& url, const std::optional<std::string>& adID,
                                   const std::shared_ptr<MedialetsAdView>& adView,
                                   const std::shared_ptr<MedialetsEvent>& event) {
        sharedInstance()->showURLWithAdIDAdViewEvent(url, adID, adView, event);
        return true;
    };
    pages.dismissEmbeddedBrowser = [](MedialetsAdViewController&) { sharedInstance()->dismiss(); };
}

MMEmbeddedBrowserController::MMEmbeddedBrowserController() = default;

// Drops every delayed perform registered with this controller, including the show fallback, and
// detaches the web view's delegate.
MMEmbeddedBrowserController::~MMEmbeddedBrowserController() {
    platform::RunLoop::main().cancelPerforms(this);
    if (webView_) webView_->setDelegate({});
}

std::shared_ptr<MMEmbeddedBrowserController> MMEmbeddedBrowserController::self() {
    return platform::pointerCast<MMEmbeddedBrowserController>(shared_from_this());
}

// ---- Opening

void MMEmbeddedBrowserController::showURLWithAdIDAdViewEvent(const std::string& url,
                                                             const std::optional<std::string>& adID,
                                                             const std::shared_ptr<MedialetsAdView>& adView,
                                                             const std::shared_ptr<MedialetsEvent>& event) {
    showURLWithAdIDWithLocationAdViewEvent(url, adID, false, adView, event);
}

// Each opening replaces the stored state. notifyDict_ is cleared first, so an opening without an
// ad ID keeps neither the previous ad's dictionary nor a new display start time.
void MMEmbeddedBrowserController::showURLWithAdIDWithLocationAdViewEvent(const std::string& url,
                                                                         const std::optional<std::string>& adID,
                                                                         bool withLocation,
                                                                         const std::shared_ptr<MedialetsAdView>& adView,
                                                                         const std::shared_ptr<MedialetsEvent>& event) {
    adID_ = adID;
    urlString_ = urlStringWithLocation(url, withLocation);
    adView_ = adView;
    event_ = event;
    notifyDict_ = platform::Value();
    if (adID) {
        notifyDict_ = platform::Value::dictionary({{"MMAdUrlString", url}, {"MMAdID", *adID}});
        displayStartTime_ = platform::Clock::now();
    }
    ++touchHoldsOwed_;  // the opener's, ended once the page shows or the browser closes
    loadRequest();
}

std::string MMEmbeddedBrowserController::urlStringWithLocation(const std::string& url, bool withLocation) {
    if (!withLocation) return url;
    double latitude = 0, longitude = 0, altitude = 0;
    if (const auto& location = MedialetsAnalyticsManager::sharedInstance()->currentLocation()) {
        latitude = location->coordinate().latitude;
        longitude = location->coordinate().longitude;
        altitude = location->altitude();
    }
    return platform::format("%@?lat=%.7f&long=%.7f&alt=%.7f", url, latitude, longitude, altitude);
}

void MMEmbeddedBrowserController::loadRequest() {
    auto application = platform::Application::sharedApplication();
    // Records the status bar's earlier state so that dismissal shows it again only if this code
    // hid it.
    appStatusBarWasHidden_ = application->isStatusBarHidden();
    if (!appStatusBarWasHidden_) application->setStatusBarHidden(true, true);

    // Must run before the load because it creates webView_ and the toolbar.
    createUI();
    // Opening begins the first pass: the page shows on its first finish, or after the
    // fallback, whether or not a load start is reported to the ad view's delegate.
    firstPass_ = true;
    dismissed_ = false;
    loadURLInWebView(urlString_);
    std::weak_ptr<MMEmbeddedBrowserController> weak = self();
    // Registered under kShowWebViewSelector so that showWebView and dismiss can cancel it. The
    // weak capture keeps the timer from extending the controller's life.
    platform::RunLoop::main().performAfterDelay(this, kShowWebViewSelector, kShowFallbackSeconds, [weak] {
        if (auto browser = weak.lock()) browser->showWebView();
    });

    auto root = view();
    root->setBackgroundColor(platform::Color::colorWithWhiteAlpha(0, 0.8));
    root->addSubview(transformView_);
    rotateViewIfLandscape();
    currentOrientation_ = application->statusBarOrientation();

    // The shown frame is saved, then the view is moved off by the root's width and faded to 0, and
    // the animation brings both back. In portrait with a 320-wide root, origin.x starts 320
    // further right.
    Rect shownFrame = transformView_->frame();
    transformView_->setFrame(offScreen(shownFrame, currentOrientation_, root->bounds().size.width));
    transformView_->setAlpha(0);
    auto windows = application->windows();
    // With no windows the root is never added to a window.
    if (!windows.empty()) windows.front()->addSubview(root);

    auto adView = adView_.lock();
    if (adView) adView->willDisplayEmbeddedBrowser();
    if (auto modal = modalAdController()) modal->willDisplayEmbeddedBrowser();

    View::beginAnimationsContext("showEmbeddedBrowser", nullptr);
    View::setAnimationDuration(kBrowserSlideSeconds);
    View::setAnimationCurve(platform::ViewAnimationCurve::EaseOut);
    View::setAnimationDelegate(weak);
    // didDisplayEmbeddedBrowser is sent only after the slide stops and only if the controller
    // still exists.
    View::setAnimationDidStopSelector([weak](const std::string&, bool, void*) {
        auto browser = weak.lock();
        if (!browser) return;
        if (auto adView = browser->adView_.lock()) adView->didDisplayEmbeddedBrowser();
    });
    transformView_->setFrame(shownFrame);
    transformView_->setAlpha(1);
    View::commitAnimations();

    // A fresh token for each opening serves as the observer's identity; the notification leads to
    // dismiss through appWillTerminate.
    terminationObserver_ = std::make_shared<int>();
    platform::NotificationCenter::defaultCenter().addObserver(
        platform::pointerCast<const void>(terminationObserver_), platform::kApplicationWillTerminateNotification,
        application.get(), [weak](const platform::Notification&) {
            if (auto browser = weak.lock()) browser->appWillTerminate();
        });
}

// The request bypasses local cached data and times out after kRequestTimeout, 30 seconds.
void MMEmbeddedBrowserController::loadURLInWebView(const std::string& url) {
    // A link that is no URL loads nothing; the fallback still shows the page, to be closed.
    if (auto parsed = platform::URL::URLWithString(url))
        webView_->loadRequest(
            platform::URLRequest(*parsed, platform::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, kRequestTimeout));
}

// An earlier web view is stopped, detached from this delegate and dropped from touch tracking
// before it is replaced, so its late callbacks do not reach the new page.
void MMEmbeddedBrowserController::createUI() {
    if (webView_) {
        webView_->stopLoading();
        webView_->setDelegate({});
        MMTouchTracking::ignoreTouchesInView(*webView_);
    }
    // A browser opened again while it shows replaces its page.
    if (isViewLoaded()) view()->removeFromSuperview();
    MMResourceExpander expander;
    const bool large = isLargeScreen();
    auto image = [&](const std::string& name) -> std::shared_ptr<platform::Image> {
        // On a large screen "back" loads "back_iPad.png", otherwise "back.png". A missing resource
        // gives a null image.
        auto data = expander.dataForKey(large ? name + "_iPad.png" : name + ".png");
        return data ? platform::Image::imageWithData(*data) : nullptr;
    };

    platform::Size size = contentViewSizeForCurrentOrientation();
    const double W = size.width, H = size.height;
    // The phone's layout, scaled to the screen's shorter side.
    const double s = std::min(W, H) / 320;
    const double barHeight = 30 * s;

    auto root = std::make_shared<View>(Rect(0, 0, W, H));
    root->setAutoresizesSubviews(true);
    setView(root);
    transformView_ = std::make_shared<View>(Rect(0, 0, W, H));
    transformView_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);

    toolbarView_ = std::make_shared<platform::ImageView>(Rect(0, H - barHeight, W, barHeight));
    if (auto slice = image("toolbar_slice")) toolbarView_->setImage(slice->stretchableImageWithLeftCapWidthTopCapHeight(0, 0));
    toolbarView_->setContentMode(platform::ViewContentMode::ScaleToFill);
    toolbarView_->setUserInteractionEnabled(true);
    toolbarView_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleTopMargin);

    std::weak_ptr<MMEmbeddedBrowserController> weak = self();
    // Each button is 40*s wide and as tall as the bar. It calls its member function through a weak
    // controller, so the toolbar does not keep the controller alive.
    auto makeButton = [&](double x, const std::string& normal, const std::string& disabled, unsigned margin,
                          void (MMEmbeddedBrowserController::*action)()) {
        auto button = platform::Button::buttonWithType(platform::ButtonType::Custom);
        button->setFrame(Rect(x, 0, 40 * s, barHeight));
        button->setImageForState(image(normal), platform::ControlState::Normal);
        if (!disabled.empty()) button->setImageForState(image(disabled), platform::ControlState::Disabled);
        button->setShowsTouchWhenHighlighted(true);
        button->setAutoresizingMask(margin);
        button->addTargetActionForControlEvents(
            self(),
            [weak, action](platform::Control&, const platform::Event*) {
                if (auto browser = weak.lock()) ((*browser).*action)();
            },
            platform::ControlEvent::TouchUpInside);
        toolbarView_->addSubview(button);
        return button;
    };
    backButton_ = makeButton(20 * s, "back", "back_disabled", Autoresizing::FlexibleRightMargin,
                             &MMEmbeddedBrowserController::goBack);
    backButton_->setAdjustsImageWhenHighlighted(true);
    backButton_->setEnabled(false);
    forwardButton_ = makeButton(100 * s, "forward", "forward_disabled", Autoresizing::FlexibleRightMargin,
                                &MMEmbeddedBrowserController::goForward);
    forwardButton_->setEnabled(false);
    // Sits 60*s from the right edge, and its flexible left margin keeps it at that edge when the
    // bar resizes.
    dismissButton_ = makeButton(W - 60 * s, "close", "", Autoresizing::FlexibleLeftMargin,
                                &MMEmbeddedBrowserController::dismiss);

    // Stays invisible until showWebView fades it in, and its height leaves room for the bar below
    // it.
    webView_ = std::make_shared<platform::WebView>(Rect(0, 0, W, H - barHeight));
    webView_->setAlpha(0);
    webView_->setDelegate(platform::pointerCast<platform::WebViewDelegate>(self()));
    webView_->setScalesPageToFit(true);
    webView_->setAutoresizesSubviews(true);
    webView_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    ensureScrollsToTop(*webView_);
    transformView_->addSubview(webView_);

    const unsigned flexibleMargins = Autoresizing::FlexibleLeftMargin | Autoresizing::FlexibleRightMargin |
                                     Autoresizing::FlexibleTopMargin | Autoresizing::FlexibleBottomMargin;
    const platform::Point centre{W / 2, H / 2};
    activityInd_ = std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorViewStyle::WhiteLarge);
    activityInd_->setFrame(Rect(0, 0, 40 * s, 40 * s));
    activityInd_->setCenter(centre);
    activityInd_->setAutoresizingMask(flexibleMargins);
    activityInd_->setHidesWhenStopped(true);
    transformView_->addSubview(activityInd_);
    transformView_->bringSubviewToFront(activityInd_);

    loadingMsg_ = std::make_shared<platform::Label>(Rect(0, 0, 100 * s, 20 * s));
    loadingMsg_->setText("Loading...");
    loadingMsg_->setOpaque(false);
    loadingMsg_->setTextColor(platform::Color::whiteColor());
    loadingMsg_->setShadowColor(platform::Color::colorWithWhiteAlpha(0.75, 0.75));
    loadingMsg_->setBackgroundColor(platform::Color::clearColor());
    loadingMsg_->setTextAlignment(platform::TextAlignment::Center);
    loadingMsg_->setAutoresizingMask(flexibleMargins);
    loadingMsg_->sizeToFit();
    // The loading label sits 50*s above the spinner's centre.
    loadingMsg_->setCenter(platform::Point{centre.x, centre.y - 50 * s});
    loadingMsg_->setHidden(true);
    transformView_->addSubview(loadingMsg_);
    transformView_->bringSubviewToFront(loadingMsg_);

    // Called here directly because the view is set by hand rather than loaded.
    viewDidLoad();
}

// Leaves the transform untouched in portrait or when transformView_ does not exist yet.
// Upside-down portrait turns by pi; landscape uses one fixed transform for large screens and
// another for other screens.
void MMEmbeddedBrowserController::rotateViewIfLandscape() {
    auto orientation = platform::Application::sharedApplication()->statusBarOrientation();
    if (orientation == InterfaceOrientation::Portrait || !transformView_) return;
    using platform::AffineTransform;
    const double pi = std::numbers::pi;
    AffineTransform transform;
    if (orientation == InterfaceOrientation::PortraitUpsideDown) {
        transform = AffineTransform::makeRotation(pi);
    } else if (isLargeScreen()) {
        transform = orientation == InterfaceOrientation::LandscapeRight
                        ? AffineTransform::makeRotation(3 * pi / 2).translate(-128, -128)
                        : AffineTransform::makeRotation(pi / 2).translate(128, 128);
    } else {
        transform = orientation == InterfaceOrientation::LandscapeRight ? AffineTransform{0, -1, 1, 0, -80, 80}
                                                                         : AffineTransform{0, 1, -1, 0, -80, 80};
    }
    transformView_->setTransform(transform);
}

// The screen's sides are ordered by the status bar's orientation: 320 by 480 in landscape gives
// 480 by 320.
platform::Size MMEmbeddedBrowserController::contentViewSizeForCurrentOrientation() const {
    Rect screen = platform::Screen::bounds();
    double shorter = std::min(screen.size.width, screen.size.height);
    double longer = std::max(screen.size.width, screen.size.height);
    return platform::isLandscape(platform::Application::sharedApplication()->statusBarOrientation())
               ? platform::Size{longer, shorter}
               : platform::Size{shorter, longer};
}

// Only the first call of an opening pass hands back touches, adds the toolbar, which is not in the
// view until then, and fades the page in. Every call cancels the pending fallback.
void MMEmbeddedBrowserController::showWebView() {
    if (firstPass_ && webView_) {
        giveTouchesBack();
        transformView_->addSubview(toolbarView_);
        View::beginAnimationsContext("showWebView", nullptr);
        webView_->setAlpha(1);
        View::commitAnimations();
        firstPass_ = false;
    }
    platform::RunLoop::main().cancelPerforms(this, kShowWebViewSelector);
}

// Ends one ignoring-interaction hold per owed count and stops at zero, so calling it again ends
// nothing twice.
void MMEmbeddedBrowserController::giveTouchesBack() {
    auto application = platform::Application::sharedApplication();
    for (; touchHoldsOwed_ > 0; --touchHoldsOwed_) application->endIgnoringInteractionEvents();
}

// ---- Closing

void MMEmbeddedBrowserController::dismiss() {
    // Closed first: the load that closing stops must not report itself as a failure.
    dismissed_ = true;
    if (isViewLoaded()) dismissBrowserAnimated(true);
    // Disabling the button keeps a second tap from starting another close. The cancel drops the
    // show fallback.
    if (dismissButton_) dismissButton_->setEnabled(false);
    platform::RunLoop::main().cancelPerforms(this);
    giveTouchesBack();
}

// Ignores interaction for the teardown and ends that hold at the end. It slides out only when
// animated, the ad view is alive and has a delegate, and transformView_ exists; otherwise it tears
// down at once. The status bar is restored and kMMEmbeddedBrowserClosed is tracked either way.
void MMEmbeddedBrowserController::dismissBrowserAnimated(bool animated) {
    if (!isViewLoaded()) return;
    auto application = platform::Application::sharedApplication();
    application->beginIgnoringInteractionEvents();
    if (webView_) webView_->stopLoading();
    auto adView = adView_.lock();
    if (adView) adView->willDismissEmbeddedBrowser();
    if (auto modal = modalAdController()) modal->willDismissEmbeddedBrowser();

    if (animated && adView && adView->delegate() && transformView_) {
        std::weak_ptr<MMEmbeddedBrowserController> weak = self();
        auto slidingView = transformView_;
        Rect frame = slidingView->frame();
        // The slide distance is the frame's height in landscape and its width otherwise, matching
        // the direction that offScreen moves it.
        double distance = platform::isLandscape(currentOrientation_) ? frame.size.height : frame.size.width;
        View::beginAnimationsContext("dismissEmbeddedBrowser", nullptr);
        View::setAnimationDuration(kBrowserSlideSeconds);
        View::setAnimationCurve(platform::ViewAnimationCurve::EaseOut);
        View::setAnimationDelegate(weak);
        View::setAnimationDidStopSelector([weak, slidingView](const std::string&, bool, void*) {
            auto browser = weak.lock();
            // A browser opened again meanwhile has other views: only these go.
            if (browser && browser->transformView_ == slidingView) browser->finishDismissal();
        });
        slidingView->setFrame(offScreen(frame, currentOrientation_, distance));
        slidingView->setAlpha(0);
        View::commitAnimations();
    } else {
        finishDismissal();
    }

    if (!appStatusBarWasHidden_) application->setStatusBarHidden(false, animated);
    terminationObserver_.reset();
    if (auto event = event_.lock()) event->trackURLEvent(kMMEmbeddedBrowserClosed);
    application->endIgnoringInteractionEvents();
}

// setView(nullptr) makes isViewLoaded false afterwards, so a later dismiss skips both the slide
// and this teardown.
void MMEmbeddedBrowserController::finishDismissal() {
    if (isViewLoaded()) view()->removeFromSuperview();
    if (transformView_) transformView_->removeFromSuperview();
    transformView_.reset();
    setView(nullptr);
    if (auto adView = adView_.lock()) adView->didDismissEmbeddedBrowser();
}

void MMEmbeddedBrowserController::appWillTerminate() { dismiss(); }

// Closing the alert releases it and closes the browser.
void MMEmbeddedBrowserController::alertViewDidDismissWithButtonIndex(platform::AlertView&, long) {
    alert_.reset();
    dismiss();
}

// ---- Toolbar

void MMEmbeddedBrowserController::goBack() {
    if (webView_) webView_->goBack();
    updateNavigationButtons();
}

void MMEmbeddedBrowserController::goForward() {
    if (webView_) webView_->goForward();
    updateNavigationButtons();
}

// The buttons mirror whether the web view can currently go back or forward.
void MMEmbeddedBrowserController::updateNavigationButtons() {
    if (!webView_) return;
    if (backButton_) backButton_->setEnabled(webView_->canGoBack());
    if (forwardButton_) forwardButton_->setEnabled(webView_->canGoForward());
}

void MMEmbeddedBrowserController::startProgressIndicator() {
    if (activityInd_) activityInd_->startAnimating();
    if (loadingMsg_) loadingMsg_->setHidden(false);
}

void MMEmbeddedBrowserController::stopProgressIndicator() {
    if (activityInd_) activityInd_->stopAnimating();
    if (loadingMsg_) loadingMsg_->setHidden(true);
}

// Both history buttons start disabled, and touch tracking is registered for the web view's frame.
void MMEmbeddedBrowserController::viewDidLoad() {
    if (backButton_) backButton_->setEnabled(false);
    if (forwardButton_) forwardButton_->setEnabled(false);
    if (webView_) MMTouchTracking::tellObjectAboutTouchInRectOfView(self(), webView_->frame(), *webView_);
}
