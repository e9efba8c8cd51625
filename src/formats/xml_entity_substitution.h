// How much entity substitution reading a parsed document's text would make: the document
// model keeps each entity reference as a node and substitutes the entity's text whenever a
// string value is read, so a document that refers to a large entity many times (or to
// entities that refer to others) would build gigabytes from kilobytes. The document
// parsers measure this once, right after parsing, and refuse a document past the bound of
// platform/foundation/xml_input_limits.h.
//
// The walk visits each node once and each declared entity's text once; a document that
// declares no entity costs one look at its internal subset.
//
// Any thread, for a document that thread owns.
#pragma once

#include <libxml/tree.h>

#include <cstddef>

// The bytes of entity text substituted over every entity reference in `document`
// (attributes included), counting nested references at each use; counting stops once the
// total passes `stopAbove`.
std::size_t xmlEntitySubstitutionBytes(xmlDocPtr document, std::size_t stopAbove);
