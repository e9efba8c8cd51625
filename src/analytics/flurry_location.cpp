/*
 * Runs the library's location search. get() clears the last result, stamps the start time and
 * starts updates. The delegate callbacks keep the latest fresh fix and stop updates once a fix is
 * accurate enough or the search has run past 30 seconds, or on a failure.
 */
#include "src/analytics/flurry_location.h"

#include <cmath>
#include <cstdlib>

#include "platform/foundation/singletons.h"
#include "src/analytics/flurry_conversions.h"
#include "src/analytics/flurry_util.h"

namespace {

constexpr std::int64_t kMaximumFixAge = 1800;       // seconds, either way
constexpr double kSearchTime = 30;                  // seconds
constexpr platform::LocationAccuracy kGoodEnough = platform::kLocationAccuracyHundredMeters;

}  // namespace

std::shared_ptr<FlurryLocation> FlurryLocation::sharedInstance() {
    return platform::Singletons::instance<FlurryLocation>([] {
        auto instance = std::make_shared<FlurryLocation>();
        // The delegate is set only when location services are on; otherwise no fix or failure ever
        // arrives, and location() stays empty.
        if (instance->canGeolocate()) instance->locationManager_->setDelegate(instance);
        return instance;
    });
}

FlurryLocation::FlurryLocation() : locationManager_(std::make_shared<platform::LocationManager>()) {
    locationManager_->setDesiredAccuracy(platform::kLocationAccuracyHundredMeters);
}

bool FlurryLocation::canGeolocate() const { return platform::LocationManager::locationServicesEnabled(); }

void FlurryLocation::get() {
    location_.reset();
    locationError_.reset();
    startedSearchingAt_ = platform::Date::now().seconds;
    locationManager_->startUpdatingLocation();
}

void FlurryLocation::locationManagerDidUpdateToLocationFromLocation(platform::LocationManager& manager,
                                                                    const platform::Location& newLocation,
                                                                    const std::optional<platform::Location>&) {
    runGuarded([&] {
        // The age is in whole seconds and may be either sign; a fix stamped 2000 s away from now,
        // either way, is dropped without touching the search.
        std::int64_t age = flurry::saturatingInt64(newLocation.timestamp().timeIntervalSinceNow());
        if (age > kMaximumFixAge || age < -kMaximumFixAge) return;
        // A fresh fix replaces the kept one even when it is less accurate.
        location_ = newLocation;
        // This compares wall-clock seconds since get(), so a search left running past 30 s stops
        // at the next fresh fix, not at the 30 s mark.
        bool searchedLongEnough = platform::Date::now().seconds - startedSearchingAt_ > kSearchTime;
        // NaN compares false: an accuracy that is not a number counts as worse.
        bool accurateEnough = newLocation.horizontalAccuracy() <= kGoodEnough && newLocation.verticalAccuracy() <= kGoodEnough;
        if (searchedLongEnough || accurateEnough) manager.stopUpdatingLocation();
    });
}

void FlurryLocation::locationManagerDidFailWithError(platform::LocationManager& manager, const platform::Error& error) {
    runGuarded([&] {
        locationError_ = error;
        manager.stopUpdatingLocation();
    });
}
