// ReverseGeocoder: finds the place (town, state) at a coordinate and tells its delegate,
// once, on a later pass of the main run loop. There is no map service here: the answer
// is the placemark a test gives (setPlacemark), else the one the "placemark" setting
// names ("Town,State"), else the query fails with the "no result" error.
//
//   auto geocoder = std::make_shared<platform::ReverseGeocoder>(coordinate);
//   geocoder->setDelegate(screen);
//   geocoder->start();
//   ...  // later: reverseGeocoderDidFindPlacemark or reverseGeocoderDidFailWithError
//
// The caller keeps the geocoder until it answers (a geocoder that is gone answers no one);
// the delegate is held weakly. The test's placemark is process-wide (a Singletons member:
// a relaunch clears it). Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/device/location.h"
#include "platform/foundation/error.h"
#include "platform/foundation/settings.h"

namespace platform {

class ReverseGeocoder;

// "Town,State": the place every query answers with; empty: queries fail.
inline constexpr Setting kPlacemarkSetting{"placemark", ""};

inline constexpr const char* kReverseGeocoderErrorDomain = "MKErrorDomain";
inline constexpr long kReverseGeocoderPlacemarkNotFound = 4;

struct Placemark {
    LocationCoordinate2D coordinate;
    std::string locality;             // the town
    std::string administrativeArea;   // the state
    std::string country;
};

class ReverseGeocoderDelegate {
public:
    virtual ~ReverseGeocoderDelegate() = default;
    virtual void reverseGeocoderDidFindPlacemark(ReverseGeocoder& geocoder, const Placemark& placemark) = 0;
    virtual void reverseGeocoderDidFailWithError(ReverseGeocoder& geocoder, const Error& error) = 0;
};

class ReverseGeocoder : public std::enable_shared_from_this<ReverseGeocoder> {
public:
    explicit ReverseGeocoder(LocationCoordinate2D coordinate) : coordinate_(coordinate) {}

    LocationCoordinate2D coordinate() const { return coordinate_; }
    std::shared_ptr<ReverseGeocoderDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ReverseGeocoderDelegate> d) { delegate_ = std::move(d); }

    // Asks once; a second start while querying changes nothing.
    void start();
    // No answer comes after a cancel.
    void cancel();
    bool isQuerying() const { return querying_; }
    const std::optional<Placemark>& placemark() const { return placemark_; }

    // ---- Driver

    // The place every later query answers with (its coordinate is the query's); nullopt
    // hands the answer back to the "placemark" setting.
    static void setPlacemark(std::optional<Placemark> placemark);

private:
    void answer();

    LocationCoordinate2D coordinate_;
    std::weak_ptr<ReverseGeocoderDelegate> delegate_;
    std::optional<Placemark> placemark_;
    bool querying_ = false;
    unsigned generation_ = 0;
};

}  // namespace platform
