/*
 * Computes great-circle distances between fixes with the haversine formula and renders a fix as
 * text. The short constructor stamps the fix with the current date and leaves altitude and
 * accuracies at their member defaults.
 */
#include "platform/device/location.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/foundation/format.h"

namespace platform {

Location::Location(LocationDegrees latitude, LocationDegrees longitude)
    : coordinate_{latitude, longitude}, timestamp_(Date::now()) {}

Location::Location(LocationCoordinate2D coordinate, LocationDistance altitude, LocationAccuracy horizontalAccuracy,
                   LocationAccuracy verticalAccuracy, Date timestamp)
    : coordinate_(coordinate),
      altitude_(altitude),
      horizontalAccuracy_(horizontalAccuracy),
      verticalAccuracy_(verticalAccuracy),
      timestamp_(timestamp) {}

LocationDistance Location::distanceFromLocation(const Location& other) const {
    constexpr double kEarthMeanRadius = 6371009.0;
    // Degrees to radians: 180 degrees times rad gives pi.
    constexpr double rad = std::numbers::pi / 180.0;
    double lat1 = coordinate_.latitude * rad, lat2 = other.coordinate_.latitude * rad;
    double dLat = lat2 - lat1;
    double dLng = (other.coordinate_.longitude - coordinate_.longitude) * rad;
    // Haversine: well-conditioned for the short distances that matter most.
    double h = std::sin(dLat / 2) * std::sin(dLat / 2) + std::cos(lat1) * std::cos(lat2) * std::sin(dLng / 2) * std::sin(dLng / 2);
    // Rounding can push h slightly outside [0, 1], where asin(sqrt(h)) has no real value; clamping
    // keeps it in range.
    h = std::min(1.0, std::max(0.0, h));
    // Two equator points 1 degree apart: h = sin²(0.0087266) ≈ 7.615e-5, asin(sqrt(h)) ≈
    // 0.0087266, times 2 × 6371009 gives about 111195 m.
    return 2 * kEarthMeanRadius * std::asin(std::sqrt(h));
}

// Coordinates carry a sign and 8 decimals, the accuracy 2 decimals; speed and course are written
// as -1.00 whatever the fix.
std::string Location::description() const {
    return format("<%+.8f, %+.8f> +/- %.2fm (speed -1.00 mps / course -1.00) @ %@", coordinate_.latitude,
                  coordinate_.longitude, horizontalAccuracy_, timestamp_.description());
}

}  // namespace platform
