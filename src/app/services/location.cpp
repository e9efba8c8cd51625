/*
 * Wraps one platform location manager in a shared service. sharedInstance creates it and makes it
 * the manager's delegate, and start begins updates at most once. The delegate callbacks store the
 * newest position or a failure flag, and islocationServicesEnabled reads that flag.
 */
#include "src/app/services/location.h"

#include "platform/foundation/notification_center.h"
#include "platform/foundation/singletons.h"

std::shared_ptr<Location> Location::sharedInstance() {
    return platform::Singletons::instance<Location>([] {
        auto location = std::make_shared<Location>();
        // Set here rather than in the constructor, because the manager is handed an owning
        // shared_ptr, which does not exist while the constructor runs.
        location->locationManager_->setDelegate(location);
        return location;
    });
}

Location::Location() : locationManager_(std::make_shared<platform::LocationManager>()) {}

void Location::start() {
    if (started_) return;
    locationManager_->startUpdatingLocation();
    started_ = true;
}

bool Location::islocationServicesEnabled() const {
    return platform::LocationManager::locationServicesEnabled() && !receivedLocationError_;
}

void Location::locationManagerDidUpdateToLocationFromLocation(platform::LocationManager& manager,
                                                              const platform::Location& newLocation,
                                                              const std::optional<platform::Location>& oldLocation) {
    lastKnownLocation_ = newLocation;
    platform::NotificationCenter::defaultCenter().post(kDidUpdateLocationNotification, shared_from_this());
}

void Location::locationManagerDidFailWithError(platform::LocationManager& manager, const platform::Error& error) {
    // Never cleared, so a single failure keeps islocationServicesEnabled false for the rest of the
    // run.
    receivedLocationError_ = true;
}
