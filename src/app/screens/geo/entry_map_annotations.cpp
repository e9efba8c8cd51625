/*
 * Gives the map view an entry pin's values, each read from the entry when asked: its geo point as
 * the coordinate, its title, and its summary with markup removed.
 */
#include "src/app/screens/geo/entry_map_annotations.h"

#include "src/app/model/entry.h"
#include "src/formats/regex_string.h"

EntryAnnotation::EntryAnnotation(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}

platform::LocationCoordinate2D EntryAnnotation::coordinate() const {
    const auto& point = entry_->geoPoint();
    // An entry without a geo point yields a default-constructed coordinate instead of being
    // dereferenced.
    if (!point) return {};
    return {double(point->lat()), double(point->lng())};
}

std::optional<std::string> EntryAnnotation::title() const { return entry_->title(); }

std::optional<std::string> EntryAnnotation::subtitle() const {
    if (!entry_->summary()) return std::nullopt;
    // Tags become spaces first, then line breaks and tabs are removed: "<p>Hi</p>\nthere" gives "
    // Hi there".
    auto spaced = stringByReplacingOccurrencesOfRegexWithString(*entry_->summary(), "<[^>]*>", " ");
    if (!spaced) return std::nullopt;
    return stringByReplacingOccurrencesOfRegexWithString(*spaced, "[\\n\\r\\t]", "");
}
