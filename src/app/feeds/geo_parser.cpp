#include "src/app/feeds/geo_parser.h"

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/strings.h"
#include "platform/foundation/value.h"
#include "src/app/feeds/feed_text_scanning.h"

void GeoParser::parseGeoWithEntryXmlElement(Entry& entry, const FeedElement& element) const {
    const std::string_view name = element.name();
    std::optional<std::string> latitude;
    std::optional<std::string> longitude;
    if (name == "lat") {
        latitude = element.text();
    } else if (name == "long") {
        longitude = element.text();
    } else if (name == "point") {
        std::string text = platform::trimWhitespaceAndNewlines(element.text().value_or(""));
        // Feeds separate the two numbers by any run of blanks or line ends; one number
        // alone is no location.
        std::vector<std::string_view> numbers = whiteSpaceSeparated(text);
        if (numbers.size() >= 2 && !numbers[0].empty()) {
            latitude = std::string(numbers[0]);
            longitude = std::string(numbers[1]);
        }
    } else {
        return;
    }
    if (!latitude && !longitude) return;
    if (!entry.geoPoint()) entry.setGeoPoint(std::make_shared<GeoPoint>());
    if (latitude) entry.geoPoint()->setLat(platform::Value(*latitude).floatValue());
    if (longitude) entry.geoPoint()->setLng(platform::Value(*longitude).floatValue());
}
