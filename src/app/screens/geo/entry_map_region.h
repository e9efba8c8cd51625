// The region the entry map opens on: the box around the reader and the entry, centred,
// with a tenth more room on each axis. Before the device has a position there is no
// reader to frame: the map centres on the entry with a small fixed span (never a box
// reaching to 0,0).
//
//   auto framing = entryMapFraming(entryCoordinate, readerCoordinate);
//   map->setRegionAnimated(map->regionThatFits(framing.region), false);
//
// Pure arithmetic; any thread.
#pragma once

#include <optional>

#include "platform/foundation/location_coordinate.h"
#include "platform/ui/map_view.h"

// Latitude and longitude degrees shown around an entry when the reader's position is not known.
inline constexpr double kEntryOnlySpanDegrees = 0.02;

struct EntryMapFraming {
    // The box's edges: top and bottom latitudes, left and right longitudes.
    double top = 0, bottom = 0, left = 0, right = 0;
    platform::CoordinateRegion region;
};

EntryMapFraming entryMapFraming(platform::LocationCoordinate2D entry, std::optional<platform::LocationCoordinate2D> reader);
