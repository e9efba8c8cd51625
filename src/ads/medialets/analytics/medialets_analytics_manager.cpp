/*
 * Runs the process-wide tracking engine. Start-up numbers the run from the clock and a persisted
 * launch count, opens the queued-event database, creates timers that hold the manager only weakly,
 * and observes the application's launch and termination notifications. Every broadcast attempt
 * refreshes reachability, fetches the queued events and uploads only when there is a connection,
 * there are events, and the first run, a missing last-upload date, an elapsed interval or
 * debugging allows it. Termination queues the last events and uploads synchronously, current run
 * included. Shut-down is a persisted flag that the availability checks read together with
 * tracking_.
 */
#include "src/ads/medialets/analytics/medialets_analytics_manager.h"

#include <cmath>

#include "platform/foundation/clock.h"
#include "platform/foundation/format.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/singletons.h"
#include "platform/foundation/strings.h"
#include "platform/foundation/timer.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/application.h"
#include "src/ads/medialets/analytics/medialets_run_state.h"
#include "src/ads/medialets/analytics/mm_broadcaster.h"
#include "src/ads/medialets/analytics/mm_reachability.h"
#include "src/ads/medialets/analytics/medialets_event.h"
#include "src/ads/medialets/analytics/medialets_tracked_event_database.h"

namespace {

// User-defaults keys: first launch, previous termination, launch count, the tracking server's
// interval, the last successful upload and the shut-down flag.
constexpr const char* kFirstLaunchDate = "MMFirstLaunchDate";
constexpr const char* kLastTermDate = "MMLastTermDate";
constexpr const char* kCurrentRunCount = "MMCurrentRunCount";
constexpr const char* kBroadcastInterval = "MMBroadcastInterval";
constexpr const char* kLastBroadcastDate = "MMLastBroadcastDate";
constexpr const char* kShutdown = "MMShutdown";


// Used when no server interval is stored; the repeating timer only polls every 120 s, and the
// interval decides whether a poll actually uploads.
constexpr double kDefaultBroadcastInterval = 3600.0;
constexpr double kBroadcastCheckPeriod = 120.0;
// setBroadcastInterval rejects anything smaller than this.
constexpr double kMinimumServerBroadcastInterval = 10.0;
constexpr double kFirstBroadcastDelay = 10.0;
constexpr double kVersionAlertDelay = 1.0;

// Looked up on every use rather than kept.
std::shared_ptr<platform::UserDefaults> defaults() { return platform::UserDefaults::standardUserDefaults(); }

std::shared_ptr<MedialetsRunState> runState() { return MedialetsRunState::current(); }

}  // namespace

// ---- Creation

std::shared_ptr<MedialetsAnalyticsManager> MedialetsAnalyticsManager::sharedInstance() {
    return platform::Singletons::instance<MedialetsAnalyticsManager>(
        [] { return std::make_shared<MedialetsAnalyticsManager>(); });
}

MedialetsAnalyticsManager::MedialetsAnalyticsManager() = default;

// Invalidating the timers stops them firing at all; their weak capture would otherwise only make
// them do nothing.
MedialetsAnalyticsManager::~MedialetsAnalyticsManager() {
    tracking_ = false;
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    stopLocationTracking();
    invalidateTimers();
}

// For example versionString "2.3" and build 2 give "2.3.2".
std::string MedialetsAnalyticsManager::version() { return platform::format("%@.%d", versionString(), buildNumber()); }

// ---- Starting

void MedialetsAnalyticsManager::initializeWithAppIDAppVersionLocationManagerLocationTracking(
    const std::optional<std::string>& appID, const std::optional<std::string>& appVersion,
    std::shared_ptr<platform::LocationManager> locationManager, bool locationTracking) {
    // A value that is not given is not written, so whatever was stored before stays.
    if (appID) setAppID(appID);
    if (appVersion) setAppVersion(appVersion);
    // A given location manager wins; the switch is then ignored.
    if (locationManager)
        _startTrackingWithLocationManager(std::move(locationManager));
    else
        _startTracking(locationTracking);
}

void MedialetsAnalyticsManager::InitializeWithLocationManager(std::shared_ptr<platform::LocationManager> locationManager) {
    _startTrackingWithLocationManager(std::move(locationManager));
}

