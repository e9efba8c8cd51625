#include "platform/foundation/xml_input_limits.h"

#include <algorithm>
#include <cstring>

#include "platform/foundation/markup_attribute_scan.h"

namespace platform {
namespace {

// Whether some stretch from a '<' to the next holds more '=' than a tag may have
// attributes (always, for text with zero bytes).
bool mayHoldACrowdedXMLTag(std::string_view text) {
    if (std::memchr(text.data(), 0, text.size())) return true;
    const char* end = text.data() + text.size();
    const char* at = static_cast<const char*>(std::memchr(text.data(), '<', text.size()));
    while (at) {
        const char* next = static_cast<const char*>(std::memchr(at + 1, '<', std::size_t(end - at - 1)));
        if (std::size_t(std::count(at + 1, next ? next : end, '=')) > kMostAttributesInOneTag) return true;
        at = next;
    }
    return false;
}

}  // namespace

bool xmlHasTagWithTooManyAttributes(std::string_view document) {
    return mayHoldACrowdedXMLTag(document) && hasTagWithTooManyAttributes(document, kMostAttributesInOneTag);
}

}  // namespace platform
