/*
 * Implements the single-ad view's touch highlight, touch records and click animation. The click
 * animation is a chain of callbacks and timers sharing a few flags. animateForClick starts the
 * pulse, and animationDidStopFinished schedules addSpinner after kSpinnerDelay.
 * restoreAdAfterClickAnimation either only sets removeSpinnerRequested_ while the pulse runs or
 * schedules stopAnimationAndRestore at once. addSpinner picks up such a pending request, so a
 * reply during the pulse still waits for the spinner. Timer blocks hold the view weakly.
 */
#include "src/ads/admob/admob_single_ad_view.h"

#include "platform/foundation/format.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/timer.h"
#include "platform/ui/activity_indicator_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/touch.h"
#include "src/ads/admob/admob_ad.h"

AdMobSingleAdView::AdMobSingleAdView(platform::Rect frame) : platform::View(frame) { setOpaque(true); }

AdMobSingleAdView::~AdMobSingleAdView() {
    // Stops any pending spinner step from firing once the view is being destroyed.
    if (removeSpinnerTimer_) removeSpinnerTimer_->invalidate();
    if (addSpinnerTimer_) addSpinnerTimer_->invalidate();
}

// ---- touch highlight

void AdMobSingleAdView::setTouched(bool touched) {
    // Setting the same state again does nothing, so the highlight is never added twice.
    if (touched == touched_) return;
    touched_ = touched;
    if (touched) {
        // The cover is made once, sized to the bounds at that moment, and reused; it takes no
        // touches, so they still reach the ad view.
        if (!highlightView_) {
            highlightView_ = std::make_shared<platform::View>(bounds());
            highlightView_->setUserInteractionEnabled(false);
            highlightView_->setBackgroundColor(platform::Color::colorWithWhiteAlpha(0.5, 0.5));
        }
        addSubview(highlightView_);
    } else if (highlightView_) {
        highlightView_->removeFromSuperview();
    }
}

// ---- touch records

platform::Value AdMobSingleAdView::recordTouchIsTouchEndInViewAtTimeHistory(const platform::Touch& touch,
                                                                            bool isTouchEnd, const platform::View& view,
                                                                            double time, platform::Value history) {
    // Null or any non-array history becomes a fresh array with room for two records, a start and
    // an end.
    if (!history.isArray()) {
        history = platform::Value::array();
        history.mutableArray().reserve(2);
    }
    platform::Point at = touch.locationInView(&view);
    // A touch ending at (12.4, 30.6) at 1.5 s gives "1,12,31,1.500000": x and y are rounded, the
    // time keeps six decimals.
    history.mutableArray().push_back(platform::format("%i,%.0f,%.0f,%f", isTouchEnd ? 1 : 0, at.x, at.y, time));
    return history;
}

// ---- the click animation

std::shared_ptr<platform::KeyframeAnimation> AdMobSingleAdView::pulseAnimationWithDelegate(
    std::weak_ptr<platform::AnimationDelegate> delegate) {
    auto pulse = platform::KeyframeAnimation::animationWithKeyPath("transform");
    // Over 0.5 s the icon grows to 1.4 × by 0.2 s, then shrinks almost to nothing by 0.5 s.
    pulse->keyTimes = {0, 0.4, 1.0};
    pulse->values = {platform::AffineTransform::identity(), platform::AffineTransform::makeScale(1.4, 1.4),
                     platform::AffineTransform::makeScale(0.001, 0.001)};
    pulse->duration = kPulseDuration;
    // Kept and filled forwards, so the icon stays shrunk after the pulse until the saved transform
    // is put back.
    pulse->removedOnCompletion = false;
    pulse->fillMode = platform::FillMode::Forwards;
    pulse->delegate = std::move(delegate);
    return pulse;
}

void AdMobSingleAdView::setClickAnimationView(std::shared_ptr<platform::View> view) {
    // The old view leaves the hierarchy before it is replaced; a null view just clears it.
    if (clickAnimationView_) clickAnimationView_->removeFromSuperview();
    clickAnimationView_ = std::move(view);
    if (clickAnimationView_) addSubview(clickAnimationView_);
}

