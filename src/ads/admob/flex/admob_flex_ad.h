// AdMobFlexAd: a rich ("flex") ad built from the "markup" of an ad reply: one
// AdMobFlexAdContainerView holding element views (labels, images, gradients, paged
// scrollers, plain views, web pages), each with an optional animation group. It counts the
// assets that must load first (images, web pages) and tells its AdMobFlexAdDelegate (the
// ad) once: loaded when the last one has, failed at the first failure; reports after that
// one are ignored. It relays the banner's full-screen and termination events to its views.
//
//   auto flex = AdMobFlexAd::create(reply["markup"], ad, wrapper, {0, 0, 320, 48});
//   banner->addSubview(flex->containerView());   // ... flexAdDidLoad / flexAdDidFailLoadWithError
//
// Markup is read tolerantly: every key goes through the value readers below, which give the
// default for a missing or unreadable value; a malformed element or animation is skipped,
// and only a malformed asset table fails the whole ad (kAdMobFlexAdErrorDomain, -1).
//
// Building and the delegate reports run on the main thread; assetLoaded and
// assetFailedToLoad may be called from any thread (the count is under a lock and the
// reports are moved to the main thread). The delegates are held weakly.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/error.h"
#include "platform/foundation/value.h"
#include "platform/ui/color.h"
#include "platform/ui/geometry.h"
#include "platform/ui/layer_animation.h"

namespace platform {
class View;
}
class AdMobDelegateWrapper;
class AdMobFlexAd;
class AdMobFlexAdContainerView;
class AdMobFlexAdViewProtocol;
class AdMobMovieView;

inline constexpr const char* kAdMobFlexAdErrorDomain = "kAdMobFlexAdErrorDomain";

class AdMobFlexAdDelegate {
public:
    virtual ~AdMobFlexAdDelegate() = default;
    virtual void flexAdDidLoad(AdMobFlexAd& flexAd) = 0;
    // `error` is empty when an asset failed to load.
    virtual void flexAdDidFailLoadWithError(AdMobFlexAd& flexAd, const std::optional<platform::Error>& error) = 0;
};

class AdMobFlexAd : public std::enable_shared_from_this<AdMobFlexAd> {
public:
    // initWithDictionary:delegate:pubDelegate:frame: — makes the container and builds at once.
    static std::shared_ptr<AdMobFlexAd> create(const platform::Value& markup, std::weak_ptr<AdMobFlexAdDelegate> delegate,
                                               std::weak_ptr<AdMobDelegateWrapper> pubDelegate, platform::Rect frame);
    ~AdMobFlexAd();

    void setDelegate(std::weak_ptr<AdMobFlexAdDelegate> delegate) { delegate_ = std::move(delegate); }
    void setPubDelegate(std::weak_ptr<AdMobDelegateWrapper> pubDelegate) { pubDelegate_ = std::move(pubDelegate); }
    std::shared_ptr<AdMobDelegateWrapper> pubDelegate() const { return pubDelegate_.lock(); }
    const std::shared_ptr<AdMobFlexAdContainerView>& containerView() const { return containerView_; }
    const platform::Value& decodedMarkup() const { return decodedMarkup_; }
    // The markup's movie element (the last one), or null.
    std::shared_ptr<AdMobMovieView> movieView() const { return movieView_.lock(); }
    int downloadCount() const;
    // Loaded or failed: the ad's one outcome has been reported.
    bool hasFinishedLoading() const;

    // ---- Building
    // The built element views of `elements`, in order (entries that build nothing are left out).
    std::vector<std::shared_ptr<platform::View>> viewsFromArrayAssetDictionary(const platform::Value& elements,
                                                                               const platform::Value& assets);
    std::shared_ptr<platform::View> labelFromDictionaryWithFrame(const platform::Value& element, platform::Rect frame);
    std::shared_ptr<platform::View> imageViewFromDictionaryWithFrameAssetDictionary(const platform::Value& element,
                                                                                   platform::Rect frame,
                                                                                   const platform::Value& assets);
    std::shared_ptr<platform::View> gradientViewFromDictionaryWithFrame(const platform::Value& element, platform::Rect frame);
    std::shared_ptr<platform::View> pagesViewFromDictionaryWithFrameAssetDictionary(const platform::Value& element,
                                                                                   platform::Rect frame,
                                                                                   const platform::Value& assets);
    std::shared_ptr<platform::View> plainViewFromDictionaryWithFrame(const platform::Value& element, platform::Rect frame);
    std::shared_ptr<platform::View> webViewFromDictionaryWithFrame(const platform::Value& element, platform::Rect frame);
    std::shared_ptr<platform::View> movieViewFromDictionaryWithFrame(const platform::Value& element, platform::Rect frame);

