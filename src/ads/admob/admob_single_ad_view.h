// The views that show one loaded ad inside the banner. AdMobSingleAdView is the base of
// every displayed ad: it knows its ad and the controller that relays its taps, and runs
// the click animation around a click. AdMobOldSchoolSingleAdView shows the image banner
// and the classic text ad.
//
// Their drawing, touch history and click animation come with the banner views; until then
// they are plain views that carry their ad.
//
// Main thread only. The ad and the controller are held weakly.
#pragma once

#include <memory>

#include "platform/ui/view.h"

class AdMobAd;
class AdMobController;

class AdMobSingleAdView : public platform::View {
public:
    explicit AdMobSingleAdView(platform::Rect frame);

    std::shared_ptr<AdMobAd> ad() const { return ad_.lock(); }
    virtual void setAd(std::weak_ptr<AdMobAd> ad) { ad_ = std::move(ad); }
    std::shared_ptr<AdMobController> controller() const { return controller_.lock(); }
    void setController(std::weak_ptr<AdMobController> controller) { controller_ = std::move(controller); }

    // The click animation: started by the controller when the ad is tapped, undone when
    // the click ended.
    virtual void animateForClick() {}
    virtual void restoreAdAfterClickAnimation() {}

    std::string kindName() const override { return "AdMobSingleAdView"; }

private:
    std::weak_ptr<AdMobAd> ad_;
    std::weak_ptr<AdMobController> controller_;
};

class AdMobOldSchoolSingleAdView : public AdMobSingleAdView {
public:
    using AdMobSingleAdView::AdMobSingleAdView;
    std::string kindName() const override { return "AdMobOldSchoolSingleAdView"; }
    // The screen dump names the ad it shows: its text, else its title.
    void describeAttributes(std::vector<std::string>& out) const override;
};
