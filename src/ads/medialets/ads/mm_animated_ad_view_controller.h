// MMAnimatedAdViewController: the base of ad controllers whose ad runs (the slideshow and
// the movie). startAnimation(sender) and stopAnimation(sender) keep the running flag and
// announce the run to the ad view (adViewControllerStartedAnimation / EndedAnimation) and
// with "AdVCAnimationDidStart" and "AdVCAnimationDidEnd" ({"MMAdEvent": the event}); what
// running means is the subclass's startAnimation() and stopAnimation().
// The plain animated controller runs nothing.
//
// Made by name ("MMAnimatedAdViewController") by the ad server; owned by its ad view. Main
// thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "src/ads/medialets/ads/medialets_ad_view_controller.h"

inline constexpr const char* kAdVCAnimationDidStart = "AdVCAnimationDidStart";
inline constexpr const char* kAdVCAnimationDidEnd = "AdVCAnimationDidEnd";

class MMAnimatedAdViewController : public MedialetsAdViewController {
public:
    static constexpr const char* kClassName = "MMAnimatedAdViewController";

    bool animationIsRunning() const { return animationIsRunning_; }
    // startAnimation: / stopAnimation: - nothing when already running / not running.
    void startAnimation(const std::shared_ptr<void>& sender);
    void stopAnimation(const std::shared_ptr<void>& sender);
    // The subclass's run (the hooks); nothing here.
    virtual void startAnimation() {}
    virtual void stopAnimation() {}

    // loadAdViewController: and unloadAdViewController: - loading then starting, stopping
    // then unloading.
    using MedialetsAdViewController::loadAdViewController;
    using MedialetsAdViewController::unloadAdViewController;
    void loadAdViewController(const std::shared_ptr<void>& sender);
    void unloadAdViewController(const std::shared_ptr<void>& sender);

    static std::vector<std::string> notifications();

private:
    bool animationIsRunning_ = false;
};
