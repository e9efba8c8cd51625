/*
 * Keeps a running flag around the subclass's start and stop hooks, telling the ad view and posting
 * a notification on each change, and ties the run to loading and unloading.
 */
#include "src/ads/medialets/ads/mm_animated_ad_view_controller.h"

#include "src/ads/medialets/ads/medialets_ad_view.h"

void MMAnimatedAdViewController::startAnimation(const std::shared_ptr<void>&) {
    if (animationIsRunning_) return;
    auto keep = selfController();
    startAnimation();
    // Set only after the hook has run, so the ad view and observers that follow see it running.
    animationIsRunning_ = true;
    if (auto view = adView()) view->adViewControllerStartedAnimation(*this);
    postNotification(kAdVCAnimationDidStart);
}

void MMAnimatedAdViewController::stopAnimation(const std::shared_ptr<void>&) {
    if (!animationIsRunning_) return;
    auto keep = selfController();
    // Cleared before the hook, so the ad view and observers see it stopped.
    animationIsRunning_ = false;
    stopAnimation();
    if (auto view = adView()) view->adViewControllerEndedAnimation(*this);
    postNotification(kAdVCAnimationDidEnd);
}

void MMAnimatedAdViewController::loadAdViewController(const std::shared_ptr<void>& sender) {
    MedialetsAdViewController::loadAdViewController();
    startAnimation(sender);
}

void MMAnimatedAdViewController::unloadAdViewController(const std::shared_ptr<void>& sender) {
    stopAnimation(sender);
    MedialetsAdViewController::unloadAdViewController();
}

std::vector<std::string> MMAnimatedAdViewController::notifications() {
    auto names = MedialetsAdViewController::notifications();
    names.push_back(kAdVCAnimationDidEnd);
    names.push_back(kAdVCAnimationDidStart);
    return names;
}
