// Date texts of feeds: read with one of the parsers' patterns in the device's locale and
// time zone (DateFormatter's process defaults), and written back as the display text the
// list rows show ("EEE, d MMM yyyy h:mm:ss a").
//
// Feeds follow a date with more than the pattern covers: "Tue, 10 Jun 2003 04:00:00 GMT"
// against "EEE, d MMM yyyy HH:mm:ss", fractions and zones after ISO times. So, unlike
// DateFormatter::dateFromString, a text reads when the pattern matches its beginning; what
// follows is ignored (the time is then taken in the device's time zone).
//
//   auto shown = feedDisplayDate("Tue, 10 Jun 2003 04:00:00 GMT", "EEE, d MMM yyyy HH:mm:ss");
//   // "Tue, 10 Jun 2003 4:00:00 AM" (en_US, UTC)
//
// The RSS form and the display form are read and written past ICU's formatter wherever the
// shortcuts of feed_date_shortcuts.h give its answer.
//
// Any thread: each thread keeps its own formatters.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/date.h"

// The date at the start of `text`, read with `pattern`; nothing when the start does not match.
std::optional<platform::Date> feedDateFromPrefix(std::string_view text, std::string_view pattern);

// The display text of a date: "EEE, d MMM yyyy h:mm:ss a".
std::string feedDisplayStringFromDate(platform::Date date);

// Both in one: nothing when the text does not read with the pattern.
std::optional<std::string> feedDisplayDate(std::string_view text, std::string_view pattern);
