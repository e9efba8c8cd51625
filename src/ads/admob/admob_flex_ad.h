// AdMobFlexAd: a rich ("flex") ad built from the "markup" of an ad reply: a container view
// of element views with their animations. It tells its AdMobFlexAdDelegate (the ad) when it
// has loaded or failed, and relays the banner's full-screen and termination events to its
// element views.
//
// The element builders come with the rich ads; until then building fails at once with
// kAdMobFlexAdErrorDomain -1, so a markup reply ends as a failed request. The value readers
// that other parts use already stand here.
//
// Main thread only.
#pragma once

#include <memory>

#include "platform/foundation/error.h"
#include "platform/foundation/value.h"
#include "platform/ui/geometry.h"

class AdMobDelegateWrapper;
class AdMobFlexAd;

inline constexpr const char* kAdMobFlexAdErrorDomain = "kAdMobFlexAdErrorDomain";

class AdMobFlexAdDelegate {
public:
    virtual ~AdMobFlexAdDelegate() = default;
    virtual void flexAdDidLoad(AdMobFlexAd& flexAd) = 0;
    virtual void flexAdDidFailLoadWithError(AdMobFlexAd& flexAd, const platform::Error& error) = 0;
};

class AdMobFlexAd : public std::enable_shared_from_this<AdMobFlexAd> {
public:
    // initWithDictionary:delegate:pubDelegate:frame: — builds at once (buildFlexAd).
    static std::shared_ptr<AdMobFlexAd> create(const platform::Value& markup, std::weak_ptr<AdMobFlexAdDelegate> delegate,
                                               std::weak_ptr<AdMobDelegateWrapper> pubDelegate, platform::Rect frame);

    void setDelegate(std::weak_ptr<AdMobFlexAdDelegate> delegate) { delegate_ = std::move(delegate); }
    void setPubDelegate(std::weak_ptr<AdMobDelegateWrapper> pubDelegate) { pubDelegate_ = std::move(pubDelegate); }
    const platform::Rect& frame() const { return frame_; }

    // Relays to the element views.
    void applicationWillTerminate() {}
    void willPresentFullScreenModal() {}
    void didPresentFullScreenModal() {}
    void willDismissFullScreenModal() {}
    void didDismissFullScreenModal() {}

    // An array of at least two numbers (or numeric texts) is a width and a height; anything
    // else gives `defaultValue`.
    static platform::Size sizeWithValueDefaultValue(const platform::Value& value, platform::Size defaultValue);

private:
    AdMobFlexAd() = default;
    void buildFlexAd();

    platform::Value markup_;
    std::weak_ptr<AdMobFlexAdDelegate> delegate_;
    std::weak_ptr<AdMobDelegateWrapper> pubDelegate_;
    platform::Rect frame_;
};
