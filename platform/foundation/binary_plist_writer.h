// Internal to the foundation library: a libplist node tree written as a binary property
// list ("bplist00") by our own serialiser. Not for other layers.
//
// libplist's own writer looks every node of the tree up in a hash table to share equal
// objects, which costs more than building the tree; an archive of a thousand objects spent
// four fifths of its encoding there. This one shares equal strings and keys only (the
// repeated field names that make up most of an archive) and writes everything else as it
// comes, children before their container, after one pass that bounds the object count (for
// the width of references). Dates are written with their real values from the PlistDates
// table (plist_dates.h), never through libplist.
//
//   PlistDates dates;
//   plist_t tree = plist_bridge::toNode(value, &problem, dates);
//   auto bytes = plist_bridge::binaryPlistBytes(tree, dates);
//
// Readers see an ordinary binary list (libplist reads it back). Nullopt when the tree holds
// what this writer leaves to libplist: a string that is not UTF-8, a date that is not one
// of the table's placeholders, or a node type property lists do not have.
//
// Thread safety: pure.
#pragma once

#include <plist/plist.h>

#include <optional>

#include "platform/foundation/data.h"
#include "platform/foundation/plist_dates.h"

namespace platform::plist_bridge {

std::optional<Data> binaryPlistBytes(plist_t root, const PlistDates& dates);

// The list's bytes from this writer, else from libplist's with the dates filled in;
// nullopt when neither can write the tree.
std::optional<Data> binaryPlistBytesOrLibplist(plist_t root, const PlistDates& dates);

}  // namespace platform::plist_bridge
