/*
 * Shows an AdMobWebView full screen for landing pages and interstitials: it makes the web view at
 * screen size, becomes its listener and its landing-page controller, and lays it out with an
 * optional close button and a loading spinner. Pages must come from initWithTransparency, which
 * links them to the web view once they are owned by a shared pointer. The first finished or failed
 * load marks the page loaded, removes the spinner and tells an interstitial that it is ready or
 * that it failed. A page loaded before it was shown, for other bounds, reloads hidden and appears
 * only once that reload ends. In a form sheet on a pad the close button moves into the window
 * while the page is shown, and back into the sheet around rotations and before the page
 * disappears.
 */
#include "src/ads/admob/admob_web_view_controller.h"

#include "platform/device/device.h"
#include "platform/foundation/format.h"
#include "platform/foundation/log.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/url.h"
#include "platform/ui/activity_indicator_view.h"
#include "platform/ui/button.h"
#include "platform/ui/color.h"
#include "platform/ui/image.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"
#include "src/ads/admob/admob_analytics_data.h"
#include "src/ads/admob/admob_image_cache.h"
#include "src/ads/admob/admob_interstitial_ad.h"
#include "src/ads/admob/admob_util.h"

std::shared_ptr<AdMobWebViewController> AdMobWebViewController::initWithTransparency(bool transparent) {
    auto page = std::make_shared<AdMobWebViewController>(transparent);
    // The weak listener and controller links are made from the shared pointer, so they can be set
    // only after construction.
    page->attachWebView();
    return page;
}

AdMobWebViewController::AdMobWebViewController(bool transparent)
    : webView_(AdMobWebView::create(platform::Screen::bounds())), initialFrame_(platform::Screen::bounds()) {
    webView_->setTransparent(transparent);
    // The spinner is made up front but shown only if nothing has loaded when the view is laid out.
    loadingSpinner_ = std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorViewStyle::White);
}

void AdMobWebViewController::attachWebView() {
    auto self = platform::pointerCast<AdMobWebViewController>(selfController());
    webView_->setDelegate(platform::pointerCast<AdMobWebViewListener>(self));
    webView_->setAdmobViewController(platform::pointerCast<AdMobModalViewController>(self));
}

void AdMobWebViewController::load(const std::string& url) {
    auto address = platform::URL::URLWithString(url);
    // An address that does not parse loads nothing, and does so silently.
    if (!address) return;
    if (showCloseButton()) address = platform::URL::URLWithString(platform::format("%@%@", address->absoluteString(), "#sdk_close"));
    if (address) webView_->loadRequest(platform::URLRequest(*address));
}

void AdMobWebViewController::setAnalytics(std::shared_ptr<AdMobAnalyticsData> analytics) {
    // The web view gets the same analytics data, so its own pages report visits.
    webView_->setAnalytics(analytics);
    AdMobModalViewController::setAnalytics(std::move(analytics));
}

void AdMobWebViewController::setPubDelegate(std::weak_ptr<AdMobDelegateWrapper> delegate) {
    webView_->setPubDelegate(delegate);
    AdMobModalViewController::setPubDelegate(std::move(delegate));
}

void AdMobWebViewController::loadViewWithBounds(const platform::Rect& bounds) {
    auto size = contentSize();
    // A zero width or height fills the bounds. Otherwise the web view is centred with flexible
    // margins, e.g. 300 x 250 in 320 x 480 lands at (10, 115).
    if (size.width == 0 || size.height == 0) {
        webView_->setFrame(bounds);
    } else {
        webView_->setFrame(platform::Rect((bounds.size.width - size.width) * 0.5, (bounds.size.height - size.height) * 0.5,
                                          size.width, size.height));
        webView_->setAutoresizingMask(kFlexibleMargins);
    }
    modalContentView()->addSubview(webView_);
    // A transparent page gets a clear background, any other page the web view's colour (black
    // unless changed).
    view()->setBackgroundColor(webView_->transparent() ? std::optional(platform::Color::clearColor())
                                                       : webView_->backgroundColor());

    if (showCloseButton()) {
        auto image = AdMobImageCache::sharedCache()->fetchImageNamed("close");
        closeButton_ = platform::Button::buttonWithType(platform::ButtonType::Custom);
        closeButton_->setImageForState(image, platform::ControlState::Normal);
        closeButton_->setShowsTouchWhenHighlighted(true);
        // The button takes the image's size, and a zero size when no "close" image is found.
        auto imageSize = image ? image->size() : platform::Size{};
        closeButton_->setFrame(platform::Rect(closeButtonOrigin(), imageSize));
        closeButton_->addTargetActionForControlEvents(
            selfController(),
            [weak = std::weak_ptr(platform::pointerCast<AdMobWebViewController>(selfController()))](platform::Control&,
                                                                                                      const platform::Event*) {
                if (auto page = weak.lock()) page->closeThis();
            },
            platform::ControlEvent::TouchUpInside);
        modalContentView()->addSubview(closeButton_);
        if (AdMobUtil::userInterfaceIdiomIsPad() && modalPresentationStyle() == platform::ModalPresentationStyle::FormSheet) {
            // Clipping is turned off at all three levels so a button placed at a negative origin
            // can show outside the sheet.
            webView_->setClipsToBounds(false);
            modalContentView()->setClipsToBounds(false);
            view()->setClipsToBounds(false);
        }
    }

    // A page loaded before it was shown, for other bounds, loads again for these and comes
    // in once that load has ended.
    if (firstShow_ && loaded_ && bounds != initialFrame_) {
        // The page stays hidden at alpha 0 with the start animation held back;
        // firstLoadOrReloadDidEnd reveals it and starts the animation.
        webView_->reload();
        webView_->setAlpha(0);
        waitingForReload_ = true;
        setDelayAdStartAnimation(true);
    }
    // Only the first layout may start this reload.
    firstShow_ = false;

    if (!loaded_) {
        // A 20 x 20 spinner centred in the bounds, e.g. at (150, 230) in 320 x 480.
        loadingSpinner_->setFrame(
            platform::Rect((bounds.size.width - 20) * 0.5, (bounds.size.height - 20) * 0.5, 20, 20));
        loadingSpinner_->setAutoresizingMask(platform::ViewAutoresizing::FlexibleLeftMargin |
                                             platform::ViewAutoresizing::FlexibleRightMargin);
        modalContentView()->addSubview(loadingSpinner_);
        loadingSpinner_->startAnimating();
    }
}

