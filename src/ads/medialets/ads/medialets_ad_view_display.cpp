// MedialetsAdView's display roads: the interstitial page over the application's first
// window, the fixed page, an ad placed at a point, an ad inside a host web view, the
// interstitial's dismissal, and the click-through relay through the promo slider.
#include <functional>
#include <numbers>

#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/singletons.h"
#include "platform/ui/application.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"
#include "src/ads/medialets/ads/medialets_ad_server.h"
#include "src/ads/medialets/ads/medialets_ad_view.h"
#include "src/ads/medialets/ads/medialets_ad_view_controller.h"
#include "src/ads/medialets/ads/medialets_ad_view_tracking_check.h"
#include "src/ads/medialets/ads/medialets_app_windows.h"
#include "src/ads/medialets/ads/medialets_interstitial_slots.h"
#include "src/ads/medialets/ads/mm_cached_ad.h"
#include "src/ads/medialets/ads/mm_js_bridge_seam.h"
#include "src/ads/medialets/analytics/medialets_analytics_manager.h"

namespace {

// The display roads' refusal, in lower case unlike drawing's.
constexpr const char* kCannotDisplayAd = "cannot display the ad";
// Names passed to beginAnimationsContext for the page's entrance and exit.
constexpr const char* kDisplayAnimation = "displayInterstitial";
constexpr const char* kDismissAnimation = "dismissInterstitial";
// The key under which a click-through URL rides in the promo slider's user info until
// promoDidDisplay reads it.
constexpr const char* kClickThroughKey = "clickThroughURLString";
constexpr double kPageAnimationSeconds = 0.3;
// Alpha of the black shade behind a non-transparent interstitial page.
constexpr double kInterstitialShade = 0.35;
constexpr double kQuarterTurn = std::numbers::pi / 2;
constexpr double kHalfTurn = std::numbers::pi;
constexpr double kThreeQuarterTurn = 3 * std::numbers::pi / 2;
// Status bar orientations, compared as ints against statusBarOrientation().
constexpr int kUpsideDown = 2;
constexpr int kLandscapeRightwards = 3;
constexpr int kLandscapeLeftwards = 4;

// The interstitial page of the process, and the status bar's state before it.
struct InterstitialState {
    // The single page currently up in the process. A new display overwrites it, and dismissal
    // clears it. appStatusBarHidden keeps the status bar's state from before the page was shown.
    std::shared_ptr<platform::View> page;
    bool appStatusBarHidden = false;
};

// Created on first use and shared by every MedialetsAdView.
InterstitialState& interstitialState() {
    return *platform::Singletons::instance<InterstitialState>([] { return std::make_shared<InterstitialState>(); });
}

int statusBarOrientation() { return int(platform::Application::sharedApplication()->statusBarOrientation()); }

bool isLargeScreenAd(const MMCachedAd& ad) {
    // Only the two exact 1024x768 and 768x1024 sizes count; any other size is not large-screen.
    return (ad.width == 1024 && ad.height == 768) || (ad.width == 768 && ad.height == 1024);
}

bool isPhoneInterstitial(int slotType) {
    return slotType == medialets::kPortraitInterstitial || slotType == medialets::kLandscapeInterstitial;
}

platform::AffineTransform turn(double angle, double tx, double ty) {
    return platform::AffineTransform::makeRotation(angle).translate(tx, ty);
}

// How the container of a phone or large-screen interstitial is turned for the orientation.
platform::AffineTransform interstitialTurn(const MMCachedAd& ad, platform::Size contentSize) {
    // Landscape interstitial: if the slot width differs from the content width, it gets a quarter
    // turn shifted by (-80, 80). Otherwise it gets a three-quarter turn when leftwards and a
    // quarter turn elsewhere. A portrait interstitial or a non-large ad keeps identity. A
    // 1024-wide ad turns a quarter or three-quarters; a 768-wide ad turns half only when upside
    // down.
    const int orientation = statusBarOrientation();
    // Only the widths are compared, so a slot and content with equal widths but different heights
    // still count as fitting.
    const bool slotFitsContent = MedialetsAdServer::frameSizeForSlotType(ad.adSlotType).width == contentSize.width;
    if (ad.adSlotType == medialets::kLandscapeInterstitial) {
        if (!slotFitsContent) return turn(kQuarterTurn, -80, 80);
        return orientation == kLandscapeLeftwards ? turn(kThreeQuarterTurn, -80, -80) : turn(kQuarterTurn, 80, 80);
    }
    if (ad.adSlotType == medialets::kPortraitInterstitial || !isLargeScreenAd(ad))
        return platform::AffineTransform::identity();
    if (ad.width == 1024)
        return slotFitsContent && orientation == kLandscapeLeftwards ? turn(kThreeQuarterTurn, -128, -128)
                                                                     : turn(kQuarterTurn, 128, 128);
    return orientation == kUpsideDown ? platform::AffineTransform::makeRotation(kHalfTurn)
                                      : platform::AffineTransform::identity();
}

// Where a page stands off screen before it slides in, or after it slides out.
platform::Point offscreenOrigin(const platform::Rect& frame) {
    // Example: a frame (0, 0, 320, 480) in the default case moves to (320, 0), off the right edge.
    // Leftwards it moves up by its height, to (0, -480). Rightwards it moves down by its height,
    // to (0, 480).
    switch (statusBarOrientation()) {
        case kLandscapeLeftwards: return {frame.origin.x, frame.origin.y - frame.size.height};
        case kLandscapeRightwards: return {frame.origin.x, frame.origin.y + frame.size.height};
        default: return {frame.origin.x + frame.size.width, frame.origin.y};
    }
}

void hideStatusBarRemembering() {
    auto application = platform::Application::sharedApplication();
    // The earlier state is recorded before hiding, so dismissal shows the status bar again only if
    // it was visible before.
    interstitialState().appStatusBarHidden = application->isStatusBarHidden();
    if (!application->isStatusBarHidden()) application->setStatusBarHidden(true, true);
}

// A display page's move in or out: `endState` sets where it ends, over the page animation's
// time with an ease-out curve, and `didStop` runs when it has.
void animatePage(const char* name, const std::shared_ptr<void>& delegate, std::function<void()> didStop,
                 const std::function<void()>& endState) {
    // endState runs inside the animation context, so its frame and alpha changes animate. The
    // delegate is passed as a weak_ptr, so the animation does not keep the view alive.
    platform::View::beginAnimationsContext(name, nullptr);
    platform::View::setAnimationDelegate(std::weak_ptr<void>(delegate));
    platform::View::setAnimationCurve(platform::ViewAnimationCurve::EaseOut);
    platform::View::setAnimationDuration(kPageAnimationSeconds);
    platform::View::setAnimationDidStopSelector(
        [didStop = std::move(didStop)](const std::string&, bool, void*) { didStop(); });
    endState();
    platform::View::commitAnimations();
}

}  // namespace