void AdMobSingleAdView::animateForClick() {
    // Touches stay off from here until stopAnimationAndRestore, even when there is no icon; then
    // animatingForClick_ stays false and a reply schedules removal directly.
    setUserInteractionEnabled(false);
    if (!clickAnimationView_) return;
    animatingForClick_ = true;
    iconTransformBeforePulse_ = clickAnimationView_->transform();
    auto self = platform::pointerCast<AdMobSingleAdView>(selfView());
    clickAnimationView_->layer().addAnimation(pulseAnimationWithDelegate(self), kPulseAnimationKey);
    // Keeps the ad alive through the pulse; addSpinner drops it.
    adDuringPulse_ = ad();
}

void AdMobSingleAdView::animationDidStopFinished(platform::Animation&, bool) {
    if (!clickAnimationView_) return;
    platform::Rect frame = clickAnimationView_->frame();
    platform::Point center{frame.origin.x + frame.size.width * 0.5, frame.origin.y + frame.size.height * 0.5};
    // Only one spinner step is ever pending; an earlier one is cancelled.
    if (addSpinnerTimer_) addSpinnerTimer_->invalidate();
    std::weak_ptr<AdMobSingleAdView> weak = platform::pointerCast<AdMobSingleAdView>(selfView());
    addSpinnerTimer_ = platform::Timer::scheduled(kSpinnerDelay, false, [weak, center](platform::Timer&) {
        if (auto self = weak.lock()) self->addSpinner(center);
    });
}

void AdMobSingleAdView::addSpinner(platform::Point center) {
    adDuringPulse_.reset();
    if (spinner_) spinner_->removeFromSuperview();
    spinner_ = std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorViewStyle::White);
    spinner_->setCenter(center);
    // The spinner goes into the icon's superview at the icon's centre; with no icon or superview
    // it is made but never shown.
    if (auto host = clickAnimationView_ ? clickAnimationView_->superview() : nullptr) host->addSubview(spinner_);
    spinner_->startAnimating();
    // The pulse phase ends here; a reply that arrived during it now schedules the removal, 0.3 s
    // after the spinner appeared.
    animatingForClick_ = false;
    if (removeSpinnerRequested_) scheduleStopAnimationAndRestore();
}

void AdMobSingleAdView::restoreAdAfterClickAnimation() {
    // Either way the pulse is removed and the icon's transform restored at once; only the
    // spinner's removal waits.
    if (animatingForClick_)
        removeSpinnerRequested_ = true;
    else
        scheduleStopAnimationAndRestore();
    if (clickAnimationView_) {
        clickAnimationView_->layer().removeAllAnimations();
        clickAnimationView_->setTransform(iconTransformBeforePulse_);
    }
}

void AdMobSingleAdView::scheduleStopAnimationAndRestore() {
    // A new request replaces an earlier pending removal.
    if (removeSpinnerTimer_) removeSpinnerTimer_->invalidate();
    std::weak_ptr<AdMobSingleAdView> weak = platform::pointerCast<AdMobSingleAdView>(selfView());
    removeSpinnerTimer_ = platform::Timer::scheduled(kSpinnerDelay, false, [weak](platform::Timer&) {
        if (auto self = weak.lock()) self->stopAnimationAndRestore();
    });
}

void AdMobSingleAdView::stopAnimationAndRestore() {
    if (spinner_) {
        spinner_->stopAnimating();
        spinner_->removeFromSuperview();
        spinner_.reset();
    }
    // Also runs when called from that timer's own block, so the finished timer is dropped too.
    if (removeSpinnerTimer_) {
        removeSpinnerTimer_->invalidate();
        removeSpinnerTimer_.reset();
    }
    if (clickAnimationView_) {
        clickAnimationView_->layer().removeAnimationForKey(kPulseAnimationKey);
        clickAnimationView_->setTransform(iconTransformBeforePulse_);
    }
    // Clears a pending request and lets the view take touches again.
    removeSpinnerRequested_ = false;
    setUserInteractionEnabled(true);
}
