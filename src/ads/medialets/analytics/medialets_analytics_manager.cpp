#include "src/ads/medialets/analytics/medialets_analytics_manager.h"

#include "platform/foundation/bundle.h"
#include "platform/foundation/singletons.h"
#include "platform/foundation/user_defaults.h"

namespace {

constexpr const char* kAppIDKey = "MMAppID";
constexpr const char* kAppVersionKey = "MMAppVersion";

std::optional<std::string> stringIn(const platform::Value& value) {
    if (const std::string* s = value.stringIf()) return *s;
    return std::nullopt;
}

void writeDefault(const std::optional<std::string>& value, const char* key) {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    if (value)
        defaults->setObjectForKey(*value, key);
    else
        defaults->removeObjectForKey(key);
    defaults->synchronize();
}

}  // namespace

std::shared_ptr<MedialetsAnalyticsManager> MedialetsAnalyticsManager::sharedInstance() {
    return platform::Singletons::instance<MedialetsAnalyticsManager>(
        [] { return std::make_shared<MedialetsAnalyticsManager>(); });
}

void MedialetsAnalyticsManager::initializeWithAppIDAppVersionLocationManagerLocationTracking(
    const std::optional<std::string>& appID, const std::optional<std::string>& appVersion,
    std::shared_ptr<platform::LocationManager> locationManager, bool locationTracking) {
    if (appID) setAppID(appID);
    if (appVersion) setAppVersion(appVersion);
    if (locationManager)
        _startTrackingWithLocationManager(std::move(locationManager));
    else
        _startTracking(locationTracking);
}

std::optional<std::string> MedialetsAnalyticsManager::appID() const {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    auto bundle = platform::Bundle::mainBundle();
    for (const char* key : {"MedialetsAppID", kAppIDKey})
        if (auto s = stringIn(defaults->objectForKey(key))) return s;
    for (const char* key : {"MedialetsAppID", kAppIDKey})
        if (auto s = stringIn(bundle->objectForInfoDictionaryKey(key))) return s;
    return std::nullopt;
}

void MedialetsAnalyticsManager::setAppID(const std::optional<std::string>& appID) { writeDefault(appID, kAppIDKey); }

std::optional<std::string> MedialetsAnalyticsManager::appVersion() const {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    auto bundle = platform::Bundle::mainBundle();
    if (auto s = stringIn(bundle->objectForInfoDictionaryKey("CFBundleShortVersion"))) return s;
    for (const char* key : {"MedialetsAppVersion", kAppVersionKey})
        if (auto s = stringIn(defaults->objectForKey(key))) return s;
    return stringIn(bundle->objectForInfoDictionaryKey(platform::kCFBundleVersionKey));
}

void MedialetsAnalyticsManager::setAppVersion(const std::optional<std::string>& appVersion) {
    writeDefault(appVersion, kAppVersionKey);
}

void MedialetsAnalyticsManager::_startTracking(bool useLocationTracking) {
    // With the switch on, tracking makes a location manager of its own; that manager comes
    // with the platform's location service, so for now the switch passes none.
    _startTrackingWithLocationManager(nullptr);
}

void MedialetsAnalyticsManager::_startTrackingWithLocationManager(
    std::shared_ptr<platform::LocationManager> locationManager) {
    // Seam: runs, the run-start event, notification tracking, connection status and
    // uploads start here once the tracking engine is built. Until then nothing runs and
    // isTracking() stays false.
}
