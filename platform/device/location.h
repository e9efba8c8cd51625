// Location: one fix of the device's position: the coordinate, the altitude, how accurate
// both are (metres; a negative accuracy means "not known") and when it was taken.
// Locations are values; the location manager (location_manager.h) hands them out.
//
//   platform::Location here(52.5163, 13.3777);
//   double metres = here.distanceFromLocation(platform::Location(48.8584, 2.2945));
//
// Thread-safe: immutable.
#pragma once

#include <string>

#include "platform/foundation/date.h"
#include "platform/foundation/location_coordinate.h"

namespace platform {

using LocationDistance = double;   // metres
using LocationAccuracy = double;   // metres

class Location {
public:
    // A fix at the coordinate, taken now: altitude 0, horizontal accuracy 0, vertical
    // accuracy -1 (no altitude known).
    Location(LocationDegrees latitude, LocationDegrees longitude);
    Location(LocationCoordinate2D coordinate, LocationDistance altitude, LocationAccuracy horizontalAccuracy,
             LocationAccuracy verticalAccuracy, Date timestamp);

    LocationCoordinate2D coordinate() const { return coordinate_; }
    LocationDistance altitude() const { return altitude_; }
    LocationAccuracy horizontalAccuracy() const { return horizontalAccuracy_; }
    LocationAccuracy verticalAccuracy() const { return verticalAccuracy_; }
    Date timestamp() const { return timestamp_; }
    // Heading of travel in degrees from true north; negative when unknown, as it always is
    // for the stand-in's fixes (the device does not move between them).
    double course() const { return -1; }

    // Great-circle distance in metres over a sphere of the earth's mean radius; altitude is
    // not counted.
    LocationDistance distanceFromLocation(const Location& other) const;

    // "<+52.51630000, +13.37770000> +/- 0.00m (speed -1.00 mps / course -1.00) @ <date>"
    std::string description() const;

    bool operator==(const Location&) const = default;

private:
    LocationCoordinate2D coordinate_;
    LocationDistance altitude_ = 0;
    LocationAccuracy horizontalAccuracy_ = 0;
    LocationAccuracy verticalAccuracy_ = -1;
    Date timestamp_;
};

}  // namespace platform
