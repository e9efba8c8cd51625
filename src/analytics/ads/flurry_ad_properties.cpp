/*
 * Keeps the ad side's two run-wide values in one record that the platform singleton registry
 * creates on first use and then shares. Each field is atomic, so any thread can read or set it
 * without a lock.
 */
#include "src/analytics/ads/flurry_ad_properties.h"

#include <atomic>

#include "platform/foundation/singletons.h"

namespace {

struct AdProperties {
    std::atomic<std::int32_t> bannerRefreshInSeconds{20};
    std::atomic<std::int64_t> cacheUpdateTimestamp{0};
};

AdProperties& properties() {
    return *platform::Singletons::instance<AdProperties>([] { return std::make_shared<AdProperties>(); });
}

}  // namespace

std::int32_t FlurryAdProperties::getBannerRefreshInSeconds() { return properties().bannerRefreshInSeconds; }
void FlurryAdProperties::setBannerRefreshInSeconds(std::int32_t seconds) { properties().bannerRefreshInSeconds = seconds; }
std::int64_t FlurryAdProperties::getCacheUpdateTimestamp() { return properties().cacheUpdateTimestamp; }
void FlurryAdProperties::setCacheUpdateTimestamp(std::int64_t timestamp) { properties().cacheUpdateTimestamp = timestamp; }