std::shared_ptr<platform::View> MedialetsAdView::interstitialPageView() { return interstitialState().page; }
bool MedialetsAdView::appStatusBarHidden() { return interstitialState().appStatusBarHidden; }

// Builds a nest of page, then container at the origin sized to containerSize, then this ad view.
// Callers reach the container through subviews().front() to turn it.
std::shared_ptr<platform::View> MedialetsAdView::makeDisplayPage(platform::Rect frame, bool transparent,
                                                                 double blackAlpha, platform::Size containerSize) {
    auto page = std::make_shared<platform::View>(frame);
    page->setBackgroundColor(transparent ? platform::Color::clearColor()
                                         : platform::Color::colorWithWhiteAlpha(0, blackAlpha));
    page->setOpaque(false);
    auto container = std::make_shared<platform::View>(platform::Rect(platform::Point{}, containerSize));
    container->setBackgroundColor(platform::Color::clearColor());
    container->setOpaque(false);
    container->addSubview(selfAdView());
    page->addSubview(container);
    return page;
}

void MedialetsAdView::placeDisplayCloseButton(platform::View& page, bool standardOnly) {
    const auto& ad = *adVC_->ad();
    // No button unless the ad asks for one. standardOnly, or a missing or empty library ID, gives
    // the standard button. Otherwise the custom button is placed, flagged when the orientation is
    // leftwards.
    if (!ad.displaysCloseButton) return;
    if (standardOnly || !ad.closeButtonLibID || ad.closeButtonLibID->empty())
        placeCloseButtonInView(page);
    else
        placeCustomCloseButtonInView(page, *ad.closeButtonLibID, statusBarOrientation() == kLandscapeLeftwards);
}

