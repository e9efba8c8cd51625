/*
 * Drives the slideshow as a loop of layer animations. startAnimation fades in the current image
 * and gives it a pan and a zoom; the pan's end fades that image back down; the fade's end removes
 * it, then adds, pans and fades in the next image unless a stop was asked. The image views, the
 * index into them and the stop flag are the state these steps share. setImages must come before
 * startAnimation, since it builds the views and resets the index to 0.
 */
#include "src/ads/medialets/ads/mm_kb_view.h"

#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/random.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"

namespace {

constexpr double kPanSeconds = 4.0;
constexpr double kFadeSeconds = 0.75;
// Opacity of an image view that is not on show: new views start at it, and an outgoing view fades
// back to it.
constexpr double kRestingOpacity = 0.2;
constexpr const char* kPanKey = "kbAnimation";
constexpr const char* kZoomKey = "scAnimation";
constexpr const char* kPanKeyPath = "transform.translation";

std::function<double()>& randomSource() {
    static std::function<double()> source;
    return source;
}

double nextRandom() {
    if (randomSource()) return randomSource()();
    // Default source: a 32-bit random value divided by 2^32, so the result lies in [0, 1); for
    // example 2147483648 gives 0.5.
    return platform::randomUInt32() / 4294967296.0;
}

std::shared_ptr<platform::BasicAnimation> panAnimation(const std::string& keyPath, platform::AnimationValue from,
                                                       platform::AnimationValue to) {
    auto animation = platform::BasicAnimation::animationWithKeyPath(keyPath);
    animation->fromValue = std::move(from);
    animation->toValue = std::move(to);
    animation->duration = kPanSeconds;
    animation->timingFunction = "linear";
    // Not removed at the end and filled forwards, so the image holds its last pan and zoom until
    // it leaves the screen instead of jumping back.
    animation->removedOnCompletion = false;
    animation->fillMode = platform::FillMode::Forwards;
    animation->repeatCount = 0;
    return animation;
}

}  // namespace

MMKBView::MMKBView(platform::Rect frame) : platform::View(frame) { setClipsToBounds(true); }

void MMKBView::setRandomSource(std::function<double()> source) { randomSource() = std::move(source); }

std::shared_ptr<MMKBView> MMKBView::selfKBView() { return platform::pointerCast<MMKBView>(selfView()); }

void MMKBView::setImages(const std::vector<std::shared_ptr<platform::Image>>& images) {
    for (const auto& old : imgViews_) old->removeFromSuperview();
    imgViews_.clear();
    for (const auto& image : images) {
        auto imageView = std::make_shared<platform::ImageView>(image);
        imageView->layer().setOpacity(kRestingOpacity);
        imgViews_.push_back(imageView);
    }
    currentImageIndex_ = 0;
}

void MMKBView::fade(const std::shared_ptr<platform::ImageView>& imageView, double opacity, const char* name) {
    platform::View::beginAnimationsContext(name, nullptr);
    platform::View::setAnimationDuration(kFadeSeconds);
    imageView->layer().setOpacity(opacity);
    platform::View::commitAnimations();
}

void MMKBView::startAnimation() {
    // Nothing to show without images (the index would name none).
    if (imgViews_.empty()) return;
    const auto& current = imgViews_[std::size_t(currentImageIndex_)];
    addSubview(current);
    fade(current, 1.0, "FadeIn");
    stopFlag_ = false;
    animateView(current);
}

void MMKBView::animateView(const std::shared_ptr<platform::ImageView>& imageView) {
    // The pan moves over the part of the image that overflows this view. With an image 400 wide in
    // a view 280 wide, dw is 120, and r1 = 0.25, r2 = 0.75 move x from -30 to -90. Both axes share
    // each random number, so both points lie on one line through the origin.
    const double dw = imageView->bounds().size.width - bounds().size.width;
    const double dh = imageView->bounds().size.height - bounds().size.height;
    const double r1 = nextRandom(), r2 = nextRandom();
    auto pan = panAnimation(kPanKeyPath, platform::Point{-dw * r1, -dh * r1}, platform::Point{-dw * r2, -dh * r2});
    auto zoom = panAnimation("transform.scale", 0.8, 3.0);
    auto self = platform::pointerCast<platform::AnimationDelegate>(selfKBView());
    pan->delegate = self;
    zoom->delegate = self;
    imageView->layer().addAnimation(pan, kPanKey);
    imageView->layer().addAnimation(zoom, kZoomKey);
}

void MMKBView::animationDidStopFinished(platform::Animation& animation, bool finished) {
    // Both animations of a pan end together; the cycle moves on once, when the pan's own
    // animation ends (answering both would start two cross-fades, and twice as many each time).
    auto* pan = dynamic_cast<platform::PropertyAnimation*>(&animation);
    if (!finished || !pan || pan->keyPath != kPanKeyPath || imgViews_.empty()) return;
    // Advances with wrap-around: with three images the index runs 0, 1, 2, 0; with one image the
    // old and new views are the same view.
    auto oldView = imgViews_[std::size_t(currentImageIndex_) % imgViews_.size()];
    currentImageIndex_ = int((std::size_t(currentImageIndex_) + 1) % imgViews_.size());
    auto newView = imgViews_[std::size_t(currentImageIndex_)];
    platform::View::beginAnimationsContext("FadeOut", nullptr);
    platform::View::setAnimationDuration(kFadeSeconds);
    // The stop closure holds the view weakly and checks the animation name, so a fade with another
    // name, or a view already gone, does nothing.
    platform::View::setAnimationDelegate(std::weak_ptr<void>(selfView()));
    platform::View::setAnimationDidStopSelector(
        [weak = std::weak_ptr(selfKBView()), oldView, newView](const std::string& name, bool, void*) {
            if (name != "FadeOut") return;
            if (auto self = weak.lock()) self->transitionDidStop(oldView, newView);
        });
    // Only the old image fades here; the new one is added and faded in after this fade ends, in
    // transitionDidStop.
    oldView->layer().setOpacity(kRestingOpacity);
    platform::View::commitAnimations();
}

void MMKBView::transitionDidStop(const std::shared_ptr<platform::ImageView>& oldView,
                                 const std::shared_ptr<platform::ImageView>& newView) {
    auto keep = selfView();
    oldView->removeFromSuperview();
    // On a stop the old image is already removed and no new one is added, so the slideshow is left
    // empty.
    if (stopFlag_) return;
    addSubview(newView);
    animateView(newView);
    fade(newView, 1.0, "FadeIn");
}
