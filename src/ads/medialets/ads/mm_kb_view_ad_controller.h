// MMKBViewAdController: the slideshow ad: a full-screen page with a panning, cross-fading
// slideshow of the ad's images, a title, and a "Skip this ad" button that takes touches only
// 3 seconds after the page comes on screen. A tap on the slideshow stops it and clicks
// through; the skip button unloads the ad. The slideshow runs through MMAnimatedAdViewController's
// startAnimation and stopAnimation.
//
// Its resources come from the resource dictionary's "otherResources" ("images", "titleString",
// "timeoutInterval"), or from its ad's own otherResources when it gets the ad (the ad view
// installs cached ads that way). The timeout is only kept: nothing arms a timer with it. Portrait only.
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "src/ads/medialets/ads/mm_animated_ad_view_controller.h"

class MMKBView;
namespace platform {
class Button;
class Image;
class Label;
}  // namespace platform

class MMKBViewAdController : public MMAnimatedAdViewController {
public:
    static constexpr const char* kClassName = "MMKBViewAdController";

    MMKBViewAdController() = default;
    // initWithResourceDict: the dictionary is not read (the plain initialiser's state).
    explicit MMKBViewAdController(const platform::Value&) {}

    void loadResourcesFromDict(const platform::Value& dictionary) override;
    void setAd(std::shared_ptr<MMCachedAd> ad) override;

    const std::vector<std::shared_ptr<platform::Image>>& images() const { return images_; }
    void setImages(std::vector<std::shared_ptr<platform::Image>> images) { images_ = std::move(images); }
    const std::optional<std::string>& titleString() const { return titleString_; }
    void setTitleString(std::optional<std::string> title) { titleString_ = std::move(title); }
    double timeoutInterval() const { return timeoutInterval_; }
    void setTimeoutInterval(double seconds) { timeoutInterval_ = seconds; }
    int viewTransition() const { return viewTransition_; }
    void setViewTransition(int transition) { viewTransition_ = transition; }

    const std::shared_ptr<MMKBView>& kbView() const { return kbView_; }
    const std::shared_ptr<platform::Button>& cancelButton() const { return cancelButton_; }
    const std::shared_ptr<platform::Label>& titleLabel() const { return titleLabel_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // The page comes on screen here (its view is added, not presented), so it is refreshed.
    void loadAdViewController() override;
    // The button off, the title and images in, the button on 3 seconds later.
    void refresh();
    void returnToApp();
    void performTouchAction() override;
    // The slideshow timed out: "MMADDidTimeout", then unloaded.
    void timerStop();

    void startAnimation() override;
    void stopAnimation() override;
    using MMAnimatedAdViewController::startAnimation;
    using MMAnimatedAdViewController::stopAnimation;
    using MMAnimatedAdViewController::loadAdViewController;

private:
    // The images, title and timeout of an "otherResources" dictionary.
    void readOtherResources(const platform::Value& resources);
    void cancelPendingEnable();

    std::shared_ptr<MMKBView> kbView_;
    std::shared_ptr<platform::Label> skipLabel_;
    std::shared_ptr<platform::Label> titleLabel_;
    std::shared_ptr<platform::Button> cancelButton_;
    std::vector<std::shared_ptr<platform::Image>> images_;
    std::optional<std::string> titleString_;
    double timeoutInterval_ = 0;
    int viewTransition_ = 0;
};