void MedialetsAdView::displayInterstitial() {
    if (medialets::trackingUnavailable(kCannotDisplayAd)) return;
    auto keep = selfAdView();
    // The ad is loaded first so its slot type can choose the road. A movie interstitial skips the
    // page entirely and is framed by the will/did interstitial announcements.
    loadAdIfNeeded();
    auto ad = adVC_ ? adVC_->ad() : nullptr;
    if (ad && ad->adSlotType == medialets::kMovieInterstitial) {
        willDisplayInterstitialAd();
        adVC_->playMovie();
        didDisplayInterstitialAd();
        return;
    }
    if (!ad || !(isPhoneInterstitial(ad->adSlotType) || isLargeScreenAd(*ad))) {
        MedialetsAnalyticsManager::logDebugOrInternal("error: -displayInterstitial called on a non-interstitial ad");
        return;
    }
    // A non-phone ad that got past the check above is a large-screen ad.
    const bool large = !isPhoneInterstitial(ad->adSlotType);
    // Slot type 0 takes the ad's own width and height; any other slot type takes its slot frame.
    platform::Size size = ad->adSlotType != 0 ? MedialetsAdServer::frameSizeForSlotType(ad->adSlotType)
                                              : platform::Size{double(ad->width), double(ad->height)};
    setFrame(platform::Rect(platform::Point{}, size));
    // Loaded again after the frame is set, then removed from its superview so the page's container
    // can take it.
    loadAdIfNeeded();
    removeFromSuperview();
    hideStatusBarRemembering();

    // A large ad's container takes the view's own bounds; a phone interstitial's takes the content
    // size for the current orientation.
    platform::Size content = large ? bounds().size : contentViewSizeForCurrentOrientation();
    auto page = makeDisplayPage(platform::Screen::bounds(), ad->transparentBackground, kInterstitialShade, content);
    page->subviews().front()->setTransform(interstitialTurn(*ad, content));
    interstitialState().page = page;

    // The page starts fully transparent and fades in. displayInterstitialAnimationDidStop sends
    // the "did display" announcement once the fade ends.
    page->setAlpha(0);
    if (auto window = medialets::firstWindow()) window->addSubview(page);
    willDisplayInterstitialAd();
    animatePage(kDisplayAnimation, keep, [weak = std::weak_ptr(keep)] {
        if (auto self = weak.lock()) self->displayInterstitialAnimationDidStop();
    }, [&] { page->setAlpha(1); });

    // Large-screen ads get only the standard close button.
    if (adVC_ && adVC_->ad()) placeDisplayCloseButton(*page, large);
}

