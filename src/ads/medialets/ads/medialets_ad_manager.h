// MedialetsAdManager: the public face of the Medialets ad side for a host application.
// Its first sharedInstance() starts the ad server (housekeeping, onboard bundles, then the
// cache load 5 s later); the other operations forward to the tracker or to the live server
// and do nothing before the manager exists.
//
//   MedialetsAdManager::sharedInstance();                  // once, at launch
//   MedialetsAdManager::pauseMediaDownload();              // manual download mode
//
// The application built from global.plist never calls it: its Medialets ad view shows
// only what the cache already holds. One per launch (a platform::Singletons member).
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/device/location_manager.h"
#include "platform/foundation/value.h"
#include "platform/ui/geometry.h"

namespace platform {
class View;
}

class MedialetsAdManager {
public:
    // Creates the manager and starts the ad server on the first call; the same manager after.
    static std::shared_ptr<MedialetsAdManager> sharedInstance();
    // The manager when it exists (never creates one).
    static std::shared_ptr<MedialetsAdManager> existingInstance();

    // Forwarded to the tracker's operations of the same names.
    void initializeWithAppIDAppVersionLocationManagerLocationTracking(
        const std::optional<std::string>& appID, const std::optional<std::string>& appVersion,
        std::shared_ptr<platform::LocationManager> locationManager, bool locationTracking);
    void initialize(bool locationTracking);

    // Only once the manager exists: forwarded to the live ad server (or a new one).
    static void registerWebViewWithSlotSize(platform::Size slotSize, const std::string& slotName,
                                            const platform::Value& keywords, const platform::Value& blockKeywords,
                                            const platform::View& webView);
    static void registerWebView(int slotType, const std::string& slotName, const platform::Value& keywords,
                                const platform::Value& blockKeywords, const platform::View& webView);
    static void pauseMediaDownload();
    static void resumeMediaDownload();
};
