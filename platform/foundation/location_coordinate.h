// LocationCoordinate2D: a point on the earth as latitude and longitude in degrees. A plain
// value shared by the location services (platform/device) and the map view (platform/ui).
//
// Thread-safe: a value.
#pragma once

namespace platform {

using LocationDegrees = double;

struct LocationCoordinate2D {
    LocationDegrees latitude = 0;
    LocationDegrees longitude = 0;
    bool operator==(const LocationCoordinate2D&) const = default;
};

// Latitude within [-90, 90] and longitude within [-180, 180].
inline bool LocationCoordinate2DIsValid(LocationCoordinate2D c) {
    return c.latitude >= -90 && c.latitude <= 90 && c.longitude >= -180 && c.longitude <= 180;
}

}  // namespace platform