void MedialetsAdView::displayNonInterstitial() {
    if (medialets::trackingUnavailable(kCannotDisplayAd)) return;
    auto keep = selfAdView();
    loadAdIfNeeded();
    auto ad = adVC_ ? adVC_->ad() : nullptr;
    if (!ad) return;
    platform::Size slotFrame = MedialetsAdServer::frameSizeForSlotType(ad->adSlotType);
    // A 0x0 slot frame falls back to the ad's own width and height.
    platform::Size size = slotFrame.width != 0 || slotFrame.height != 0
                              ? slotFrame
                              : platform::Size{double(ad->width), double(ad->height)};
    setFrame(platform::Rect(platform::Point{}, size));
    loadAdIfNeeded();
    removeFromSuperview();
    hideStatusBarRemembering();

    // If the slot is wider than the current orientation's content, the container is made 480x320;
    // otherwise it is 320x480.
    const bool sideways = slotFrame.width > contentViewSizeForCurrentOrientation().width;
    auto page = makeDisplayPage(platform::Screen::bounds(), ad->transparentBackground, 1.0,
                                sideways ? platform::Size{480, 320} : platform::Size{320, 480});
    const int orientation = statusBarOrientation();
    if (orientation == kLandscapeLeftwards)
        page->subviews().front()->setTransform(turn(kThreeQuarterTurn, -160, -80));
    else if (orientation == kLandscapeRightwards)
        page->subviews().front()->setTransform(turn(kQuarterTurn, 160, 80));
    interstitialState().page = page;

    // The page is placed off screen at offscreenOrigin of its final frame. It then slides back to
    // that frame while fading in.
    const platform::Rect home = page->frame();
    page->setFrame(platform::Rect(offscreenOrigin(home), home.size));
    page->setAlpha(0);
    if (auto window = medialets::firstWindow()) window->addSubview(page);
    // The page is full screen like an interstitial and is dismissed as one, so it is
    // announced as one: the host's full-screen count stays balanced.
    willDisplayInterstitialAd();
    animatePage(kDisplayAnimation, keep, [weak = std::weak_ptr(keep)] {
        if (auto self = weak.lock()) self->displayInterstitialAnimationDidStop();
    }, [&] {
        page->setFrame(home);
        page->setAlpha(1);
    });

    placeCloseButtonInView(*page);
}

// The first argument is y and the second x. Phone interstitials are refused, but large-screen ads
// are not. With no ad, the view's own adSlotType_ sets the size.
void MedialetsAdView::placeAdOnPageAdWidth(int y, int x) {
    if (medialets::trackingUnavailable(kCannotDisplayAd)) return;
    loadAdIfNeeded();
    auto ad = adVC_ ? adVC_->ad() : nullptr;
    if (ad && isPhoneInterstitial(ad->adSlotType)) {
        MedialetsAnalyticsManager::logDebugOrInternal("error: -placeAdOnPage called on a interstitial ad");
        return;
    }
    platform::Size size = MedialetsAdServer::frameSizeForSlotType(ad ? ad->adSlotType : adSlotType_);
    setFrame(platform::Rect(x, y, size.width, size.height));
    loadAdIfNeeded();
}

// The frame is set to the slot size before loading, and the ad is read again after loading,
// because the load may bring the controller and ad. The old web page view is removed, and the new
// page is sized to the web view and laid inside it at its origin.
void MedialetsAdView::displayWebViewAd(const std::shared_ptr<platform::WebView>& webView) {
    if (medialets::trackingUnavailable(kCannotDisplayAd) || !webView) return;
    auto keep = selfAdView();
    auto ad = adVC_ ? adVC_->ad() : nullptr;
    platform::Size slotFrame = MedialetsAdServer::frameSizeForSlotType(ad ? ad->adSlotType : adSlotType_);
    setFrame(platform::Rect(platform::Point{}, slotFrame));
    loadAdIfNeeded();
    removeFromSuperview();
    ad = adVC_ ? adVC_->ad() : nullptr;
    if (!ad) return;

    platform::Size content = contentViewSizeForCurrentOrientation();
    removeWebPageView();
    auto page = makeDisplayPage(platform::Rect(platform::Point{}, webView->frame().size), ad->transparentBackground,
                                1.0, content);
    // Only a landscape interstitial's container is turned here.
    if (ad->adSlotType == medialets::kLandscapeInterstitial)
        page->subviews().front()->setTransform(interstitialTurn(*ad, content));
    webPageView_ = page;
    page->setAlpha(1);
    webView->addSubview(page);
    placeDisplayCloseButton(*page, false);
}

