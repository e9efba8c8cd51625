// AdMobSingleAdView: the base of every view that shows one loaded ad inside the banner. It
// knows its ad and the controller that relays its taps, shows the touch highlight, keeps
// the touch records that travel with a click, and runs the click animation:
//
//   tap -> controller.clickWithData -> animateForClick: the action icon pulses (0.5 s)
//       -> 0.3 s after the pulse a spinner shows where the icon was
//   click reply -> restoreAdAfterClickAnimation -> 0.3 s later the spinner goes and the
//       view takes touches again (a reply during the pulse waits for the spinner first)
//
// AdMobOldSchoolSingleAdView (admob_old_school_single_ad_view.h) draws the image banner and
// the classic text ad.
//
// Main thread only. The ad and the controller are held weakly; the ad is held strongly
// while the pulse runs.
#pragma once

#include <memory>

#include "platform/foundation/value.h"
#include "platform/ui/layer_animation.h"
#include "platform/ui/view.h"

class AdMobAd;
class AdMobController;
namespace platform {
class ActivityIndicatorView;
class Timer;
class Touch;
}  // namespace platform

class AdMobSingleAdView : public platform::View, public platform::AnimationDelegate {
public:
    explicit AdMobSingleAdView(platform::Rect frame);
    ~AdMobSingleAdView() override;

    std::shared_ptr<AdMobAd> ad() const { return ad_.lock(); }
    virtual void setAd(std::weak_ptr<AdMobAd> ad) { ad_ = std::move(ad); }
    std::shared_ptr<AdMobController> controller() const { return controller_.lock(); }
    void setController(std::weak_ptr<AdMobController> controller) { controller_ = std::move(controller); }

    // ---- Touch highlight
    bool touched() const { return touched_; }
    // Shows (or hides) a half-transparent grey cover over the whole view.
    void setTouched(bool touched);
    const std::shared_ptr<platform::View>& highlightView() const { return highlightView_; }

    // ---- Touch records: "%i,%.0f,%.0f,%f" (0 start or 1 end, x and y in `view`, seconds
    // since the view first drew). Returns `history` (a new array when null) with it appended.
    static platform::Value recordTouchIsTouchEndInViewAtTimeHistory(const platform::Touch& touch, bool isTouchEnd,
                                                                    const platform::View& view, double time,
                                                                    platform::Value history);

    // ---- The click animation
    virtual void animateForClick();
    virtual void restoreAdAfterClickAnimation();
    // The pulse: "transform" through identity, 1.4 x and 0.001 x at 0, 0.4 and 1.0 of 0.5 s,
    // kept when done.
    static std::shared_ptr<platform::KeyframeAnimation> pulseAnimationWithDelegate(
        std::weak_ptr<platform::AnimationDelegate> delegate);
    // The view that pulses (the action icon), a subview; none when the ad has no icon.
    const std::shared_ptr<platform::View>& clickAnimationView() const { return clickAnimationView_; }
    const std::shared_ptr<platform::ActivityIndicatorView>& spinner() const { return spinner_; }
    bool animatingForClick() const { return animatingForClick_; }
    bool removeSpinnerRequested() const { return removeSpinnerRequested_; }

    void animationDidStopFinished(platform::Animation& animation, bool finished) override;

    std::string kindName() const override { return "AdMobSingleAdView"; }

    static constexpr const char* kPulseAnimationKey = "AdMobPulseAnimation";
    static constexpr double kPulseDuration = 0.5;
    static constexpr double kSpinnerDelay = 0.3;

protected:
    void setClickAnimationView(std::shared_ptr<platform::View> view);
    // Makes a view already in the ad's tree the one that pulses, leaving the tree as it is.
    void useAsClickAnimationView(std::shared_ptr<platform::View> view) { clickAnimationView_ = std::move(view); }

private:
    void addSpinner(platform::Point center);
    void stopAnimationAndRestore();
    void scheduleStopAnimationAndRestore();

    std::weak_ptr<AdMobAd> ad_;
    std::weak_ptr<AdMobController> controller_;
    std::shared_ptr<platform::View> clickAnimationView_;
    std::shared_ptr<platform::ActivityIndicatorView> spinner_;
    bool animatingForClick_ = false;
    bool removeSpinnerRequested_ = false;
    std::shared_ptr<platform::Timer> removeSpinnerTimer_;
    std::shared_ptr<platform::Timer> addSpinnerTimer_;
    std::shared_ptr<platform::View> highlightView_;
    bool touched_ = false;
    std::shared_ptr<AdMobAd> adDuringPulse_;
    // The icon's transform before the pulse: the pulse stays at its end when done, and the
    // icon shows again at this when the animation is taken off.
    platform::AffineTransform iconTransformBeforePulse_;
};
