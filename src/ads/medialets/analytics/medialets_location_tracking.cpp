// The manager's location interposition: given a location manager, the tracker becomes its
// delegate, keeps the last fix for events, and passes every callback on to the delegate
// it replaced (restored when tracking stops).
#include "platform/foundation/run_loop.h"
#include "platform/foundation/timer.h"
#include "src/ads/medialets/analytics/medialets_analytics_manager.h"
#include "src/ads/medialets/analytics/medialets_run_state.h"

namespace {

// Exact comparison of latitude, longitude, altitude and horizontal accuracy. It is only used to
// decide whether a fix is worth logging; timestamps and other fields are ignored.
bool differs(const platform::Location& a, const platform::Location& b) {
    return a.coordinate().latitude != b.coordinate().latitude || a.coordinate().longitude != b.coordinate().longitude ||
           a.altitude() != b.altitude() || a.horizontalAccuracy() != b.horizontalAccuracy();
}

}  // namespace

void MedialetsAnalyticsManager::refreshLocation() {
    // Updates start only when tracking is on, an interposed manager exists and the system reports
    // location services enabled; otherwise this does nothing.
    if (MedialetsRunState::current()->useLocationTracking && internalLocationManager_ &&
        platform::LocationManager::locationServicesEnabled())
        internalLocationManager_->startUpdatingLocation();
}

void MedialetsAnalyticsManager::startLocationTracking() {
    auto state = MedialetsRunState::current();
    // Ignored before a run starts. A second call while tracking is already on does not request
    // another fix.
    if (state->runID == 0) return;
    if (!state->useLocationTracking) {
        state->useLocationTracking = true;
        refreshLocation();
    }
}

// The replaced delegate is handed back before the manager is dropped, so it receives callbacks
// again. The fix is cleared and tracking is turned off, so later events insert at once without a
// location.
void MedialetsAnalyticsManager::stopLocationTracking() {
    MedialetsRunState::current()->useLocationTracking = false;
    if (locationTimer_) locationTimer_->invalidate();
    locationTimer_.reset();
    currentLocation_.reset();
    if (internalLocationManager_) internalLocationManager_->setDelegate(locationManagerDelegate_);
    internalLocationManager_.reset();
    logDebugOrInternal("location tracking disabled");
}

void MedialetsAnalyticsManager::locationManagerDidUpdateToLocationFromLocation(
    platform::LocationManager& manager, const platform::Location& newLocation,
    const std::optional<platform::Location>& oldLocation) {
    // Logs only on the first fix or when the position actually changed.
    if (!oldLocation || differs(newLocation, *oldLocation)) logDebugOrInternal("got new location: %@", newLocation.description());
    currentLocation_ = newLocation;
    auto saved = locationManagerDelegate_.lock();
    auto* policy = dynamic_cast<MedialetsLocationUpdatePolicy*>(saved.get());
    // Updates stop after each fix unless the replaced delegate implements
    // MedialetsLocationUpdatePolicy and answers false. With no saved delegate, updates always
    // stop. The callback is forwarded afterwards.
    if (!policy || policy->locationManagerShouldStopUpdatingLocation(manager)) manager.stopUpdatingLocation();
    if (saved) saved->locationManagerDidUpdateToLocationFromLocation(manager, newLocation, oldLocation);
}

void MedialetsAnalyticsManager::locationManagerDidFailWithError(platform::LocationManager& manager,
                                                                 const platform::Error& error) {
    logDebugOrInternal("LocationManager did fail with error: %@", error.description());
    // The delegate is locked before stopLocationTracking runs, so a denial is still forwarded
    // after tracking is torn down.
    auto saved = locationManagerDelegate_.lock();
    if (error.code == platform::location_error::kDenied) stopLocationTracking();
    if (saved) saved->locationManagerDidFailWithError(manager, error);
}
