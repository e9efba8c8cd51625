// MedialetsAnalyticsManager: the process-wide tracking engine of the Medialets library.
// The application starts it once, at class initialisation of its delegate, when the
// configured ad network is "medialets":
//
//   MedialetsAnalyticsManager::sharedInstance()->initializeWithAppIDAppVersionLocationManagerLocationTracking(
//       adTag, std::string("1.0"), nullptr, false);
//
// Start-up numbers the run (the run ID is the whole seconds since 2001-01-01, the run count
// goes up by one per launch), records the run start, turns the application's launch and
// termination notifications into events, keeps the connection status fresh (every 30 s),
// decides when queued events are uploaded (10 s after start-up, then every 120 s, or the
// tracking server's interval), uploads at termination, and shows the new-version alert
// the tracking server asked for (1 s after start-up). A blank application identifier
// starts nothing; an installation the tracking server shut down stays shut down.
//
// Settings, identity, device data and the logger are the bases below; the manager adds
// runs, timers and the location interposition: given a location manager, it becomes that
// manager's delegate and forwards every callback to the delegate it replaced.
//
// One per launch (a platform::Singletons member; its timers hold it weakly, so
// testing::relaunch() ends them). Process-wide run values live in MedialetsRunState.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/device/location_manager.h"
#include "platform/foundation/date.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/settings.h"
#include "platform/ui/alert_view.h"
#include "src/ads/medialets/analytics/medialets_device_data.h"
#include "src/ads/medialets/analytics/medialets_identity.h"
#include "src/ads/medialets/analytics/medialets_logging.h"
#include "src/ads/medialets/analytics/medialets_settings_store.h"

namespace platform {
class Timer;
}
class MedialetsEvent;
class MedialetsTrackedEventDatabase;

// The tracking server's host name, for host-based reachability queries.
inline constexpr platform::Setting kMedialetsTrackingHostSetting{"medialets_tracking_host", "tracking.medialets.example"};

// A location delegate the tracker stands in front of may keep updates running after a fix
// by answering false (without this interface, updating stops after each new fix).
class MedialetsLocationUpdatePolicy {
public:
    virtual ~MedialetsLocationUpdatePolicy() = default;
    virtual bool locationManagerShouldStopUpdatingLocation(platform::LocationManager& manager) = 0;
};

