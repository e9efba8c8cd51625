// LocationManager: tells its delegate where the device is. The application sets how
// accurate it wants fixes and how far the device must move between two of them (the
// distance filter), starts updating, and hears each new fix (with the one before) or a
// failure on the main run loop, until it stops.
//
// There is no receiver here: the device's position is what a test or the host injects.
// injectLocation() gives the device a new fix and delivers it at once to every manager
// that is updating; injectError() reports a failure to them. A manager that starts while
// the device has a position gets it on the next pass of the main loop. The "location"
// setting ("LAT,LNG", the host's --location) gives the device a position at launch.
// When location services are off, starting fails with the denied error.
//
//   auto manager = std::make_shared<platform::LocationManager>();
//   manager->setDelegate(service);
//   manager->setDistanceFilter(100);
//   manager->startUpdatingLocation();
//   ...
//   platform::LocationManager::injectLocation(platform::Location(52.5163, 13.3777));  // a test
//
// The services flag and the injected position are process-wide (a relaunch resets them).
// Create with std::make_shared; the delegate is held weakly. Main thread only.
#pragma once

#include <memory>
#include <optional>

#include "platform/device/location.h"
#include "platform/foundation/error.h"
#include "platform/foundation/settings.h"

namespace platform {

class LocationManager;

inline constexpr const char* kLocationErrorDomain = "kCLErrorDomain";
namespace location_error {
inline constexpr long kLocationUnknown = 0;
inline constexpr long kDenied = 1;
inline constexpr long kNetwork = 2;
}  // namespace location_error

inline constexpr LocationAccuracy kLocationAccuracyBest = -1;
inline constexpr LocationAccuracy kLocationAccuracyNearestTenMeters = 10;
inline constexpr LocationAccuracy kLocationAccuracyHundredMeters = 100;
inline constexpr LocationAccuracy kLocationAccuracyKilometer = 1000;
inline constexpr LocationAccuracy kLocationAccuracyThreeKilometers = 3000;
inline constexpr LocationDistance kDistanceFilterNone = -1;

// "LAT,LNG" in degrees: the device's position at launch; empty: none until injected.
inline constexpr Setting kLocationSetting{"location", ""};

// Every method is optional.
class LocationManagerDelegate {
public:
    virtual ~LocationManagerDelegate() = default;
    // `oldLocation` is the fix this manager delivered before, if any.
    virtual void locationManagerDidUpdateToLocationFromLocation(LocationManager& manager, const Location& newLocation,
                                                                const std::optional<Location>& oldLocation) {}
    virtual void locationManagerDidFailWithError(LocationManager& manager, const Error& error) {}
};

class LocationManager : public std::enable_shared_from_this<LocationManager> {
public:
    LocationManager();
    ~LocationManager();

    std::shared_ptr<LocationManagerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<LocationManagerDelegate> d) { delegate_ = std::move(d); }

    LocationAccuracy desiredAccuracy() const { return desiredAccuracy_; }
    void setDesiredAccuracy(LocationAccuracy a) { desiredAccuracy_ = a; }
    // A fix closer than this to the last one delivered is not delivered.
    LocationDistance distanceFilter() const { return distanceFilter_; }
    void setDistanceFilter(LocationDistance d) { distanceFilter_ = d; }

    void startUpdatingLocation();
    void stopUpdatingLocation();
    bool isUpdatingLocation() const { return updating_; }
    // The last fix delivered to this manager.
    const std::optional<Location>& location() const { return location_; }

    static bool locationServicesEnabled();
    static void setLocationServicesEnabled(bool enabled);

    // ---- Drivers

    // The device moves to `fix`: every updating manager hears it (subject to its filter).
    static void injectLocation(const Location& fix);
    // Every updating manager hears the failure.
    static void injectError(const Error& error);
    // The device's position now (the last injected, else the "location" setting's).
    static std::optional<Location> currentDeviceLocation();

    static Error deniedError();

private:
    void deliver(const Location& fix);
    void fail(const Error& error);

    std::weak_ptr<LocationManagerDelegate> delegate_;
    LocationAccuracy desiredAccuracy_ = kLocationAccuracyBest;
    LocationDistance distanceFilter_ = kDistanceFilterNone;
    bool updating_ = false;
    unsigned startGeneration_ = 0;
    std::optional<Location> location_;
};

}  // namespace platform