    // ---- Animations (admob_flex_animations.cpp)
    // The group of the entries' animations with `properties` ("ag"); null when no entry builds.
    static std::shared_ptr<platform::AnimationGroup> animationGroupFromArrayWithProperties(
        const platform::Value& entries, const platform::Value& properties);
    static std::shared_ptr<platform::BasicAnimation> basicAnimationFromDictionary(const platform::Value& entry);
    static std::shared_ptr<platform::KeyframeAnimation> keyframeAnimationFromDictionary(const platform::Value& entry);
    static bool isAcceptedKeypath(const std::string& keyPath);
    static platform::AnimationValue defaultAnimationFromValueWithValueType(const std::string& valueType);
    static platform::AnimationValue defaultAnimationToValueWithValueType(const std::string& valueType);

    // ---- Asset accounting (any thread)
    void assetLoaded();
    void assetFailedToLoad();
    void assetsDidFinishLoading();
    void didFailWithError(const std::optional<platform::Error>& error);

    // ---- Relays to the element views
    void applicationWillTerminate();
    void willPresentFullScreenModal();
    void didPresentFullScreenModal();
    void willDismissFullScreenModal();
    void didDismissFullScreenModal();
    // Tells every ad web view of the tree about a movie event ("admob.onEvent('<event>', null)").
    void notifyOfMovieEvent(const std::string& event);

    // ---- Value readers (admob_flex_parsing.cpp). Numbers and numeric texts are read;
    // anything else gives the default.
    static bool boolWithValueDefaultValue(const platform::Value& value, bool defaultValue);
    static long integerWithValueDefaultValue(const platform::Value& value, long defaultValue);
    static double floatWithValueDefaultValue(const platform::Value& value, double defaultValue);
    // Arrays of numbers: x, y, width, height / x, y / width, height / a 3 x 3 matrix (entries
    // 0, 1, 3, 4, 6, 7) / a 4 x 4 matrix / red, green, blue, alpha. Too few entries, or an
    // entry that is not a number or numeric text, gives the default; so does, for a rect,
    // point or size, a number that is not finite or lies past 100,000 either way.
    static platform::Rect rectWithValueDefaultValue(const platform::Value& value, platform::Rect defaultValue);
    static platform::Point pointWithValueDefaultValue(const platform::Value& value, platform::Point defaultValue);
    static platform::Size sizeWithValueDefaultValue(const platform::Value& value, platform::Size defaultValue);
    static platform::AffineTransform affineTransformWithValueDefaultValue(const platform::Value& value,
                                                                          platform::AffineTransform defaultValue);
    static platform::Transform3D transform3DWithValueDefaultValue(const platform::Value& value,
                                                                  platform::Transform3D defaultValue);
    static std::optional<platform::Color> colorWithValueDefaultValue(const platform::Value& value,
                                                                     std::optional<platform::Color> defaultValue);
    // "r" removed, "f" forwards, "b" backwards, "fb" both; anything else the default.
    static platform::FillMode fillModeWithValueDefaultValue(const platform::Value& value, platform::FillMode defaultValue);
    // "l" linear, "i" ease in, "o" ease out, "io" ease in and out; anything else `defaultName`.
    static std::string timingFunctionWithValueDefaultName(const platform::Value& value, const std::string& defaultName);
    using DefaultValueProvider = platform::AnimationValue (*)(const std::string& valueType);
    // The value of type "F", "R", "P", "S", "AT" (as a 3-D transform), "T3" or "C", the
    // provider's default when unreadable; empty for a type outside those.
    static platform::AnimationValue valueOfTypeWithValueDefaultValueProvider(const std::string& valueType,
                                                                             const platform::Value& value,
                                                                             DefaultValueProvider provider);
    // Stores `object` under `key` only when both it and the dictionary are there.
    static void setObjectIfNotNullInDictionaryForKey(const platform::Value& object, platform::Value* dictionary,
                                                     const std::string& key);
    // Red, green, blue, alpha of an RGB colour; white three times and alpha of a grey one;
    // null for anything else.
    static platform::Value arrayWithColor(const std::optional<platform::Color>& color);

private:
    AdMobFlexAd() = default;
    void buildFlexAd();
    // Whether the asset table is well formed; fills `assets` with name -> URL.
    static bool readAssetTable(const platform::Value& table, platform::Value& assets);
    // Sends the event to every view of the container's tree that speaks the flex protocol.
    void recursivelyNotifyViewsOfSelector(void (AdMobFlexAdViewProtocol::*selector)());
    // Marks the one outcome; false when it was already reported.
    bool finishLoading();

    platform::Value decodedMarkup_;
    std::weak_ptr<AdMobFlexAdDelegate> delegate_;
    std::weak_ptr<AdMobDelegateWrapper> pubDelegate_;
    std::shared_ptr<AdMobFlexAdContainerView> containerView_;
    std::weak_ptr<AdMobMovieView> movieView_;  // the container's tree owns it
    mutable std::mutex mutex_;
    int downloadCount_ = 0;
    bool finished_ = false;
};
