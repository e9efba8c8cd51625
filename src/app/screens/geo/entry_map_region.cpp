/*
 * Frames the entry map from the reader's and entry's coordinates. The box edges are their minimum
 * and maximum latitudes and longitudes. The region is centred in the box, with each side's span
 * multiplied by 1.1. With no reader, the box shrinks to the entry and the span is 0.02 degrees.
 */
#include "src/app/screens/geo/entry_map_region.h"

#include <algorithm>
#include <cmath>

EntryMapFraming entryMapFraming(platform::LocationCoordinate2D entry, std::optional<platform::LocationCoordinate2D> reader) {
    EntryMapFraming f;
    if (!reader) {
        f.top = f.bottom = entry.latitude;
        f.left = f.right = entry.longitude;
        f.region.center = entry;
        f.region.span = {kEntryOnlySpanDegrees, kEntryOnlySpanDegrees};
        return f;
    }
    f.top = std::max(reader->latitude, entry.latitude);
    f.bottom = std::min(reader->latitude, entry.latitude);
    f.left = std::min(reader->longitude, entry.longitude);
    f.right = std::max(reader->longitude, entry.longitude);
    // Reader 10,20 and entry 12,26 give centre 11,23 and a span of 2.2 by 6.6 degrees; equal
    // points give a zero span.
    f.region.center = {f.top - (f.top - f.bottom) * 0.5, f.left + (f.right - f.left) * 0.5};
    f.region.span = {std::fabs(f.top - f.bottom) * 1.1, std::fabs(f.right - f.left) * 1.1};
    return f;
}
