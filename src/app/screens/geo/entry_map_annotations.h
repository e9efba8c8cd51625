// The two pins of the entry map: EntryAnnotation marks a geotagged entry (titled with
// the entry, its summary without markup as the subtitle) and UserAnnotation marks the
// reader ("Your Location").
//
//   map->addAnnotation(std::make_shared<EntryAnnotation>(entry));
//
// Values for the map view to read. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/device/location.h"
#include "platform/ui/map_view.h"

class Entry;

class EntryAnnotation : public platform::MapAnnotation {
public:
    // initWithEntry: — the entry must have a position.
    explicit EntryAnnotation(std::shared_ptr<Entry> entry);

    const std::shared_ptr<Entry>& entry() const { return entry_; }
    platform::LocationCoordinate2D coordinate() const override;
    std::optional<std::string> title() const override;
    // The summary with each tag as a blank and without line breaks or tabs.
    std::optional<std::string> subtitle() const override;

private:
    std::shared_ptr<Entry> entry_;
};

class UserAnnotation : public platform::MapAnnotation {
public:
    static constexpr const char* kTitle = "Your Location";

    // initWithLocation:
    explicit UserAnnotation(platform::Location location) : userLocation_(location) {}

    const platform::Location& userLocation() const { return userLocation_; }
    platform::LocationCoordinate2D coordinate() const override { return userLocation_.coordinate(); }
    std::optional<std::string> title() const override { return std::string(kTitle); }

private:
    platform::Location userLocation_;
};