void MedialetsAnalyticsManager::InitializeWithLocationTracking() { _startTracking(true); }

void MedialetsAnalyticsManager::Initialize() { _startTracking(false); }

void MedialetsAnalyticsManager::initialize(bool locationTracking) { _startTracking(locationTracking); }

void MedialetsAnalyticsManager::_startTracking(bool useLocationTracking) {
    // True creates a fresh location manager; false passes null, which means tracking without
    // location.
    _startTrackingWithLocationManager(useLocationTracking ? std::make_shared<platform::LocationManager>() : nullptr);
}

void MedialetsAnalyticsManager::_startTrackingWithLocationManager(
    std::shared_ptr<platform::LocationManager> locationManager) {
    // Only a shut-down installation stops start-up here; not having been started is not a reason.
    if (isShutdownWithErrorMessage("Cannot start the tracking library")) return;
    auto id = appID();
    // A missing or whitespace-only identifier starts nothing and leaves tracking_ false, so later
    // availability checks report "has not been started".
    if (!id || platform::trimWhitespaceAndNewlines(*id).empty()) return;

    // Taken before the manager is moved into _initializeTracking, after which locationManager is
    // empty.
    const bool withLocation = locationManager != nullptr;
    runState()->useLocationTracking = withLocation;
    logDebugOrInternal(withLocation ? "starting tracking (%@ build %d) with location"
                                    : "starting tracking (%@ build %d) without location",
                       versionString(), buildNumber());
    _initializeTracking(std::move(locationManager));
    if (runState()->isFirstRun) logDebugOrInternal("first run of application on device");
    trackEvent(MMRunStartEventKey);
    observeAppNotifications();
    // The timers are created by _initializeTracking and only scheduled here.
    startConnStatusTimer();
    startBroadcastTimer();
    if (withLocation) refreshLocation();
    // A one-shot upload attempt 10 s after start-up, separate from the repeating 120 s check.
    firstBroadcastTimer_ = makeTimer(kFirstBroadcastDelay, false, &MedialetsAnalyticsManager::attemptBroadcast);
    platform::RunLoop::current().addTimer(firstBroadcastTimer_);
    logDebugOrInternal(withLocation ? "finished tracking with location start-up"
                                    : "finished tracking without location start-up");
    versionAlertTimer_ =
        makeTimer(kVersionAlertDelay, false, &MedialetsAnalyticsManager::displayVersionMessageIfAppropriate);
    platform::RunLoop::current().addTimer(versionAlertTimer_);
    // Set last, so a start-up that returned early never counts as tracking.
    tracking_ = true;
}

