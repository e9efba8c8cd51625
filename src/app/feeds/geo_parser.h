// GeoParser: picks an entry's location out of the GeoRSS forms feeds use: separate "lat"
// and "long" elements, or one "point" element holding "latitude longitude". Elements are
// matched by local name, whatever their namespace prefix, so every entry child can be
// handed over as it comes.
//
//   GeoParser geo;
//   for (xmlNodePtr child : FeedChildElements(item)) geo.parseGeoWithEntryXmlElement(*entry, FeedElement(child));
//
// A value found sets its half of the entry's GeoPoint, which is made on first need. A
// "point" with fewer than two numbers sets nothing.
//
// Used on the thread of the parser that owns it.
#pragma once

#include "src/app/model/entry.h"
#include "src/app/feeds/feed_xml_helpers.h"

class GeoParser {
public:
    void parseGeoWithEntryXmlElement(Entry& entry, const FeedElement& element) const;
};
