// AdMobAdDelegate: what an AdMobAd reports to the object that drives it (the banner's
// controller, or the interstitial): the ad loaded or failed, a click's reply arrived or the
// click failed; and the size the ad is requested for.
//
// Reports may come from a download thread; implementations move them to the main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/value.h"
#include "platform/ui/geometry.h"

class AdMobAd;

class AdMobAdDelegate {
public:
    virtual ~AdMobAdDelegate() = default;
    virtual void adDidLoad(const std::shared_ptr<AdMobAd>& ad) = 0;
    virtual void adDidFailToLoad(const std::shared_ptr<AdMobAd>& ad) = 0;
    // `response`: the click reply's dictionary, or null.
    virtual void clickDidSucceedResponse(const std::shared_ptr<AdMobAd>& ad, const platform::Value& response) = 0;
    virtual void clickDidFail(const std::shared_ptr<AdMobAd>& ad) = 0;
    virtual platform::Size adSize() = 0;
    // Optional: a search ad asks for its search page.
    virtual void displaySearchWithAdPlaceholderTextWebpageURL(const std::shared_ptr<AdMobAd>& ad,
                                                              const std::optional<std::string>& placeholder,
                                                              const std::optional<std::string>& webpageURL) {}
};