void MedialetsAnalyticsManager::_initializeTracking(std::shared_ptr<platform::LocationManager> locationManager) {
    auto state = runState();
    const platform::Date now = platform::Date::now();
    // Whole seconds since the reference date, clamped at 0 for a clock set earlier; e.g.
    // 700000000.8 s gives run ID 700000000.
    state->runID = std::uint32_t(std::max(0.0, std::floor(now.timeIntervalSinceReferenceDate())));

    // Runs before the existence check, so that check sees the database as the upgrade left it.
    MedialetsTrackedEventDatabase::upgradeVersion1Database();
    state->isFirstRun = !MedialetsTrackedEventDatabase::databaseExists();
    // Written on a first run even when a date is stored, so a missing database restarts the
    // first-launch date.
    if (state->isFirstRun || defaults()->objectForKey(kFirstLaunchDate).isNull()) setObjectForKey(now, kFirstLaunchDate);
    // Read before this run's termination writes a new date, so it is the previous run's.
    state->lastTermDate = defaults()->dateForKey(kLastTermDate);
    state->firstLaunchDate = defaults()->dateForKey(kFirstLaunchDate);

    // A missing count counts as 0; a stored 4 makes this run 5, and 5 is written back at once.
    long long runCount = defaults()->objectForKey(kCurrentRunCount).isNull() ? 0 : defaults()->integerForKey(kCurrentRunCount);
    state->currentRunCount = int(runCount + 1);
    setObjectForKey(state->currentRunCount, kCurrentRunCount);

    // The stored value is in whole seconds, as setBroadcastInterval writes it.
    broadcastInterval_ = defaults()->objectForKey(kBroadcastInterval).isNull()
                             ? kDefaultBroadcastInterval
                             : double(defaults()->integerForKey(kBroadcastInterval));
    forecastEvent_ = std::make_shared<MedialetsEvent>(MMInventoryTrackingForSessionKey);
    connStatusRefreshInterval_ = 30.0;
    locRefreshInterval_ = 60.0;
    MMReachability::sharedReachability()->setHostName(platform::Settings::value(kMedialetsTrackingHostSetting));
    // The earlier queue goes first: one connection at a time holds the file.
    trackedEventDB_.reset();
    trackedEventDB_ = std::make_unique<MedialetsTrackedEventDatabase>();

    // A second start-up replaces the timers of the first instead of leaving them running.
    invalidateTimers();
    // The repeating check uses the 120 s period even when a stored server interval exists; only
    // setBroadcastInterval gives it another period.
    broadcastTimer_ = makeTimer(kBroadcastCheckPeriod, true, &MedialetsAnalyticsManager::attemptBroadcast);
    connStatusTimer_ = makeTimer(connStatusRefreshInterval_, true, &MedialetsAnalyticsManager::updateConnStatus);

    if (locationManager) {
        refreshLocation();
        internalLocationManager_ = std::move(locationManager);
        locationManagerDelegate_ = internalLocationManager_->delegate();
        // Registered weakly so the location manager does not keep the tracker alive; the delegate
        // it had before is kept in locationManagerDelegate_ to receive every callback forwarded.
        internalLocationManager_->setDelegate(std::weak_ptr<platform::LocationManagerDelegate>(shared_from_this()));
        internalLocationManager_->setDesiredAccuracy(platform::kLocationAccuracyBest);
    }
}

// ---- Run and state

std::uint32_t MedialetsAnalyticsManager::runID() const { return runState()->runID; }
int MedialetsAnalyticsManager::runCount() const { return runState()->currentRunCount; }
std::optional<platform::Date> MedialetsAnalyticsManager::firstLaunchDate() const { return runState()->firstLaunchDate; }
std::optional<platform::Date> MedialetsAnalyticsManager::lastTermDate() const { return runState()->lastTermDate; }
bool MedialetsAnalyticsManager::isFirstRun() const { return runState()->isFirstRun; }
int MedialetsAnalyticsManager::internetConnectionStatusCode() const { return runState()->internetConnectionStatus; }

std::string MedialetsAnalyticsManager::internetConnectionStatus() const {
    return MMReachability::stringFromNetworkStatus(runState()->internetConnectionStatus);
}

bool MedialetsAnalyticsManager::locationTrackingEnabled() const { return runState()->useLocationTracking; }

// A missing key means not shut down.
bool MedialetsAnalyticsManager::isShutdown() const { return keyExists(kShutdown) && boolForKey(kShutdown); }

// Written only by recordBroadcastSuccess.
std::optional<platform::Date> MedialetsAnalyticsManager::lastBroadcastDate() const {
    return defaults()->dateForKey(kLastBroadcastDate);
}

// ---- Timers and uploads

std::shared_ptr<platform::Timer> MedialetsAnalyticsManager::makeTimer(double interval, bool repeats,
                                                                      void (MedialetsAnalyticsManager::*action)()) {
    // The closure holds a weak pointer, so the timer neither keeps the manager alive nor calls
    // into a destroyed one.
    return platform::Timer::create(interval, repeats, [weak = weak_from_this(), action](platform::Timer&) {
        if (auto self = weak.lock()) ((*self).*action)();
    });
}

void MedialetsAnalyticsManager::invalidateTimers() {
    // Null timers are skipped; the invalidated ones are kept, and the start functions will not
    // schedule them again.
    for (auto* timer : {&broadcastTimer_, &connStatusTimer_, &firstBroadcastTimer_, &versionAlertTimer_, &locationTimer_})
        if (*timer) (*timer)->invalidate();
}

void MedialetsAnalyticsManager::startBroadcastTimer() {
    // An invalidated timer stays off the run loop, so after a shut-down this does nothing.
    if (broadcastTimer_ && broadcastTimer_->isValid()) platform::RunLoop::current().addTimer(broadcastTimer_);
}

