// AdMobFlexAdContainerView: the displayed view of a flex ad. It holds the element views,
// owns the touchable area, keeps the clock that starts at the ad's first render, and turns
// a tap into the click, handing the controller the history every element gathered:
//
//   {"interactions": {"container": {"touches": [...]}, "<tag>": {"touches": [...]},
//                     "scroll": ["1,2.500000", ...]}}
//
// The first draw (or the first question about the time, whichever comes first) starts the
// clock, tells every view of the tree that the ad appeared (inside one animation
// transaction unless the markup said otherwise) and fires the ad's impression pixels.
// Touches earlier than the initial touch-ignore duration, or outside the touchable area,
// are not the ad's.
//
// Made by AdMobFlexAd, put on screen by the controller. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/ads/admob/admob_single_ad_view.h"
#include "src/ads/admob/flex/admob_flex_ad_view_protocol.h"

class AdMobFlexAdContainerView : public AdMobSingleAdView, public AdMobFlexAdViewProtocol {
public:
    explicit AdMobFlexAdContainerView(platform::Rect frame);

    // The element the markup marks ("cav") pulses on a click; it stays where it is.
    using AdMobSingleAdView::useAsClickAnimationView;

    double initialTouchIgnoreDuration() const { return initialTouchIgnoreDuration_; }
    void setInitialTouchIgnoreDuration(double seconds) { initialTouchIgnoreDuration_ = seconds; }
    platform::Rect touchableArea() const { return touchableArea_; }
    void setTouchableArea(platform::Rect area) { touchableArea_ = area; }
    bool useCATransaction() const { return useCATransaction_; }
    void setUseCATransaction(bool on) { useCATransaction_ = on; }
    // The clock time of the first render, or nothing before it.
    std::optional<double> dateOfFirstRender() const { return dateOfFirstRender_; }

    void recordFirstRenderIfNecessary();
    // Seconds since the first render (starting the clock when it has not started).
    double timeIntervalSinceFirstRender();
    // Inside the touchable area, and later than the initial touch-ignore duration.
    bool touchIsInSelf(const platform::Touch& touch);
    // Gathers every element's history and hands it to the controller's click.
    void click();
    // Every view of the tree loses its link to the flex ad (the ad is going).
    void flexAdKilled();

    void drawRect(const platform::Rect& rect) override;
    void touchesBegan(const platform::TouchSet& touches, const platform::Event* event) override;
    void touchesMoved(const platform::TouchSet& touches, const platform::Event* event) override;
    void touchesEnded(const platform::TouchSet& touches, const platform::Event* event) override;
    void touchesCancelled(const platform::TouchSet& touches, const platform::Event* event) override;

    // ---- AdMobFlexAdViewProtocol
    platform::Value userInteractionHistory() const override;
    void viewDidAppear() override;

    std::string kindName() const override { return "AdMobFlexAdContainerView"; }

private:
    AdMobFlexTouchHistory storedTouches_;
    double initialTouchIgnoreDuration_ = 0;
    platform::Rect touchableArea_;
    std::optional<double> dateOfFirstRender_;
    bool useCATransaction_ = true;
};
