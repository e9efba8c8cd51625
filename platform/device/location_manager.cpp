/*
 * Keeps one process-wide device record, reached through Singletons, that holds the services flag,
 * the injected fix and the managers now updating. Starting registers a manager and posts a check
 * to the main run loop; stopping unregisters it. injectLocation and injectError push at once to
 * each live, updating manager. A manager's deliver applies its distance filter and remembers the
 * fix it gives its delegate.
 */
#include "platform/device/location_manager.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/singletons.h"

namespace platform {

namespace {

struct DeviceLocation {
    bool servicesEnabled = true;
    std::optional<Location> injected;
    // Held weakly so the record never keeps a manager alive; expired entries are skipped by
    // updatingManagers and pruned by stopUpdatingLocation.
    std::vector<std::weak_ptr<LocationManager>> updating;  // in the order they started
};

std::shared_ptr<DeviceLocation> device() {
    return Singletons::instance<DeviceLocation>([] { return std::make_shared<DeviceLocation>(); });
}

// Trims spaces and one leading '+', which from_chars rejects, and accepts only a fully parsed
// rest: " +52.5 " gives 52.5; "52.5x" or "" gives nothing.
std::optional<double> number(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// "LAT,LNG"; nothing for text that is not a valid coordinate.
std::optional<Location> settingLocation() {
    // The setting is read on each call, so a change shows up at the next start.
    std::string text = Settings::value(kLocationSetting);
    auto comma = text.find(',');
    if (comma == std::string::npos) return std::nullopt;
    auto lat = number(std::string_view(text).substr(0, comma));
    auto lng = number(std::string_view(text).substr(comma + 1));
    if (!lat || !lng || !LocationCoordinate2DIsValid({*lat, *lng})) return std::nullopt;
    return Location(*lat, *lng);
}

std::vector<std::shared_ptr<LocationManager>> updatingManagers() {
    std::vector<std::shared_ptr<LocationManager>> out;
    for (auto& w : device()->updating)
        if (auto m = w.lock()) out.push_back(m);
    return out;
}

}  // namespace

LocationManager::LocationManager() = default;

LocationManager::~LocationManager() = default;

bool LocationManager::locationServicesEnabled() { return device()->servicesEnabled; }

void LocationManager::setLocationServicesEnabled(bool enabled) { device()->servicesEnabled = enabled; }

Error LocationManager::deniedError() { return Error(kLocationErrorDomain, location_error::kDenied); }

std::optional<Location> LocationManager::currentDeviceLocation() {
    auto d = device();
    // Once a fix is injected it wins over the setting; nothing here clears it.
    if (d->injected) return d->injected;
    return settingLocation();
}

void LocationManager::startUpdatingLocation() {
    // A second start while updating does nothing, so the manager is neither listed twice nor
    // checked twice.
    if (updating_) return;
    updating_ = true;
    // Start (generation 1), stop, start (generation 2) before the loop runs: the first posted
    // block sees 2 ≠ 1 and returns, so only the newest start delivers.
    unsigned generation = ++startGeneration_;
    // A manager not owned by a shared_ptr is never listed, so injections never reach it.
    if (auto self = weak_from_this(); !self.expired()) device()->updating.push_back(self);
    // The phone never answers inside the call: the first fix (or the refusal) comes later.
    RunLoop::main().post([weak = weak_from_this(), generation] {
        auto self = weak.lock();
        if (!self || !self->updating_ || self->startGeneration_ != generation) return;
        if (!locationServicesEnabled()) {
            self->fail(deniedError());
            return;
        }
        // With no position yet nothing is delivered; the manager waits for injectLocation.
        if (auto fix = currentDeviceLocation()) self->deliver(*fix);
    });
}

void LocationManager::stopUpdatingLocation() {
    updating_ = false;
    auto& list = device()->updating;
    // Removes this manager and, on the way, any expired entries.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [this](auto& w) { auto m = w.lock(); return !m || m.get() == this; }),
               list.end());
}

void LocationManager::deliver(const Location& fix) {
    // With filter 100 and a last fix at A, a fix 60 m from A is dropped and location_ stays A. A
    // filter of 0 or kDistanceFilterNone lets every fix through, as does a first fix.
    if (location_ && distanceFilter_ > 0 && fix.distanceFromLocation(*location_) < distanceFilter_) return;
    std::optional<Location> old = location_;
    location_ = fix;
    if (auto d = delegate()) d->locationManagerDidUpdateToLocationFromLocation(*this, fix, old);
}

void LocationManager::fail(const Error& error) {
    if (auto d = delegate()) d->locationManagerDidFailWithError(*this, error);
}

void LocationManager::injectLocation(const Location& fix) {
    device()->injected = fix;
    // With services off the fix is still stored for later starts, but no manager hears it now.
    if (!locationServicesEnabled()) return;
    // Iterates over a copy of strong pointers, so a delegate that starts or stops managers does
    // not disturb the loop or free the one being called.
    for (auto& m : updatingManagers())
        if (m->updating_) m->deliver(fix);
}

void LocationManager::injectError(const Error& error) {
    // Failures reach updating managers whatever the services flag.
    for (auto& m : updatingManagers())
        if (m->updating_) m->fail(error);
}

}  // namespace platform
