/*
 * Builds a clear view holding one custom button with the overlay image, and slides that button
 * between a hidden and a shown origin chosen by clip type. Adding and displaying are gated by
 * promoSliderEnabled, which answers false, so addToViewWithClipType returns at once and
 * displayPromoAnimated goes straight to the delegate. Switched on, display moves the tab in over
 * scrollDuration. After removeIdleDuration an animated hide moves it out over that same time, then
 * removes the view and tells the delegate.
 */
#include "src/ads/medialets/ads/mm_ad_network_promo_slider.h"

#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "src/ads/medialets/ads/mm_clip_context.h"
#include "src/ads/medialets/ads/mm_resource_expander.h"

namespace {

constexpr const char* kOverlayImage = "AdsByMedialetsOverlay.png";
constexpr const char* kHideSelector = "hidePromoAnimated";

// Where the tab rests (hidden) and where it slides to, by clip type.
platform::Point hiddenOrigin(int clipType) { return clipType == kMMClipCircle ? platform::Point{-2, -42} : platform::Point{-19, -42}; }
// Both tabs rest at y -42. The circle clip slides its tab down 41 points to y -1 at x -2; any
// other clip slides it 38 points to y -4 at x -19.
platform::Point shownOrigin(int clipType) { return clipType == kMMClipCircle ? platform::Point{-2, -1} : platform::Point{-19, -4}; }

}  // namespace

MMAdNetworkPromoSlider::MMAdNetworkPromoSlider(platform::Rect frame) : platform::View(frame) {
    setBackgroundColor(platform::Color::clearColor());
    setOpaque(false);
    promoSlideButton_ = platform::Button::buttonWithType(platform::ButtonType::Custom);
    MMResourceExpander images;
    // Without the image data, or a readable image, the button gets no image and keeps the frame it
    // was made with.
    if (auto data = images.dataForKey(kOverlayImage)) {
        if (auto image = platform::Image::imageWithData(*data)) {
            promoSlideButton_->setImageForState(image, platform::ControlState::Normal);
            promoSlideButton_->setFrame(platform::Rect(platform::Point{}, image->size()));
        }
    }
}

// A weak handle for the animation and timer callbacks, so a pending callback does not keep the
// slider alive.
std::weak_ptr<MMAdNetworkPromoSlider> MMAdNetworkPromoSlider::weakSelf() {
    return platform::pointerCast<MMAdNetworkPromoSlider>(selfView());
}

void MMAdNetworkPromoSlider::addToViewWithClipType(platform::View& view, int clipType) {
    if (!promoSliderEnabled()) return;
    clipType_ = clipType;
    // The button is added only once, so adding again only resets the clip type and the hidden
    // position.
    if (!promoSlideButton_->superview()) addSubview(promoSlideButton_);
    hidePromoAnimated(false);
    view.addSubview(selfView());
}

void MMAdNetworkPromoSlider::displayPromoAnimated(bool animated) {
    if (!promoSliderEnabled()) {
        tellDelegatePromoDidDisplay();
        return;
    }
    platform::Rect frame = promoSlideButton_->frame();
    frame.origin = shownOrigin(clipType_);
    if (animated) {
        platform::View::beginAnimationsContext("displayPromo", nullptr);
        platform::View::setAnimationDelegate(std::weak_ptr<void>(selfView()));
        platform::View::setAnimationDuration(scrollDuration_);
        platform::View::setAnimationDidStopSelector([weak = weakSelf()](const std::string&, bool, void*) {
            if (auto self = weak.lock()) self->displayAnimationDidStop();
        });
    }
    promoSlideButton_->setFrame(frame);
    // An unanimated display runs the same follow-up at once, so the delayed hide is still
    // scheduled.
    if (animated)
        platform::View::commitAnimations();
    else
        displayAnimationDidStop();
}

void MMAdNetworkPromoSlider::displayAnimationDidStop() {
    // With no idle time the tab stays shown and the delegate is never told.
    if (removeIdleDuration_ <= 0) return;
    platform::RunLoop::main().performAfterDelay(this, kHideSelector, removeIdleDuration_, [weak = weakSelf()] {
        if (auto self = weak.lock()) self->hidePromoAnimated();
    });
}

void MMAdNetworkPromoSlider::hidePromoAnimated(bool animated) {
    platform::Rect frame = promoSlideButton_->frame();
    frame.origin = hiddenOrigin(clipType_);
    // An idle time of zero or less also makes the hide instant; an instant hide only moves the
    // tab, leaving the view in place and the delegate untold.
    const bool animate = animated && removeIdleDuration_ > 0;
    if (animate) {
        platform::View::beginAnimationsContext("hidePromo", nullptr);
        platform::View::setAnimationDelegate(std::weak_ptr<void>(selfView()));
        platform::View::setAnimationDuration(removeIdleDuration_);
        platform::View::setAnimationDidStopSelector([weak = weakSelf()](const std::string&, bool, void*) {
            if (auto self = weak.lock()) self->hidePromoAnimationDidStop();
        });
    }
    promoSlideButton_->setFrame(frame);
    if (animate) platform::View::commitAnimations();
}

void MMAdNetworkPromoSlider::hidePromoAnimationDidStop() {
    // Holds the view across removeFromSuperview, in case the superview held its last reference, so
    // the delegate call still runs on a live slider.
    auto keep = selfView();
    removeFromSuperview();
    tellDelegatePromoDidDisplay();
}

void MMAdNetworkPromoSlider::tellDelegatePromoDidDisplay() {
    if (auto delegate = delegate_.lock()) delegate->promoDidDisplay(*this);
}

void MMAdNetworkPromoSlider::drawRect(const platform::Rect& rect) {
    // The clip for clipType_ is set before the base drawing runs.
    clipContextForClipType(*this, clipType_);
    platform::View::drawRect(rect);
}
