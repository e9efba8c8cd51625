// The bound on what entity substitution may produce in one XML document, for every reader
// of XML from outside (the event-driven XMLParser, the document model that feeds are read
// into). A few bytes of declarations can name an entity whose text is large and refer to
// it thousands of times, directly or through other entities; the bound is on the total
// over the whole document, not on one entity, so no arrangement of references gets past
// it. A document past it is refused with kXMLEntitySubstitutionError.
//
// Real documents substitute little: a handful of character entities declared for HTML
// names, each a few bytes per use. The bound is a megabyte, or the document's own size if
// that is larger, so even a large feed that spells every other character through an
// entity reads, while substitution can never cost more than reading the document again.
//
// Thread-safe: no state.
#pragma once

#include <algorithm>
#include <cstddef>

namespace platform {

inline constexpr std::size_t kXMLEntitySubstitutionFloorBytes = std::size_t(1) << 20;

// The substitution a document of `documentBytes` may make, in bytes of entity text.
inline std::size_t xmlEntitySubstitutionLimit(std::size_t documentBytes) {
    return std::max(kXMLEntitySubstitutionFloorBytes, documentBytes);
}

// The error code of a document refused for its entity substitution: the platform's code
// for an entity reference loop, which is what the refusal stands in for.
inline constexpr long kXMLEntitySubstitutionError = 89;

}  // namespace platform
