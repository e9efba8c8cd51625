/*
 * Shows an ad's landing page over the whole application frame. create copies the page's title,
 * title bar flag and colour, then adds the spinner. showWithRequest starts the load, sizes the
 * view, adds the optional toolbar and animates the view onto the host window from its transition's
 * starting offset. A finished load hides the spinner, starts the close timer and takes
 * accelerometer samples when the ad view wants them. The stop item, or a link handed away, runs
 * closeButtonClicked, which stops accelerometer and orientation handling, removes the view and
 * reports the close.
 */
#include "src/ads/millennial/mm_fullscreen_overlay_view.h"

#include <cmath>

#include "platform/foundation/pointer_cast.h"
#include "platform/ui/application.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"
#include "src/ads/millennial/mm_ad.h"
#include "src/ads/millennial/mm_generic_ad_view.h"

namespace {
constexpr double kShowAnimationSeconds = 0.5;
constexpr double kToolbarHeight = 44;
constexpr double kFullscreenSampleInterval = 1.0 / 60;
}  // namespace

std::shared_ptr<MMFullscreenOverlayView> MMFullscreenOverlayView::create(const std::shared_ptr<MMAd>& ad) {
    auto overlay = std::make_shared<MMFullscreenOverlayView>(ad);
    // showWithRequest uses spinner_ without a check, so a view must come from create, which runs
    // setUp.
    overlay->setUp();
    return overlay;
}

void MMFullscreenOverlayView::setUp() {
    setBackgroundColor(platform::Color::clearColor());
    setOpaque(false);
    setAutoresizesSubviews(true);
    setContentMode(platform::ViewContentMode::Redraw);
    if (auto page = ad()) {
        headerTitle_ = page->overlayTitle();
        showTitlebar_ = page->showTitlebar();
        titlebarColor_ = page->titlebarColor();
    }
    addLandingViews();
    spinner_ = std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorViewStyle::WhiteLarge);
    spinner_->setAutoresizingMask(platform::ViewAutoresizing::FlexibleLeftMargin | platform::ViewAutoresizing::FlexibleRightMargin |
                                  platform::ViewAutoresizing::FlexibleTopMargin | platform::ViewAutoresizing::FlexibleBottomMargin);
    addSubview(spinner_);
}

// The identity transform goes on first so the frame is set on an unrotated view; landscape swaps
// the sides, so a 320x460 application frame gives a 460x320 frame before the rotation is put back.
void MMFullscreenOverlayView::sizeToFitOrientation(bool transform) {
    if (transform) setTransform(platform::AffineTransform::identity());
    platform::Rect screen = platform::Screen::applicationFrame();
    auto orientation = platform::Application::sharedApplication()->statusBarOrientation();
    setOrientation(orientation);
    platform::Size size = screen.size;
    if (platform::isLandscape(orientation)) std::swap(size.width, size.height);
    setFrame(platform::Rect(0, 0, size.width, size.height));
    if (transform) setTransform(transformForOrientation());
    // The centre is the middle of the application frame, rounded up: origin (0, 20) and size
    // 320x460 give (160, 250).
    setCenter({screen.origin.x + std::ceil(screen.size.width / 2), screen.origin.y + std::ceil(screen.size.height / 2)});
}

// SlideUp starts one height below its rest, SlideDown one above, SlideRight one width to the left
// and SlideLeft one to the right; other names start in place and move only by the window
// transition.
platform::Point MMFullscreenOverlayView::slideOffset() const {
    platform::Size size = frame().size;
    const std::string& name = transition();
    if (name == "SlideUp") return {0, size.height};
    if (name == "SlideDown") return {0, -size.height};
    if (name == "SlideRight") return {-size.width, 0};
    if (name == "SlideLeft") return {size.width, 0};
    return {0, 0};
}

