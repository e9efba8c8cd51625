// FlurryLocation: the analytics library's own location service. get() starts a search;
// fixes older (or newer) than 30 minutes are ignored, the last one accepted is kept, and
// the search stops at the first fix accurate to 100 m both ways, after 30 seconds, or at
// a failure. Every session end records location() (flurry_session.h).
//
//   FlurryLocation::sharedInstance()->get();
//   ...
//   if (auto fix = FlurryLocation::sharedInstance()->location()) ...
//
// One per launch (a platform::Singletons member). Main thread only: the fixes come through
// the main run loop.
#pragma once

#include <memory>
#include <optional>

#include "platform/device/location.h"
#include "platform/device/location_manager.h"
#include "platform/foundation/error.h"

class FlurryLocation : public platform::LocationManagerDelegate,
                       public std::enable_shared_from_this<FlurryLocation> {
public:
    static std::shared_ptr<FlurryLocation> sharedInstance();

    // Whether the device's location services are on.
    bool canGeolocate() const;
    // Forgets the last fix and failure and searches anew.
    void get();

    const std::shared_ptr<platform::LocationManager>& locationManager() const { return locationManager_; }
    const std::optional<platform::Location>& location() const { return location_; }
    void setLocation(std::optional<platform::Location> location) { location_ = std::move(location); }
    const std::optional<platform::Error>& locationError() const { return locationError_; }
    void setLocationError(std::optional<platform::Error> error) { locationError_ = std::move(error); }
    double startedSearchingAt() const { return startedSearchingAt_; }

    void locationManagerDidUpdateToLocationFromLocation(platform::LocationManager& manager,
                                                        const platform::Location& newLocation,
                                                        const std::optional<platform::Location>& oldLocation) override;
    void locationManagerDidFailWithError(platform::LocationManager& manager, const platform::Error& error) override;

    FlurryLocation();  // made once, by sharedInstance()

private:
    std::shared_ptr<platform::LocationManager> locationManager_;
    std::optional<platform::Location> location_;
    std::optional<platform::Error> locationError_;
    double startedSearchingAt_ = 0;
};
