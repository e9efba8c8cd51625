#include "platform/foundation/xml_input_limits.h"

#include <algorithm>
#include <cstring>

#include "platform/foundation/format.h"
#include "platform/foundation/markup_attribute_scan.h"
#include "platform/foundation/xml_name_census.h"

namespace platform {
namespace {

// Whether some stretch from a '<' to the next holds more '=' than a tag may have
// attributes (always, for text with zero bytes).
bool mayHoldACrowdedXMLTag(std::string_view text) {
    // An empty view may point nowhere, which memchr must never be given.
    if (text.empty()) return false;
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

std::optional<XMLInputRefusal> xmlInputRefusal(std::string_view document) {
    if (xmlHasTagWithTooManyAttributes(document))
        return XMLInputRefusal{kXMLTooManyAttributesError,
                               format("A tag holds more than %zu attributes", kMostAttributesInOneTag)};
    if (xmlNameCensusCanPass(document.size(), kMostDistinctXMLNames) &&
        xmlNameCensus(document, kMostDistinctXMLNames) > kMostDistinctXMLNames)
        return XMLInputRefusal{kXMLTooManyNamesError,
                               format("The document holds more than %zu distinct names", kMostDistinctXMLNames)};
    return std::nullopt;
}

bool XMLNamespaceScope::elementStarts(std::size_t depth, std::size_t declarations) {
    if (depth > inScope_.size()) depth = inScope_.size();  // a level not seen counts as none
    std::size_t outer = depth > 0 ? inScope_[depth - 1] : 0;
    inScope_.resize(depth + 1);
    inScope_[depth] = outer + declarations;
    return inScope_[depth] <= kMostNamespacesInScope;
}

std::string XMLNamespaceScope::description() {
    return format("More than %zu namespace declarations in scope", kMostNamespacesInScope);
}

}  // namespace platform