void MedialetsAnalyticsManager::startConnStatusTimer() {
    if (connStatusTimer_ && connStatusTimer_->isValid()) platform::RunLoop::current().addTimer(connStatusTimer_);
}

void MedialetsAnalyticsManager::stopConnStatusTimer() {
    // Stopping is final for this timer: startConnStatusTimer refuses invalid timers.
    if (connStatusTimer_) connStatusTimer_->invalidate();
}

void MedialetsAnalyticsManager::setBroadcastInterval(double seconds) {
    // The negated comparison also rejects NaN; 5 is ignored, 10 is accepted.
    if (!(seconds >= kMinimumServerBroadcastInterval)) return;
    broadcastInterval_ = seconds;
    // Persisted truncated: 90.7 is stored as 90, while this run keeps 90.7.
    setObjectForKey(static_cast<long long>(seconds), kBroadcastInterval);
    // The replacement is scheduled only when the old timer was running; otherwise it waits for
    // startBroadcastTimer. Either way the checks now happen every `seconds`, not every 120 s.
    auto replacement = makeTimer(seconds, true, &MedialetsAnalyticsManager::attemptBroadcast);
    if (broadcastTimer_ && broadcastTimer_->isValid()) {
        broadcastTimer_->invalidate();
        platform::RunLoop::current().addTimer(replacement);
    }
    broadcastTimer_ = std::move(replacement);
}

// The timer path leaves out the current run's events and does not block.
void MedialetsAnalyticsManager::attemptBroadcast() { attemptBroadcastExcludingCurrentRunSynchronously(true, false); }

void MedialetsAnalyticsManager::attemptBroadcastExcludingCurrentRunSynchronously(bool excludeCurrentRun,
                                                                                  bool synchronously) {
    logInternal("checking if a broadcast is possible / needed");
    // Refreshed first so the decision uses the current reachability, not the last 30 s sample.
    updateConnStatus();
    if (runState()->internetConnectionStatus == MedialetsNotConnected) {
        logDebugOrInternal("skipping broadcast - no connection to server");
        return;
    }
    auto lastBroadcast = lastBroadcastDate();
    const double now = platform::Date::now().seconds;
    // A date after now was stored while the clock ran ahead; waiting for the clock to pass it
    // would hold every upload back for as long as the clock was wrong.
    const bool lastBroadcastInFuture = lastBroadcast && lastBroadcast->seconds > now;
    if (lastBroadcastInFuture) lastBroadcast.reset();
    // With no last upload the age is 0, but the gate below then lets the upload through because
    // lastBroadcast is empty.
    double age = lastBroadcast ? now - lastBroadcast->seconds : 0.0;
    // Without a database the result is empty, counted as 0 events, and nothing is sent.
    auto events = trackedEventDB_ ? trackedEventDB_->retrieveQueuedEventsExcludeCurrentRun(excludeCurrentRun)
                                  : std::optional<std::vector<MedialetsTrackedEvent>>();
    std::size_t count = events ? events->size() : 0;
    if (count == 0) {
        logDebugOrInternal("skipping broadcast of %d events - no events to send", count);
        return;
    }
    const bool firstRun = runState()->isFirstRun;
    // The interval gate, strict: with 3600 s, a last upload 1800 s or exactly 3600 s ago skips,
    // 3700 s ago sends. A first run, no usable last date or debugging skips the gate.
    if (!firstRun && lastBroadcast && !(age > broadcastInterval_) && !broadcastDebugEnabled()) {
        logDebugOrInternal("skipping broadcast of %d events - max queued event age < %.2f seconds", count,
                           broadcastInterval_);
        return;
    }
    if (firstRun)
        logDebugOrInternal("attempting first run broadcast of %d events", count);
    else if (lastBroadcastInFuture)
        logDebugOrInternal("last broadcast dated later than now - attempting broadcast of %d events", count);
    else if (!lastBroadcast)
        logDebugOrInternal("never connected - attempting broadcast of %d events", count);
    else if (age > broadcastInterval_)
        logDebugOrInternal("max queued event age reached - attempting broadcast of %d events", count);
    else
        logInternal("debugging - attempting broadcast of %d events", count);
    // Termination asks for the synchronous send; the timer paths use the asynchronous one.
    if (synchronously)
        MMBroadcaster::sharedInstance()->sendEventsSynchronously(*events);
    else
        MMBroadcaster::sharedInstance()->sendEvents(*events);
}

