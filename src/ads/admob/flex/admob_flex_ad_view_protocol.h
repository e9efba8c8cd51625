// AdMobFlexAdViewProtocol: what every view of a flex ad speaks, so the container can start
// the animations when the ad first comes on screen, gather the touch history when it is
// clicked, and relay the banner's events.
//
// The required part keeps the element's animation and tag; the optional operations have
// default bodies that do what a view that does not answer them does (nothing, no asset).
// The container finds the views of its tree that speak it with dynamic_cast.
//
// AdMobFlexTouchHistory is the touch history most elements keep: the touch records of the
// banner's recorder, timed by the container's clock.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/value.h"
#include "platform/ui/responder.h"

namespace platform {
class Animation;
class View;
}
class AdMobDelegateWrapper;
class AdMobFlexAd;
class AdMobFlexAdContainerView;

class AdMobFlexAdViewProtocol {
public:
    virtual ~AdMobFlexAdViewProtocol() = default;

    const std::shared_ptr<platform::Animation>& animation() const { return animation_; }
    void setAnimation(std::shared_ptr<platform::Animation> animation) { animation_ = std::move(animation); }
    const std::string& uiTag() const { return uiTag_; }
    void setUiTag(std::string tag) { uiTag_ = std::move(tag); }
    // The element's history for the click's "interactions", or null when it has none.
    virtual platform::Value userInteractionHistory() const = 0;
    // The ad has first come on screen.
    virtual void viewDidAppear() = 0;

    // ---- Optional
    virtual void setFlexAd(std::weak_ptr<AdMobFlexAd>) {}
    virtual void setPubDelegate(std::weak_ptr<AdMobDelegateWrapper>) {}
    // Whether the flex ad must wait for this view before it counts as loaded.
    virtual bool requiresAsset() const { return false; }
    virtual void setContainerView(std::weak_ptr<AdMobFlexAdContainerView>) {}
    virtual void applicationWillTerminate() {}
    virtual void willPresentFullScreenModal() {}
    virtual void didPresentFullScreenModal() {}
    virtual void willDismissFullScreenModal() {}
    virtual void didDismissFullScreenModal() {}

protected:
    // Adds the animation to `view`'s layer (under no key), when there is one.
    void addAnimationTo(platform::View& view) const;

private:
    std::shared_ptr<platform::Animation> animation_;
    std::string uiTag_;
};

// The touch records of one element: a start and an end per tap, each timed by the
// container's clock (seconds since the ad first drew).
class AdMobFlexTouchHistory {
public:
    void setContainerView(std::weak_ptr<AdMobFlexAdContainerView> container) { container_ = std::move(container); }
    std::shared_ptr<AdMobFlexAdContainerView> containerView() const { return container_.lock(); }
    // Records the first touch of `touches` as a start or an end, in `view`'s coordinates,
    // at the container's time (0 without a container).
    void record(const platform::TouchSet& touches, bool isTouchEnd, const platform::View& view);
    void recordAtTime(const platform::Touch& touch, bool isTouchEnd, const platform::View& view, double time);
    // {"touches": [records]}, or null when nothing was recorded.
    platform::Value history() const;
    // The records (an array), or null before the first.
    const platform::Value& storedTouches() const { return storedTouches_; }

private:
    std::weak_ptr<AdMobFlexAdContainerView> container_;
    platform::Value storedTouches_;
};

// Calls `visit` on `root` and then on every view below it (depth first, back to front) that
// speaks the flex protocol.
void forEachFlexViewInTree(platform::View& root,
                           const std::function<void(platform::View&, AdMobFlexAdViewProtocol&)>& visit);
