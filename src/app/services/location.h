// Location: the application's one location service. It wraps the platform's location
// manager, keeps the last position reported, and broadcasts every update as the
// notification "did_update_location" (whose object is the service), so the geo feed and
// message screens can read where the reader is. The launch starts it when a geo feed or
// message module exists; it then updates for the rest of the run and is never stopped.
//
//   auto location = Location::sharedInstance();
//   location->start();                                  // harmless when already started
//   if (location->islocationServicesEnabled() && location->lastKnownLocation()) ...
//
// One per launch (a platform::Singletons member, created on first use under its lock).
// Main thread only: the manager reports there.
#pragma once

#include <memory>
#include <optional>

#include "platform/device/location.h"
#include "platform/device/location_manager.h"

inline constexpr const char* kDidUpdateLocationNotification = "did_update_location";

class Location : public platform::LocationManagerDelegate, public std::enable_shared_from_this<Location> {
public:
    static std::shared_ptr<Location> sharedInstance();

    // Use sharedInstance(); the manager's delegate is set there, once the service is shared.
    Location();

    // Tells the manager to start updating; later calls change nothing.
    void start();
    // The platform's location services are on and the manager has reported no failure.
    bool islocationServicesEnabled() const;

    const std::shared_ptr<platform::LocationManager>& locationManager() const { return locationManager_; }
    // Nothing until the first update.
    const std::optional<platform::Location>& lastKnownLocation() const { return lastKnownLocation_; }
    bool receivedLocationError() const { return receivedLocationError_; }
    bool isStarted() const { return started_; }
    // Kept for whoever sets it; the service never calls it.
    std::shared_ptr<void> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<void> delegate) { delegate_ = std::move(delegate); }

    void locationManagerDidUpdateToLocationFromLocation(platform::LocationManager& manager,
                                                        const platform::Location& newLocation,
                                                        const std::optional<platform::Location>& oldLocation) override;
    void locationManagerDidFailWithError(platform::LocationManager& manager, const platform::Error& error) override;

private:
    std::shared_ptr<platform::LocationManager> locationManager_;
    std::optional<platform::Location> lastKnownLocation_;
    bool receivedLocationError_ = false;
    std::weak_ptr<void> delegate_;
    bool started_ = false;
};
