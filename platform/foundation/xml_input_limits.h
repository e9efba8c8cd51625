// The bounds every reader of XML from outside keeps (the event-driven XMLParser, the
// document model that feeds are read into), and the error codes of a document refused for
// them.
//
// Entity substitution. A few bytes of declarations can name an entity whose text is large
// and refer to it thousands of times, directly or through other entities. The bound is on
// what substitution makes over the whole document, not on one entity, so no arrangement of
// references gets past it. Real documents substitute little (a handful of character
// entities declared for HTML names, a few bytes per use), so the bound is a megabyte, or
// the document's own size if that is larger: even a large feed that spells every other
// character through an entity reads, and substitution never costs more than reading the
// document again.
//
// Attributes. libxml2 compares each attribute of a tag with all the earlier ones, so one
// tag of 100,000 attributes holds a thread for most of a minute. A document that
// hasTagWithTooManyAttributes (markup_attribute_scan.h) is refused before it is parsed.
// That scan follows every reading of markup at once and costs a third of libxml2's own
// parse, so XML first takes a look that costs a few percent: libxml2's XML reading ends a
// tag's attributes at the next '<' (one cannot stand in a value) and gives each an '=', so
// a document in which no stretch from one '<' to the next holds more '=' than the bound
// cannot hold a crowded tag. Text with zero bytes (UTF-16 and UTF-32, whose code units
// may hold those bytes) always takes the full scan.
//
// Thread-safe: no state.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace platform {

inline constexpr std::size_t kXMLEntitySubstitutionFloorBytes = std::size_t(1) << 20;

// The substitution a document of `documentBytes` may make, in bytes of entity text.
inline std::size_t xmlEntitySubstitutionLimit(std::size_t documentBytes) {
    return std::max(kXMLEntitySubstitutionFloorBytes, documentBytes);
}

// A document refused for its entity substitution: the platform's code for an entity
// reference loop, which is what the refusal stands in for.
inline constexpr long kXMLEntitySubstitutionError = 89;
// A document refused for a tag of too many attributes: a code of ours, beside the event
// parser's own "delegate aborted" (512).
inline constexpr long kXMLTooManyAttributesError = 513;

// A document refused for an encoding that the checks above cannot read and that cannot be
// converted to one they can (xml_readable_text.h): the platform's code for an unsupported
// encoding.
inline constexpr long kXMLUnreadableEncodingError = 32;

// Whether the document holds a tag of more than kMostAttributesInOneTag attributes.
bool xmlHasTagWithTooManyAttributes(std::string_view document);

}  // namespace platform
