/*
 * Builds a flex ad from ad-reply markup and reads sizes from markup values. create stores the
 * markup, delegates and frame before building, so a failure reported during the build reaches a
 * delegate that is already set.
 */
#include "src/ads/admob/admob_flex_ad.h"

std::shared_ptr<AdMobFlexAd> AdMobFlexAd::create(const platform::Value& markup,
                                                 std::weak_ptr<AdMobFlexAdDelegate> delegate,
                                                 std::weak_ptr<AdMobDelegateWrapper> pubDelegate, platform::Rect frame) {
    std::shared_ptr<AdMobFlexAd> flexAd(new AdMobFlexAd());
    flexAd->markup_ = markup;
    flexAd->delegate_ = std::move(delegate);
    flexAd->pubDelegate_ = std::move(pubDelegate);
    flexAd->frame_ = frame;
    flexAd->buildFlexAd();
    return flexAd;
}

void AdMobFlexAd::buildFlexAd() {
    // The delegate hears of the failure before create returns, and only if it is still alive; the
    // error has code -1.
    if (auto delegate = delegate_.lock())
        delegate->flexAdDidFailLoadWithError(*this, platform::Error(kAdMobFlexAdErrorDomain, -1));
}

platform::Size AdMobFlexAd::sizeWithValueDefaultValue(const platform::Value& value, platform::Size defaultValue) {
    // Example: [320, "50"] gives 320 by 50; [320] or a non-array gives defaultValue; items past
    // the second are ignored.
    const auto* items = value.arrayIf();
    if (!items || items->size() < 2) return defaultValue;
    const auto& width = (*items)[0];
    const auto& height = (*items)[1];
    auto readable = [](const platform::Value& v) { return v.isNumber() || v.isString(); };
    if (!readable(width) || !readable(height)) return defaultValue;
    return platform::Size{width.doubleValue(), height.doubleValue()};
}