class MedialetsAnalyticsManager : public MedialetsSettingsStore,
                                  public MedialetsDeviceData,
                                  public MedialetsLogging,
                                  public MedialetsIdentity,
                                  public platform::LocationManagerDelegate,
                                  public platform::AlertViewDelegate,
                                  public std::enable_shared_from_this<MedialetsAnalyticsManager> {
public:
    static std::shared_ptr<MedialetsAnalyticsManager> sharedInstance();
    MedialetsAnalyticsManager();
    ~MedialetsAnalyticsManager() override;

    static std::string versionString() { return "2.3"; }
    static int buildNumber() { return 2; }
    static std::string version();

    // ---- Starting

    // Stores the identifier and the version, each only when given, then starts tracking:
    // with the location manager when one is given, otherwise with the switch as given.
    void initializeWithAppIDAppVersionLocationManagerLocationTracking(
        const std::optional<std::string>& appID, const std::optional<std::string>& appVersion,
        std::shared_ptr<platform::LocationManager> locationManager, bool locationTracking);
    // The same operation under its other name.
    void InitializeWithAppIDAppVersionLocationManagerLocationTracking(
        const std::optional<std::string>& appID, const std::optional<std::string>& appVersion,
        std::shared_ptr<platform::LocationManager> locationManager, bool locationTracking) {
        initializeWithAppIDAppVersionLocationManagerLocationTracking(appID, appVersion, std::move(locationManager),
                                                                     locationTracking);
    }
    void InitializeWithLocationManager(std::shared_ptr<platform::LocationManager> locationManager);
    void InitializeWithLocationTracking();
    void Initialize();
    void initialize(bool locationTracking);

    // ---- Run and state

    std::uint32_t runID() const;
    int runCount() const;
    std::optional<platform::Date> firstLaunchDate() const;
    std::optional<platform::Date> lastTermDate() const;
    bool isFirstRun() const;
    int internetConnectionStatusCode() const;
    std::string internetConnectionStatus() const;
    bool locationTrackingEnabled() const;
    const std::optional<platform::Location>& currentLocation() const { return currentLocation_; }
    const std::shared_ptr<platform::LocationManager>& internalLocationManager() const { return internalLocationManager_; }
    bool isTracking() const { return tracking_; }
    bool isShutdown() const;
    std::optional<platform::Date> lastBroadcastDate() const;
    double broadcastInterval() const { return broadcastInterval_; }
    const std::shared_ptr<platform::Timer>& broadcastTimer() const { return broadcastTimer_; }
    const std::shared_ptr<platform::Timer>& connStatusTimer() const { return connStatusTimer_; }

    // ---- Control

    // Stored in "MMShutdown"; YES also stops location tracking, both timers and every observation.
    void setShutdown(bool shutdown);
    // The tracking server's minimum interval: below 10 s ignored; otherwise remembered and
    // made the period of the broadcast timer.
    void setBroadcastInterval(double seconds);
    void attemptBroadcast();
    void attemptBroadcastExcludingCurrentRunSynchronously(bool excludeCurrentRun, bool synchronously);
    void updateConnStatus();
    void recordBroadcastSuccess();
    void startLocationTracking();
    void stopLocationTracking();
    void refreshLocation();
    void startLocationTimer() {}  // location refreshes come from the location manager
    void startBroadcastTimer();
    void startConnStatusTimer();
    void stopConnStatusTimer();
    void observeAppNotifications();
    void receivedAppNotification(const platform::Notification& notification);

    // ---- Events

    // A string is tracked as a new event of that key, a MedialetsEvent as it is; any other
    // value is logged and dropped. Nothing is tracked before start-up or once shut down.
    void trackEvent(const std::string& key);
    void trackEvent(const char* key) { trackEvent(std::string(key)); }
    void trackEvent(const std::shared_ptr<MedialetsEvent>& event);
    void trackEvent(const platform::Value& object);
    // A count and a duration (each only when not 0) and a dictionary of strings and numbers.
    void trackEventWithUserCountUserDurationUserDict(const std::string& key, int count, unsigned duration,
                                                     const platform::Value& userDict);
    void trackEventWithUserCountUserDuration(const std::string& key, int count, unsigned duration);
    void trackEventWithUserDict(const std::string& key, const platform::Value& userDict);
    void trackEventWithEventEndOfRun(const MedialetsEvent& event, bool endOfRun);

    // Notifications observed become events: the name, or the MedialetsEvent under "MMAdEvent".
    void observeNotificationFromObject(const std::string& name, const void* object);
    // No names: every notification.
    void observeNotificationsFromObject(const std::vector<std::string>& names, const void* object);
    void stopObservingNotificationFromObject(const std::string& name, const void* object);
    void stopObservingNotificationsFromObject(const std::vector<std::string>& names, const void* object);
    void receivedNotification(const platform::Notification& notification);
    platform::Value userDictForNotification(const platform::Notification& notification) const;
    void setUserDictForEventKey(const platform::Value& userDict, const std::string& key);
    platform::Value userDictForEventKey(const std::string& key) const;

    // At termination: queue the events still waiting for a location; print the impressions of the run.
    void updateEventsPendingLocation();
    void shutDownImpressionDisplay();
    // The forecasting event of the run: the ad server adds its slot counts; tracked at termination.
    const std::shared_ptr<MedialetsEvent>& getForecastingEvent() const { return forecastEvent_; }

    // Deletes every queued event.
    void reset();
    // The tracking server confirmed these events.
    void markEventsAsBroadcast(const std::vector<std::uint64_t>& eventIDs);
    MedialetsTrackedEventDatabase* trackedEventDB() const { return trackedEventDB_.get(); }

    // ---- Version alert

    // "MMVersionMsg" = the newer version; "MMVersionMsgURL" = where to get it, when given.
    void recordVersionMessageWithUrl(const std::string& message, const std::optional<std::string>& url);
    bool haveUpdateVersion() const;
    std::string updateVersionMessage() const;
    void displayVersionMessageIfAppropriate();

    // ---- Availability, for the ad side

    // False while tracking runs; otherwise logs why (shut down, or not started) and answers true.
    bool isUnavailableWithErrorMessage(const std::string& reason);
    // True only when the installation is shut down (logged as above).
    bool isShutdownWithErrorMessage(const std::string& reason);

    // ---- Delegates

    void locationManagerDidUpdateToLocationFromLocation(platform::LocationManager& manager,
                                                        const platform::Location& newLocation,
                                                        const std::optional<platform::Location>& oldLocation) override;
    void locationManagerDidFailWithError(platform::LocationManager& manager, const platform::Error& error) override;
    void alertViewClickedButtonAtIndex(platform::AlertView& alertView, long buttonIndex) override;

private:
    void _startTracking(bool useLocationTracking);
    void _startTrackingWithLocationManager(std::shared_ptr<platform::LocationManager> locationManager);
    void _initializeTracking(std::shared_ptr<platform::LocationManager> locationManager);
    // A timer calling `action` on this manager while it lives; not yet on a run loop.
    std::shared_ptr<platform::Timer> makeTimer(double interval, bool repeats, void (MedialetsAnalyticsManager::*action)());
    void invalidateTimers();
    // At termination: the run's forecasting event.
    void trackForecastEvent();

    std::shared_ptr<platform::Timer> broadcastTimer_;
    double broadcastInterval_ = 3600.0;
    std::shared_ptr<platform::Timer> connStatusTimer_;
    double connStatusRefreshInterval_ = 30.0;
    std::shared_ptr<platform::Timer> firstBroadcastTimer_;
    std::shared_ptr<platform::Timer> versionAlertTimer_;
    std::shared_ptr<platform::Timer> locationTimer_;
    std::optional<platform::Location> currentLocation_;
    std::shared_ptr<platform::LocationManager> internalLocationManager_;
    std::weak_ptr<platform::LocationManagerDelegate> locationManagerDelegate_;
    double locRefreshInterval_ = 60.0;
    std::unique_ptr<MedialetsTrackedEventDatabase> trackedEventDB_;
    platform::Value eventKeyUserDict_ = platform::Value::dictionary();
    std::shared_ptr<MedialetsEvent> forecastEvent_;
    std::shared_ptr<platform::AlertView> versionAlert_;
    bool tracking_ = false;
};
