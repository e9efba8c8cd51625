// The simple element views of a flex ad: the label, the plain view, the gradient and the
// touch-forwarding view of the paged scroller. (The image, the paged scroller and the web
// page have files of their own.)
//
// AdMobFlexTouchRecordingView is what the touchable elements share: a touch that starts or
// ends on them is recorded (at the container's time) and then passed on up the responder
// chain, so the container still sees every tap; their history is {"touches": [...]}; when
// the ad appears they start their animation.
//
// Main thread only.
#pragma once

#include <memory>

#include "platform/ui/label.h"
#include "platform/ui/view.h"
#include "src/ads/admob/flex/admob_flex_ad_view_protocol.h"

template <class Base>
class AdMobFlexTouchRecordingView : public Base, public AdMobFlexAdViewProtocol {
public:
    explicit AdMobFlexTouchRecordingView(platform::Rect frame) : Base(frame) { Base::setUserInteractionEnabled(true); }

    void touchesBegan(const platform::TouchSet& touches, const platform::Event* event) override {
        storedTouches_.record(touches, false, *this);
        Base::touchesBegan(touches, event);
    }
    void touchesEnded(const platform::TouchSet& touches, const platform::Event* event) override {
        storedTouches_.record(touches, true, *this);
        Base::touchesEnded(touches, event);
    }

    platform::Value userInteractionHistory() const override { return storedTouches_.history(); }
    void viewDidAppear() override { addAnimationTo(*this); }
    void setContainerView(std::weak_ptr<AdMobFlexAdContainerView> container) override {
        storedTouches_.setContainerView(std::move(container));
    }
    std::shared_ptr<AdMobFlexAdContainerView> containerView() const { return storedTouches_.containerView(); }
    const platform::Value& storedTouches() const { return storedTouches_.storedTouches(); }

private:
    AdMobFlexTouchHistory storedTouches_;
};

class AdMobLabelView : public AdMobFlexTouchRecordingView<platform::Label> {
public:
    using AdMobFlexTouchRecordingView::AdMobFlexTouchRecordingView;
    std::string kindName() const override { return "AdMobLabelView"; }
};

class AdMobPlainView : public AdMobFlexTouchRecordingView<platform::View> {
public:
    using AdMobFlexTouchRecordingView::AdMobFlexTouchRecordingView;
    std::string kindName() const override { return "AdMobPlainView"; }
};

// A white ground under a vertical gradient of the base colour: from the base colour at
// `initialAlpha` at the top to the base colour itself at `endPointY` of the height, and
// solid below. It keeps no history.
class AdMobGradientView : public platform::View, public AdMobFlexAdViewProtocol {
public:
    AdMobGradientView(platform::Rect frame, platform::Color baseColor, double initialAlpha, double endPointY);

    const platform::Color& baseGradientColor() const { return baseGradientColor_; }
    double initialAlpha() const { return initialAlpha_; }
    double endPointY() const { return endPointY_; }

    void drawRect(const platform::Rect& rect) override;
    platform::Value userInteractionHistory() const override { return platform::Value(); }
    void viewDidAppear() override { addAnimationTo(*this); }
    std::string kindName() const override { return "AdMobGradientView"; }

private:
    platform::Color baseGradientColor_;
    double initialAlpha_;
    double endPointY_;
};

// The content of a paged scroller: it passes every touch to its delegate (the container)
// unchanged.
class AdMobTouchForwardingView : public platform::View {
public:
    AdMobTouchForwardingView(platform::Rect frame, std::weak_ptr<platform::Responder> delegate);

    void touchesBegan(const platform::TouchSet& touches, const platform::Event* event) override;
    void touchesMoved(const platform::TouchSet& touches, const platform::Event* event) override;
    void touchesEnded(const platform::TouchSet& touches, const platform::Event* event) override;
    void touchesCancelled(const platform::TouchSet& touches, const platform::Event* event) override;
    std::string kindName() const override { return "AdMobTouchForwardingView"; }

private:
    std::weak_ptr<platform::Responder> delegate_;
};
