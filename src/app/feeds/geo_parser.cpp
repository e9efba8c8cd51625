#include "src/app/feeds/geo_parser.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/value.h"
#include "src/app/feeds/feed_text_scanning.h"

void GeoParser::parseGeoWithEntryXmlElement(Entry& entry, const FeedElement& element) const {
    if (!element.is("lat") && !element.is("long") && !element.is("point")) return;
    std::string storage;
    std::optional<std::string_view> text = element.textView(storage);
    std::optional<std::string_view> latitude;
    std::optional<std::string_view> longitude;
    if (element.is("lat")) {
        latitude = text;
    } else if (element.is("long")) {
        longitude = text;
    } else {
        // Feeds separate the two numbers by any run of blanks or line ends, and may put
        // blanks around them; one number alone is no location.
        std::string_view rest = text.value_or("");
        std::string_view first = takeWord(rest);
        std::string_view second = takeWord(rest);
        if (!first.empty() && !second.empty()) {
            latitude = first;
            longitude = second;
        }
    }
    if (!latitude && !longitude) return;
    if (!entry.geoPoint()) entry.setGeoPoint(std::make_shared<GeoPoint>());
    // Read as the value of a string reads a number (a leading decimal, else 0).
    if (latitude) entry.geoPoint()->setLat(float(platform::stringDoubleValue(*latitude)));
    if (longitude) entry.geoPoint()->setLng(float(platform::stringDoubleValue(*longitude)));
}
