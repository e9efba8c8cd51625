// GeoPoint: where a geotagged entry is, as latitude and longitude in degrees (single
// precision, archived as floats under "lat" and "lng").
//
// Owned by its entry. Main thread, or the parser's thread while it builds the entry.
#pragma once

#include "platform/foundation/keyed_archiver.h"

class GeoPoint : public platform::Archivable {
public:
    GeoPoint() = default;
    GeoPoint(float lat, float lng) : lat_(lat), lng_(lng) {}
    explicit GeoPoint(platform::KeyedUnarchiver& coder);
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;

    float lat() const { return lat_; }
    void setLat(float lat) { lat_ = lat; }
    float lng() const { return lng_; }
    void setLng(float lng) { lng_ = lng; }

private:
    float lat_ = 0;
    float lng_ = 0;
};