void MMFullscreenOverlayView::showWithRequest(const platform::URLRequest& request) {
    tellAdViewDelegate([](MMAdDelegate& d) { d.adModalWillAppear(); });
    loadingURL_ = request.url();
    loadWithRequest(request);
    sizeToFitOrientation(false);
    auto window = hostWindow();

    platform::Size size = frame().size;
    webView_->setFrame({0, 0, size.width, size.height});
    spinner_->sizeToFit();
    spinner_->startAnimating();
    // Centred before the toolbar shifts the web view, so the spinner sits in the middle of the
    // whole view.
    spinner_->setCenter(webView_->center());

    if (showTitlebar_) {
        toolbar_ = std::make_shared<platform::Toolbar>(platform::Rect(0, 0, size.width, kToolbarHeight));
        toolbar_->setAutoresizingMask(platform::ViewAutoresizing::FlexibleWidth);
        // The page moves below the 44-point toolbar: a 320x480 view gives the web view 0, 44, 320,
        // 436.
        webView_->setFrame({0, kToolbarHeight, size.width, size.height - kToolbarHeight});
        if (titlebarColor_) toolbar_->setTintColor(titlebarColor_);
        else toolbar_->setBarStyle(platform::BarStyle::Black);
        auto stop = std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::Stop);
        // The stop item holds only a weak pointer, so it does not keep the overlay alive.
        std::weak_ptr<MMFullscreenOverlayView> weak = platform::pointerCast<MMFullscreenOverlayView>(selfView());
        stop->setTargetAction(selfView(), [weak](platform::BarButtonItem&) {
            if (auto self = weak.lock()) self->closeButtonClicked();
        });
        toolbar_->setItems({std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::FlexibleSpace),
                            std::make_shared<platform::BarButtonItem>(headerTitle_, platform::BarButtonItemStyle::Plain),
                            std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::FlexibleSpace), stop});
        addSubview(toolbar_);
    }

    setTransform(transformForOrientation());
    platform::Point offset = slideOffset();
    // The offset is applied here and undone inside the animation block, so the commit slides the
    // view back to rest; SlideUp on a 480-high view starts 480 points low.
    setCenter({center().x + offset.x, center().y + offset.y});
    observeOrientation();

    View::setAnimationsEnabled(true);
    View::beginAnimationsContext("ShowAdOverlayView", nullptr);
    View::setAnimationDuration(kShowAnimationSeconds);
    // Without a host window the view is never added, though both delegate calls still run.
    if (window) View::setAnimationTransitionForViewCache(MMAd::transitionFromHeader(transition()), window, true);
    if (window) window->addSubview(selfView());
    setCenter({center().x - offset.x, center().y - offset.y});
    View::commitAnimations();
    tellAdViewDelegate([](MMAdDelegate& d) { d.adModalDidAppear(); });
}

void MMFullscreenOverlayView::willDecideOnLink() {
    spinner_->startAnimating();
    spinner_->setHidden(false);
}

void MMFullscreenOverlayView::webViewDidFinishLoad(platform::WebView&) {
    auto keep = selfView();
    spinner_->stopAnimating();
    spinner_->setHidden(true);
    startCloseOverlayTimer();
    if (auto page = ad(); page && page->shouldMakeOverlayTransparent())
        webView_->stringByEvaluatingJavaScriptFromString("document.body.style.backgroundColor='transparent'");
    if (adViewWantsAccelerometer()) takeAccelerometer(kFullscreenSampleInterval);
    shouldAccelerate();
}

void MMFullscreenOverlayView::webViewDidFailLoadWithError(platform::WebView&, const platform::Error&) { loadingDone(); }

void MMFullscreenOverlayView::closeButtonClicked() {
    auto keep = selfView();
    // Clears the shared accelerometer delegate only when it is still this view.
    platform::Accelerometer::sharedAccelerometer()->clearDelegateIfItIs(this);
    stopObservingOrientation();
    destroyView();
    reportClosed();
}

void MMFullscreenOverlayView::destroyView() { removeFromSuperview(); }
