// MedialetsAnalyticsManager: the process-wide tracking engine of the Medialets library.
// The application starts it once, at class initialisation of its delegate, when the
// configured ad network is "medialets":
//
//   MedialetsAnalyticsManager::sharedInstance()->initializeWithAppIDAppVersionLocationManagerLocationTracking(
//       adTag, std::string("1.0"), nullptr, false);
//
// So far it keeps the application identity (identifier and version, in the user defaults
// under "MMAppID" and "MMAppVersion", read back through the lookup order below). Runs,
// events, uploads and the rest of tracking start in _startTrackingWithLocationManager,
// which is still a stop: tracking does not run yet.
//
// One per launch (a platform::Singletons member). Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace platform {
class LocationManager;  // the platform's location manager stand-in
}

class MedialetsAnalyticsManager {
public:
    static std::shared_ptr<MedialetsAnalyticsManager> sharedInstance();

    // Stores the identifier and the version, each only when given, then starts tracking:
    // with the location manager when one is given, otherwise with the switch as given.
    void initializeWithAppIDAppVersionLocationManagerLocationTracking(
        const std::optional<std::string>& appID, const std::optional<std::string>& appVersion,
        std::shared_ptr<platform::LocationManager> locationManager, bool locationTracking);

    // User defaults "MedialetsAppID", "MMAppID", then Info.plist "MedialetsAppID", "MMAppID".
    std::optional<std::string> appID() const;
    // Writes "MMAppID" (nullopt removes it) and synchronises.
    void setAppID(const std::optional<std::string>& appID);
    // Info.plist "CFBundleShortVersion", user defaults "MedialetsAppVersion", "MMAppVersion",
    // then Info.plist "CFBundleVersion".
    std::optional<std::string> appVersion() const;
    // Writes "MMAppVersion" (nullopt removes it) and synchronises.
    void setAppVersion(const std::optional<std::string>& appVersion);

    // Start-up finished; stays false until tracking is built.
    bool isTracking() const { return tracking_; }

private:
    void _startTracking(bool useLocationTracking);
    void _startTrackingWithLocationManager(std::shared_ptr<platform::LocationManager> locationManager);

    bool tracking_ = false;
};
