// The URL macros of ad pages: the host's key/value pairs, then the built-in "$$_NAME_$$"
// values of the ad, the device and the application.
#include "platform/foundation/date.h"
#include "platform/foundation/format.h"
#include "platform/foundation/strings.h"
#include "src/ads/medialets/ads/medialets_ad_server.h"
#include "src/ads/medialets/ads/medialets_ad_view.h"
#include "src/ads/medialets/ads/medialets_ad_view_controller.h"
#include "src/ads/medialets/ads/mm_cached_ad.h"
#include "src/ads/medialets/analytics/medialets_analytics_manager.h"

namespace {

constexpr std::string_view kMacroPrefix = "$$_";
constexpr std::string_view kMacroSuffix = "_$$";

}  // namespace

// Wraps each host key in the macro markers unless they are already there: "SITE" becomes
// "$$_SITE_$$", "$$_SITE" becomes "$$_SITE_$$", and "$$_SITE_$$" stays. Anything other than a
// dictionary gives an empty value, which updateURLWithKeyValuePairs then skips.
platform::Value MedialetsAdView::prepareKeyValuePairs(const platform::Value& pairs) {
    const platform::Dictionary* host = pairs.dictionaryIf();
    if (!host) return {};
    platform::Value normalised = platform::Value::dictionary();
    for (const auto& [key, value] : *host) {
        bool prefixed = platform::hasPrefix(key, kMacroPrefix);
        bool suffixed = platform::hasSuffix(key, kMacroSuffix);
        std::string name = key;
        if (!prefixed) name.insert(0, kMacroPrefix);
        if (!suffixed) name.append(kMacroSuffix);
        normalised.set(std::move(name), value);
    }
    return normalised;
}

// Host pairs are replaced first, so a host key such as "ADID" wins over the built-in $$_ADID_$$,
// and a host value that contains a built-in macro is itself expanded by the second pass.
std::string MedialetsAdView::updateURLWithKeyValuePairs(const std::string& page) {
    double start = platform::Date::now().timeIntervalSinceReferenceDate();
    std::string text = page;
    if (const platform::Dictionary* pairs = adKeyValuePairs_.dictionaryIf())
        for (const auto& [key, value] : *pairs) text = platform::replaceOccurrences(text, key, value.stringValue());

    auto manager = MedialetsAnalyticsManager::sharedInstance();
    // Without a controller or an ad, ADID becomes empty and the size and random macros become "0".
    const MMCachedAd* ad = adVC_ && adVC_->ad() ? adVC_->ad().get() : nullptr;
    std::string adID = ad && ad->adID ? *ad->adID : std::string();
    const auto& location = manager->currentLocation();
    // With no known location both are written as "0.000000", the %f form of zero.
    double latitude = location ? location->coordinate().latitude : 0;
    double longitude = location ? location->coordinate().longitude : 0;
    platform::Rect resolution = MedialetsAdServer::determineAppResolution();
    // A 320 x 480.5 resolution gives "320x480"; the screen and app resolution macros get the same
    // text.
    std::string screen = platform::format("%dx%d", int(resolution.size.width), int(resolution.size.height));

    const std::pair<const char*, std::string> macros[] = {
        {"$$_ADID_$$", adID},
        {"$$_DEVICEID_$$", manager->md5DeviceID()},
        {"$$_SDKVER_$$", MedialetsAnalyticsManager::version()},
        {"$$_ADHEIGHT_$$", platform::format("%d", ad ? ad->height : 0)},
        {"$$_ADWIDTH_$$", platform::format("%d", ad ? ad->width : 0)},
        {"$$_RANDOM_$$", platform::format("%u", ad ? ad->randomValue : 0u)},
        {"$$_LAT_$$", platform::format("%f", latitude)},
        {"$$_LON_$$", platform::format("%f", longitude)},
        {"$$_OSVER_$$", manager->systemVersion()},
        {"$$_SCREENRES_$$", screen},
        {"$$_APPRES_$$", screen},
        {"$$_APPVER_$$", manager->appVersion().value_or("")},
        {"$$_APPID_$$", manager->appIdentifier().value_or("")},
    };
    for (const auto& [macro, value] : macros) text = platform::replaceOccurrences(text, macro, value);

    // The time logged covers both replacement passes.
    MedialetsAnalyticsManager::logDebug("Ad %@ took this much time to update with key value pairs %f", adID,
                                        platform::Date::now().timeIntervalSinceReferenceDate() - start);
    return text;
}
