/*
 * Archives and restores a point's latitude and longitude as floats under "lat" and "lng".
 */
#include "src/app/model/geo_point.h"

VNX_REGISTER_ARCHIVABLE(GeoPoint, "GeoPoint");

GeoPoint::GeoPoint(platform::KeyedUnarchiver& coder)
    : lat_(coder.decodeFloatForKey("lat")), lng_(coder.decodeFloatForKey("lng")) {}

void GeoPoint::encodeWithCoder(platform::KeyedArchiver& coder) const {
    coder.encodeFloatForKey(lat_, "lat");
    coder.encodeFloatForKey(lng_, "lng");
}