void MedialetsAdView::displayInterstitialAnimationDidStop() { didDisplayInterstitialAd(); }

void MedialetsAdView::dismissInterstitialAnimated(bool animated) {
    // Without a page up, this does nothing and sends no announcements.
    auto page = interstitialState().page;
    if (!page) return;
    auto keep = selfAdView();
    willDismissInterstitialAd();
    // The status bar is shown again only if it was visible before the page was displayed.
    if (!interstitialState().appStatusBarHidden)
        platform::Application::sharedApplication()->setStatusBarHidden(false, animated);
    // The unanimated road removes the page and view at once. Unlike the animated road, it leaves
    // the controller in place.
    if (!animated) {
        page->removeFromSuperview();
        removeFromSuperview();
        interstitialState().page.reset();
        didDismissInterstitialAd();
        return;
    }
    animatePage(kDismissAnimation, keep, [weak = std::weak_ptr(keep)] {
        if (auto self = weak.lock()) self->dismissInterstitialAnimationDidStop();
    }, [&] {
        const platform::Rect frame = page->frame();
        page->setFrame(platform::Rect(offscreenOrigin(frame), frame.size));
        page->setAlpha(0);
    });
}

void MedialetsAdView::dismissInterstitialAnimationDidStop() {
    auto keep = selfAdView();
    // The page is moved out of the shared state before removal, so the state is already empty when
    // the "did dismiss" announcement goes out.
    if (auto page = std::move(interstitialState().page)) page->removeFromSuperview();
    removeFromSuperview();
    setAdVC(nullptr);
    didDismissInterstitialAd();
}

// ---- The close action and the click-through relay, through the promo slider

void MedialetsAdView::showPromoSliderIn(platform::View* view, platform::Value userInfo) {
    if (!promoSlider_) {
        promoSlider_ = std::make_shared<MMAdNetworkPromoSlider>(platform::Rect(platform::Point{}, bounds().size));
        promoSlider_->setDelegate(platform::pointerCast<MedialetsAdView>(selfView()));
    }
    auto slider = promoSlider_;
    // clipType is 0 when there is no controller or ad.
    const int clipType = adVC_ && adVC_->ad() ? adVC_->ad()->clipType : 0;
    if (view) slider->addToViewWithClipType(*view, clipType);
    slider->setUserInfo(std::move(userInfo));
    slider->displayPromoAnimated(true);
}

// This does not take the page down itself. It shows the slider with empty user info, and
// promoDidDisplay then dismisses the page. The bridge hooks are told either way, when they are
// installed.
void MedialetsAdView::dismissInterstitial() {
    auto keep = selfAdView();
    showPromoSliderIn(interstitialState().page.get(), {});
    auto& bridge = MMJSBridgeSeam::installed();
    if (bridge.adDismissed) bridge.adDismissed(*this);
    if (bridge.setDelegate) bridge.setDelegate({});
}

// The URL is parked in the slider's user info and opened later by promoDidDisplay. Returning false
// tells the caller the click-through was handled here.
bool MedialetsAdView::adVCClickedThroughToNavigationType(MedialetsAdViewController& controller,
                                                         const std::string& url, int) {
    auto keep = selfAdView();
    platform::View* controllerView = controller.isViewLoaded() ? controller.view().get() : nullptr;
    showPromoSliderIn(controllerView, platform::Value::dictionary({{kClickThroughKey, url}}));
    return false;
}

void MedialetsAdView::promoDidDisplay(MMAdNetworkPromoSlider& slider) {
    auto keep = selfAdView();
    // Any interstitial page up is dismissed, with animation, before the click-through opens. The
    // close action's empty user info has no string URL, so it only dismisses.
    if (interstitialState().page) dismissInterstitialAnimated(true);
    const platform::Value& url = slider.userInfo()[kClickThroughKey];
    if (url.isString() && adVC_) adVC_->showClickThroughInMiniBrowser(url.stringValue());
}
