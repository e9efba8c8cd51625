/*
 * Answers a reverse-geocoding query from a placemark held in a process-wide holder or, failing
 * that, from a setting, and tells the delegate on a later main run loop pass. start posts the
 * work, and cancel together with the generation counter stops a stale post from answering. answer
 * stores the result in placemark_ before it calls the delegate.
 */
#include "platform/device/reverse_geocoder.h"

#include "platform/foundation/run_loop.h"
#include "platform/foundation/singletons.h"
#include "platform/foundation/strings.h"

namespace platform {

namespace {

struct GivenPlacemark {
    std::optional<Placemark> placemark;
};

std::shared_ptr<GivenPlacemark> given() {
    return Singletons::instance<GivenPlacemark>([] { return std::make_shared<GivenPlacemark>(); });
}

// The place at `coordinate`: the test's, else the setting's ("Town,State").
std::optional<Placemark> lookUp(LocationCoordinate2D coordinate) {
    // A test's placemark wins over the setting. Only the text before the first comma is the
    // locality, so "Town , State, X" gives locality "Town" and area "State, X".
    std::optional<Placemark> found = given()->placemark;
    if (!found) {
        std::string text = Settings::value(kPlacemarkSetting);
        auto comma = text.find(',');
        if (comma == std::string::npos) return std::nullopt;
        Placemark setting;
        setting.locality = trimCharacters(text.substr(0, comma), " ");
        setting.administrativeArea = trimCharacters(text.substr(comma + 1), " ");
        if (setting.locality.empty() && setting.administrativeArea.empty()) return std::nullopt;
        found = setting;
    }
    // Whichever source answered, the coordinate is the query's.
    found->coordinate = coordinate;
    return found;
}

}  // namespace

void ReverseGeocoder::setPlacemark(std::optional<Placemark> placemark) { given()->placemark = std::move(placemark); }

void ReverseGeocoder::start() {
    if (querying_) return;
    querying_ = true;
    // Each start gets a new number. A post left by an earlier start that was cancelled then sees a
    // different generation and drops out instead of also answering this query.
    unsigned generation = ++generation_;
    // weak_from_this is empty when the geocoder is not owned by a shared_ptr, and the geocoder may
    // be gone before the post runs; in either case nothing answers.
    RunLoop::main().post([weak = weak_from_this(), generation] {
        auto self = weak.lock();
        if (self && self->querying_ && self->generation_ == generation) self->answer();
    });
}

void ReverseGeocoder::cancel() {
    querying_ = false;
    ++generation_;
}

void ReverseGeocoder::answer() {
    // Cleared before the delegate is called, so the delegate may call start again.
    querying_ = false;
    placemark_ = lookUp(coordinate_);
    auto d = delegate();
    if (!d) return;
    if (placemark_)
        d->reverseGeocoderDidFindPlacemark(*this, *placemark_);
    else
        d->reverseGeocoderDidFailWithError(
            *this, Error::withDescription(kReverseGeocoderErrorDomain, kReverseGeocoderPlacemarkNotFound,
                                          "The operation couldn't be completed."));
}

}  // namespace platform
