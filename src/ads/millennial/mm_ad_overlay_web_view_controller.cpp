/*
 * Controls the full-screen overlay that shows an ad's linked page in its own web view.
 * initWithTitle makes the controller and a web view whose delegate it is. overlayViewForAdView
 * builds the root view below the status bar in the key window with a curl, adding a spinner and a
 * label. viewWillAppear lays out either a toolbar with the title and a stop button or a bare close
 * button, and destroyView curls the view away and drops it. Each navigation the web view starts
 * schedules loadingDone two seconds later, and a failed load calls it at once.
 */
#include "src/ads/millennial/mm_ad_overlay_web_view_controller.h"

#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/application.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/window.h"

namespace {
constexpr double kCurlSeconds = 0.5;
constexpr double kLoadingSeconds = 2.0;
constexpr double kTitleGap = 24;
constexpr const char* kLoadingDone = "loadingDone";
}  // namespace

std::shared_ptr<MMAdOverlayWebViewController> MMAdOverlayWebViewController::initWithTitle(const std::string& title) {
    auto controller = std::make_shared<MMAdOverlayWebViewController>();
    controller->headerTitle_ = title;
    // This frame is only a starting size; overlayViewForAdView and viewWillAppear set the frame
    // that is actually used.
    controller->adWebView_ = std::make_shared<platform::WebView>(platform::Rect(0, 44, 320, 436));
    controller->adWebView_->setDelegate(controller);
    return controller;
}

MMAdOverlayWebViewController::~MMAdOverlayWebViewController() {
    // Every call still scheduled for this controller is cancelled, including pending loadingDone
    // calls.
    platform::RunLoop::main().cancelPerforms(this);
    if (adWebView_) {
        // The web view is detached and stopped so that no further delegate calls reach a
        // controller that is being destroyed.
        adWebView_->setDelegate({});
        adWebView_->stopLoading();
    }
}

void MMAdOverlayWebViewController::overlayViewForAdView() {
    auto window = platform::Application::sharedApplication()->keyWindow();
    // Without a key window nothing is built, and there is nothing for destroyView to remove later.
    if (!window) return;
    // A view left from an earlier showing is taken down before a new root view replaces it.
    if (isViewLoaded() && view()->superview()) view()->removeFromSuperview();
    platform::Rect windowFrame = window->frame();
    platform::Rect statusBar = platform::Application::sharedApplication()->statusBarFrame();
    // The overlay starts below the status bar: a status bar at y 0 and 20 high over a 480-high
    // window gives top 20 and height 460.
    double top = statusBar.origin.y + statusBar.size.height;
    double height = windowFrame.size.height - top;
    setView(std::make_shared<platform::View>(platform::Rect(0, top, windowFrame.size.width, height)));
    adWebView_->setFrame({0, top + kTitleGap, windowFrame.size.width, height - kTitleGap});

    platform::View::setAnimationsEnabled(true);
    platform::View::beginAnimationsContext("ShowAdOverlayView", nullptr);
    platform::View::setAnimationDuration(kCurlSeconds);
    // The curl is applied to the whole window, so adding the view below is what the animation
    // shows.
    platform::View::setAnimationTransitionForViewCache(platform::ViewAnimationTransition::CurlUp, window, true);
    window->addSubview(view());
    platform::View::commitAnimations();

    // The point is the centre of the overlay view in that view's own coordinates.
    platform::Point middle{windowFrame.size.width / 2, height / 2};
    spinner_ = std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorViewStyle::WhiteLarge);
    spinner_->setCenter(middle);
    view()->addSubview(spinner_);
    // The label sits 50 points left of centre and 40 below it, and starts with empty text.
    loadingLabel_ = std::make_shared<platform::Label>(platform::Rect(middle.x - 50, middle.y + 40, 200, 35));
    loadingLabel_->setText("");
    loadingLabel_->setBackgroundColor(platform::Color::clearColor());
    view()->addSubview(loadingLabel_);
    spinner_->startAnimating();
}

