// Internal to the foundation library: dates in property lists at their full range and
// precision, around libplist. Not for other layers.
//
// Both stored forms hold a date as seconds since 2001-01-01: binary lists as a big-endian
// double, XML lists as the text "yyyy-MM-ddTHH:mm:ssZ". libplist 2.2 hands dates in and out
// through 32-bit whole seconds, which clamps them to 1933-2069 and cuts sub-microsecond
// parts, so no real date ever passes through it. Writing, every date node handed to
// libplist is a placeholder whose whole seconds are the date's index in a PlistDates table,
// and the serialised bytes are then filled in with the real values; reading, the values are
// taken out of the bytes into the table and placeholders left for libplist to parse.
//
//   PlistDates dates;
//   plist_t tree = plist_bridge::toNode(value, &problem, dates);   // placeholders
//   plist_to_bin(tree, &out, &length);
//   dates.fillBinary(out, length);                                  // real doubles
//
// Binary lists keep every finite double exactly; XML lists keep whole seconds (the text
// form has no fraction, though one is read) from year 0 to 9999.
//
// Thread safety: one table per serialisation.
#pragma once

#include <plist/plist.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/date.h"

namespace platform::plist_bridge {

class PlistDates {
public:
    // Writing: a date node for libplist standing for `date` (NaN is kept as 2001-01-01, an
    // infinity as the distant future or past).
    plist_t placeholderFor(Date date);
    // Puts the real values in place of the placeholders in libplist's output; false when an
    // object there is not one of this table's placeholders.
    bool fillBinary(std::uint8_t* bytes, std::size_t size) const;
    std::optional<std::string> fillXml(std::string_view xml) const;

    // Reading: takes the dates out of a list, giving the list with placeholders in their
    // place. A binary list without dates gives nullopt (read it as it is); an XML list gives
    // nullopt when a date's text is not a date, which makes the list corrupt.
    std::optional<std::vector<std::uint8_t>> takeFromBinary(const std::uint8_t* bytes, std::size_t size);
    std::optional<std::string> takeFromXml(std::string_view xml);
    // The date a placeholder of this table stands for; nullopt for any other node.
    std::optional<Date> dateOf(plist_t node) const;
    // The same as stored: seconds since 2001-01-01, exactly as the table holds them.
    std::optional<double> sinceReferenceOf(plist_t node) const;

    bool empty() const { return sinceReference_.empty(); }

private:
    std::vector<double> sinceReference_;
};

}  // namespace platform::plist_bridge