void MedialetsAnalyticsManager::updateConnStatus() {
    runState()->internetConnectionStatus = MMReachability::sharedReachability()->internetConnectionStatus();
}

void MedialetsAnalyticsManager::reset() {
    if (trackedEventDB_) trackedEventDB_->deleteAllEvents();
}

void MedialetsAnalyticsManager::markEventsAsBroadcast(const std::vector<std::uint64_t>& eventIDs) {
    // An empty list or no database does nothing.
    if (!eventIDs.empty() && trackedEventDB_) trackedEventDB_->updateEventsAsBroadcast(eventIDs);
}

// This date is what the interval gate in attemptBroadcastExcludingCurrentRunSynchronously measures
// from.
void MedialetsAnalyticsManager::recordBroadcastSuccess() { setObjectForKey(platform::Date::now(), kLastBroadcastDate); }

// ---- Application notifications

void MedialetsAnalyticsManager::observeAppNotifications() {
    auto& center = platform::NotificationCenter::defaultCenter();
    auto application = platform::Application::sharedApplication();
    for (const char* name :
         {platform::kApplicationDidFinishLaunchingNotification, platform::kApplicationWillTerminateNotification}) {
        // Removing first keeps a second start-up from registering the same notification twice.
        center.removeObserver(this, name, application.get());
        center.addObserver(shared_from_this(), name, application.get(),
                           [weak = weak_from_this()](const platform::Notification& notification) {
                               if (auto self = weak.lock()) self->receivedAppNotification(notification);
                           });
    }
}

void MedialetsAnalyticsManager::receivedAppNotification(const platform::Notification& notification) {
    logDebugOrInternal("start handling app notification: %@", notification.name);
    // Every observed application notification, launch included, becomes an event named after it.
    trackEventWithUserDict(notification.name, userDictForNotification(notification));
    if (notification.name == platform::kApplicationWillTerminateNotification) {
        // The forecast and the events still waiting for a location are queued before the
        // synchronous upload, which includes the current run, so they can go with it.
        trackForecastEvent();
        updateEventsPendingLocation();
        // The process may end without the queue going: what it still holds is kept now.
        if (trackedEventDB_) trackedEventDB_->keepHeldEventsForNextLaunch();
        attemptBroadcastExcludingCurrentRunSynchronously(false, true);
        // Read back as lastTermDate at the next launch.
        setObjectForKey(platform::Date::now(), kLastTermDate);
        shutDownImpressionDisplay();
    }
    logInternal("finish handling app notification: %@", notification.name);
}

// ---- Shut-down and availability

void MedialetsAnalyticsManager::setShutdown(bool shutdown) {
    // Both values are stored; clearing the flag stops nothing and restarts nothing, so tracking
    // resumes only through a new start-up.
    setBoolForKey(shutdown, kShutdown);
    if (!shutdown) return;
    stopLocationTracking();
    if (broadcastTimer_) broadcastTimer_->invalidate();
    stopConnStatusTimer();
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

bool MedialetsAnalyticsManager::isUnavailableWithErrorMessage(const std::string& reason) {
    const char* why = nullptr;
    // Shut-down is checked first, so a shut-down installation reports that even while tracking_ is
    // true.
    if (isShutdown())
        why = "has been shut down on this device";
    else if (!tracking_)
        why = "has not been started";
    if (!why) return false;
    log("%@ because the Medialets Tracking Library %@.", reason, why);
    return true;
}

bool MedialetsAnalyticsManager::isShutdownWithErrorMessage(const std::string& reason) {
    const bool tracking = tracking_;
    // Forcing tracking_ true rules out the "not started" reason, so only a shut-down answers true;
    // the flag is then put back as it was.
    tracking_ = true;
    bool unavailable = isUnavailableWithErrorMessage(reason);
    tracking_ = tracking;
    return unavailable;
}
