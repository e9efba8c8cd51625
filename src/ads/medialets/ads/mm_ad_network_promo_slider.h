// MMAdNetworkPromoSlider: the "ads by" tab that would slide over an ad before the ad view
// closes an interstitial or opens a click-through. The slider is switched off in this
// library (promoSliderEnabled answers no): adding it to a view does nothing and asking it
// to display tells its delegate at once, which is how the ad view's close and click-through
// roads go on. The rest of its behaviour is kept for when it is switched on.
//
//   auto slider = std::make_shared<MMAdNetworkPromoSlider>(adView->bounds());
//   slider->setDelegate(adView);                     // weak
//   slider->addToViewWithClipType(*page, ad->clipType);
//   slider->displayPromoAnimated(true);              // -> delegate->promoDidDisplay(*slider)
//
// Main thread only.
#pragma once

#include <memory>

#include "platform/foundation/value.h"
#include "platform/ui/view.h"

namespace platform {
class Button;
}

class MMAdNetworkPromoSlider;

class MMAdNetworkPromoSliderDelegate {
public:
    virtual ~MMAdNetworkPromoSliderDelegate() = default;
    virtual void promoDidDisplay(MMAdNetworkPromoSlider& slider) {}
};

class MMAdNetworkPromoSlider : public platform::View {
public:
    explicit MMAdNetworkPromoSlider(platform::Rect frame);

    static bool promoSliderEnabled() { return false; }

    const std::shared_ptr<platform::Button>& promoSlideButton() const { return promoSlideButton_; }
    int clipType() const { return clipType_; }
    void setClipType(int clipType) { clipType_ = clipType; }
    double scrollDuration() const { return scrollDuration_; }
    void setScrollDuration(double seconds) { scrollDuration_ = seconds; }
    double removeIdleDuration() const { return removeIdleDuration_; }
    void setRemoveIdleDuration(double seconds) { removeIdleDuration_ = seconds; }
    std::shared_ptr<MMAdNetworkPromoSliderDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<MMAdNetworkPromoSliderDelegate> delegate) { delegate_ = std::move(delegate); }
    const platform::Value& userInfo() const { return userInfo_; }
    void setUserInfo(platform::Value userInfo) { userInfo_ = std::move(userInfo); }

    // Joins `view` with the clip type, shown hidden (only while the slider is switched on).
    void addToViewWithClipType(platform::View& view, int clipType);
    // Slides the tab in; switched off, the delegate hears promoDidDisplay at once.
    void displayPromoAnimated(bool animated);
    void hidePromoAnimated(bool animated);
    void hidePromoAnimated() { hidePromoAnimated(true); }
    void displayAnimationDidStop();
    void hidePromoAnimationDidStop();
    void tellDelegatePromoDidDisplay();

    void drawRect(const platform::Rect& rect) override;
    std::string kindName() const override { return "MMAdNetworkPromoSlider"; }

private:
    std::weak_ptr<MMAdNetworkPromoSlider> weakSelf();

    std::shared_ptr<platform::Button> promoSlideButton_;
    int clipType_ = 0;
    double scrollDuration_ = 0.2;
    double removeIdleDuration_ = 0.5;
    std::weak_ptr<MMAdNetworkPromoSliderDelegate> delegate_;
    platform::Value userInfo_;
};
