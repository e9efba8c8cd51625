/*
 * Builds ad views. The factory makes an internal view of the requested size, wires an
 * AdMobController to it and starts the first request. The public methods forward to that
 * controller when one is set. The internal view passes layout, frame and bounds changes to the
 * controller, and on destruction detaches itself and cancels refreshes.
 */
#include "src/ads/admob/admob_view.h"

#include "platform/ui/color.h"
#include "src/ads/admob/admob_ad.h"
#include "src/ads/admob/admob_controller.h"
#include "src/ads/admob/admob_servers.h"

namespace {

// Only a view of exactly this size gets the bar format. For example, 320x48 gives kAdMobFormatBar
// and 300x250 gives kAdMobFormatView.
constexpr platform::Size kBarSize{320, 48};

}  // namespace

std::shared_ptr<AdMobView> AdMobView::requestAdWithDelegate(std::weak_ptr<AdMobDelegate> delegate) {
    return requestAdOfSizeWithDelegate(kBarSize, std::move(delegate));
}

std::shared_ptr<AdMobView> AdMobView::requestAdOfSizeWithDelegate(platform::Size size,
                                                                 std::weak_ptr<AdMobDelegate> delegate) {
    auto view = std::make_shared<AdMobViewInternal>(platform::Rect(0, 0, size.width, size.height));
    // Clears flexible width and height so the view keeps its requested size.
    view->setAutoresizingMask(view->autoresizingMask() &
                              ~(platform::ViewAutoresizing::FlexibleWidth | platform::ViewAutoresizing::FlexibleHeight));
    view->setBackgroundColor(platform::Color::clearColor());
    auto controller = AdMobController::create(std::move(delegate), view);
    controller->setFormat(size == kBarSize ? kAdMobFormatBar : kAdMobFormatView);
    view->setController(controller);
    // Runs after setController, so the view already holds its controller.
    controller->startFirstAdRequest();
    return view;
}

std::string AdMobView::version() { return kAdMobSDKVersion; }

std::shared_ptr<AdMobDelegate> AdMobView::delegate() const { return controller_ ? controller_->delegate() : nullptr; }

void AdMobView::setDelegate(std::weak_ptr<AdMobDelegate> delegate) {
    if (controller_) controller_->setDelegate(std::move(delegate));
}

void AdMobView::requestFreshAd() {
    // A manual refresh is ignored while the server supplies a refresh rate.
    if (controller_ && !controller_->hasServerSuppliedRefreshRate()) controller_->requestFreshAd();
}

AdMobViewInternal::~AdMobViewInternal() {
    if (!controller_) return;
    controller_->detachView(this);
    controller_->cancelRefreshes();
}

void AdMobViewInternal::layoutSubviews() {
    if (controller_) controller_->centerSubview();
}

void AdMobViewInternal::setFrame(const platform::Rect& frame) {
    // The controller checks the new frame before the base class applies it.
    if (controller_) controller_->checkNewBounds(frame);
    AdMobView::setFrame(frame);
}

void AdMobViewInternal::setBounds(const platform::Rect& bounds) {
    if (controller_) controller_->checkNewBounds(bounds);
    AdMobView::setBounds(bounds);
}