void MMAdOverlayWebViewController::viewWillAppear(bool) {
    std::weak_ptr<MMAdOverlayWebViewController> weak =
        platform::pointerCast<MMAdOverlayWebViewController>(shared_from_this());
    // The close action holds the controller weakly, so the buttons never keep it alive.
    auto close = [weak] {
        if (auto self = weak.lock()) self->destroyView();
    };
    if (!showTitlebar_) {
        // Without a title bar the web view fills 320 by 480, and a 30-point close button sits in
        // the lower right corner.
        adWebView_->setFrame({0, 0, 320, 480});
        closeButton_ = platform::Button::buttonWithType(platform::ButtonType::RoundedRect);
        closeButton_->setFrame({290, 430, 30, 30});
        closeButton_->addTargetActionForControlEvents(
            view(), [close](platform::Control&, const platform::Event*) { close(); }, platform::ControlEvent::TouchDown);
        view()->addSubview(adWebView_);
        view()->addSubview(closeButton_);
        return;
    }
    toolbar_ = std::make_shared<platform::Toolbar>(platform::Rect(0, 0, 320, 44));
    // A set title-bar colour tints the toolbar; without one the toolbar uses the black bar style.
    if (titlebarColor_) toolbar_->setTintColor(titlebarColor_);
    else toolbar_->setBarStyle(platform::BarStyle::Black);
    auto stop = std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::Stop);
    stop->setAction([close](platform::BarButtonItem&) { close(); });
    // The flexible spaces centre the title, and the stop item ends the row at the right.
    toolbar_->setItems({std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::FlexibleSpace),
                        std::make_shared<platform::BarButtonItem>(headerTitle_, platform::BarButtonItemStyle::Plain),
                        std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::FlexibleSpace), stop});
    view()->addSubview(toolbar_);
    view()->addSubview(adWebView_);
}

void MMAdOverlayWebViewController::destroyView() {
    // Only the pending loadingDone calls are cancelled here; other scheduled calls for this
    // controller stay.
    platform::RunLoop::main().cancelPerforms(this, kLoadingDone);
    if (spinner_) spinner_->removeFromSuperview();
    spinner_.reset();
    // The spinner is dropped even when no view was ever loaded.
    if (!isViewLoaded()) return;
    auto shown = view();
    // The curl runs only while the view is still in a superview; a detached view is simply
    // removed.
    if (auto parent = shown->superview()) {
        platform::View::setAnimationsEnabled(true);
        platform::View::beginAnimationsContext("HideAdOverlayView", nullptr);
        platform::View::setAnimationDuration(kCurlSeconds);
        platform::View::setAnimationTransitionForViewCache(platform::ViewAnimationTransition::CurlUp, parent, true);
        shown->removeFromSuperview();
        platform::View::commitAnimations();
    } else {
        shown->removeFromSuperview();
    }
    // Clearing the view makes the next overlayViewForAdView build a fresh one.
    setView(nullptr);
}

void MMAdOverlayWebViewController::loadingDone() {
    if (loadingLabel_) loadingLabel_->setHidden(true);
    if (spinner_) spinner_->stopAnimating();
}

bool MMAdOverlayWebViewController::webViewShouldStartLoadWithRequestNavigationType(platform::WebView&,
                                                                                   const platform::URLRequest&,
                                                                                   platform::WebViewNavigationType) {
    std::weak_ptr<MMAdOverlayWebViewController> weak =
        platform::pointerCast<MMAdOverlayWebViewController>(shared_from_this());
    // Every navigation the page starts schedules another loadingDone under the same name, so
    // destroyView can cancel them all.
    platform::RunLoop::main().performAfterDelay(this, kLoadingDone, kLoadingSeconds, [weak] {
        if (auto self = weak.lock()) self->loadingDone();
    });
    // Every navigation is allowed; this method only times when the spinner stops.
    return true;
}

// On a failed load the spinner stops at once instead of waiting out the two-second delay.
void MMAdOverlayWebViewController::webViewDidFailLoadWithError(platform::WebView&, const platform::Error&) { loadingDone(); }