void AdMobWebViewController::firstLoadOrReloadDidEnd() {
    // The wait for the reload is ended before the loaded check, because that reload comes after
    // the page has already loaded.
    if (waitingForReload_) {
        waitingForReload_ = false;
        webView_->setAlpha(1);
        setDelayAdStartAnimation(false);
        startInAnimation();
    }
    // What follows runs once: the spinner goes and an interstitial hears that it is ready only on
    // the first finish.
    if (loaded_) return;
    loaded_ = true;
    if (loadingSpinner_) {
        loadingSpinner_->stopAnimating();
        loadingSpinner_->removeFromSuperview();
        loadingSpinner_.reset();
    }
    if (auto interstitial = interstitialAd()) interstitial->interstitialReady();
}

bool AdMobWebViewController::webViewDidFinishLoad(AdMobWebView&) {
    firstLoadOrReloadDidEnd();
    // The web view ignores this answer for finishes; it has already told the page and reported the
    // visit.
    return true;
}

bool AdMobWebViewController::webViewDidFailLoadWithError(AdMobWebView&, const platform::Error& error) {
    // A landing page keeps what it shows; the page's own links may fail on their own. Only
    // an interstitial's first load decides: it failed.
    auto interstitial = interstitialAd();
    // Returning true in every case means the web view never shows its own alert while this page
    // listens. Only an interstitial's first failure counts, and marking it loaded keeps a later
    // finish from announcing it ready.
    if (!interstitial || loaded_) return true;
    loaded_ = true;
    platform::log(platform::format("<AdMob> Interstitial web view failed to load: %@", error.description()));
    interstitial->interstitialDidFailToLoad();
    return true;
}

void AdMobWebViewController::landingPageWillAppear() {
    // The page hears appear events after the base class has acted, and disappear events before it.
    AdMobModalViewController::landingPageWillAppear();
    webView_->notifyHtmlOfEvent("landingPageWillAppear");
}

void AdMobWebViewController::landingPageDidAppear() {
    AdMobModalViewController::landingPageDidAppear();
    webView_->notifyHtmlOfEvent("landingPageDidAppear");
    // The button can leave the sheet only once the page has appeared.
    moveCloseButtonOutOfSheetIfNeeded();
}

void AdMobWebViewController::landingPageWillDisappear() {
    // The button returns to the sheet before anything of the disappearance happens.
    moveCloseButtonBackIntoSheet();
    webView_->notifyHtmlOfEvent("landingPageWillDisappear");
    AdMobModalViewController::landingPageWillDisappear();
    // The visit is recorded as "<host>/done", or "/done" when there is no host name.
    if (auto& stats = analytics())
        stats->recordVisitExtraParams(platform::format("%@/%@", stats->httpHostName().value_or(""), "done"), platform::Value());
}

void AdMobWebViewController::landingPageDidDisappear() {
    webView_->notifyHtmlOfEvent("landingPageDidDisappear");
    AdMobModalViewController::landingPageDidDisappear();
}

void AdMobWebViewController::willRotateToInterfaceOrientationDuration(platform::InterfaceOrientation, double) {
    // Before a rotation the button goes back into the sheet; after it, it may leave again.
    moveCloseButtonBackIntoSheet();
}

void AdMobWebViewController::didRotateFromInterfaceOrientation(platform::InterfaceOrientation) {
    moveCloseButtonOutOfSheetIfNeeded();
}

bool AdMobWebViewController::closeButtonMayLeaveSheet() const {
    // Every one of these must hold: a button, the pad idiom, a form sheet and a page that has
    // appeared.
    return closeButton_ && AdMobUtil::userInterfaceIdiomIsPad() && modalPresentationStyle() == platform::ModalPresentationStyle::FormSheet && hasAppeared();
}

void AdMobWebViewController::moveCloseButtonOutOfSheetIfNeeded() {
    // Only a button still in the sheet, reaching outside it through a negative x or y origin and
    // inside a window, moves.
    if (!closeButtonMayLeaveSheet() || closeButton_->superview() != modalContentView()) return;
    auto frame = closeButton_->frame();
    auto window = closeButton_->window();
    if ((frame.origin.x >= 0 && frame.origin.y >= 0) || !window) return;
    // The frame is converted to window coordinates before the button is moved there, so it keeps
    // its place on screen.
    closeButton_->setFrame(modalContentView()->convertRectToView(frame, nullptr));
    window->addSubview(closeButton_);
}

void AdMobWebViewController::moveCloseButtonBackIntoSheet() {
    // Nothing happens without a button or a content view, or when the button is already in the
    // sheet.
    if (!closeButton_ || !modalContentView() || closeButton_->superview() == modalContentView()) return;
    if (closeButton_->superview()) {
        // Converting from window coordinates keeps the button's place on screen; a button with no
        // superview is simply added.
        closeButton_->setFrame(modalContentView()->convertRectFromView(closeButton_->frame(), nullptr));
        closeButton_->removeFromSuperview();
    }
    modalContentView()->addSubview(closeButton_);
}
