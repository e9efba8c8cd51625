// Shortcuts past ICU's date formatter for the two date forms every feed entry goes through,
// whose reading and writing by ICU cost more than everything else an entry needs. Each is
// made from the ICU formatter it stands in for, takes its names and a copy of its own
// calendar (same locale, time zone and strictness), and answers only where its answer is
// the formatter's; elsewhere it answers nothing and the formatter decides.
//
// RSSDateShortcut reads the RSS form ("Tue, 10 Jun 2003 04:00:00 GMT" against
// "EEE, d MMM yyyy HH:mm:ss"), and only texts whose reading is plain: ASCII, the day and
// month names of the locale as ICU's parser picks them, the digit counts the pattern
// writes, the literals exactly as written, and nothing after the seconds that could
// continue their number. The fields go into the calendar in the parser's order.
//
// DisplayDateShortcut writes the display form ("EEE, d MMM yyyy h:mm:ss a") from the
// calendar's fields and the locale's names, as ICU writes it.
//
// Both work out dates from 1600 to 9999 themselves, with the zone's offset from ICU once per
// stretch between the zone's transitions (ZoneOffsetStretch), and leave the calendar's
// fields to ICU elsewhere: far dates, the calendars' change of 1582, impossible dates and
// times, and local times within a day of a transition.
//
//   auto reading = RSSDateShortcut::forFormatter(format);     // null: not for this locale
//   if (auto millis = reading->read(text)) ...                 // else: udat_parse(format, ...)
//
// One thread at a time each (the calendar is set for every date).
#pragma once

#include <unicode/ucal.h>
#include <unicode/udat.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

inline constexpr std::string_view kRSSDatePattern = "EEE, d MMM yyyy HH:mm:ss";
inline constexpr std::string_view kDisplayDatePattern = "EEE, d MMM yyyy h:mm:ss a";

// A copy of an ICU calendar, closed with its owner.
struct CalendarCloser {
    void operator()(UCalendar* calendar) const { ucal_close(calendar); }
};
using CalendarHandle = std::unique_ptr<UCalendar, CalendarCloser>;

// The offset of a calendar's time zone over the stretch between two of its transitions that
// holds the last instant asked about, read from the zone once per stretch: a feed's dates
// mostly fall within one, and the rest of a date is arithmetic of the Gregorian calendar.
class ZoneOffsetStretch {
public:
    // The zone's offset at the instant `utc`, in milliseconds; nothing when ICU cannot tell.
    std::optional<double> offsetAt(UCalendar* calendar, UDate utc);
    // The instant whose local time is `local`, when the zone has no transition within a day
    // of it (so that time is neither skipped nor repeated); else nothing.
    std::optional<UDate> instantOf(UCalendar* calendar, double local);

private:
    bool holds(UDate utc) const { return utc >= start_ && utc < end_; }
    bool readAround(UCalendar* calendar, UDate utc);

    UDate start_ = 0, end_ = 0;  // [start_, end_): empty until read
    double offset_ = 0;
};

class RSSDateShortcut {
public:
    // For a formatter of kRSSDatePattern; null when its locale writes names beyond ASCII
    // letters or digits other than ASCII's, or its calendar is not the Gregorian one.
    static std::unique_ptr<RSSDateShortcut> forFormatter(const UDateFormat* format);

    // ICU's milliseconds for the date at the start of `text`; nothing when the shortcut does
    // not read this text (the formatter must then decide, and may refuse it).
    std::optional<UDate> read(std::string_view text) const;

private:
    struct Names {
        Names() = default;
        Names(std::vector<std::string> wideNames, std::vector<std::string> abbreviatedNames);
        std::vector<std::string> wide, abbreviated;  // in ICU's order, empty entries kept
        // For each letter, in lower case, the indexes in order of the names that start with
        // it (every name is of ASCII letters): a text is compared with those alone.
        std::array<std::vector<std::uint8_t>, 26> wideByInitial, abbreviatedByInitial;
    };
    RSSDateShortcut() = default;
    // The index ICU's parser takes for the name at the start of `text` (matched in any
    // case), and the name's length; nothing when no name matches, or when ICU's ways of
    // choosing (the wide names before the abbreviated ones, or the longest of both) could
    // choose differently.
    static std::optional<std::pair<int, std::size_t>> matchName(const Names& names, std::string_view text);

    Names weekdays_, months_;
    CalendarHandle calendar_;
    mutable ZoneOffsetStretch zone_;
};

class DisplayDateShortcut {
public:
    // For a formatter of kDisplayDatePattern; null when its locale writes digits other than
    // ASCII's or its calendar is not the Gregorian one.
    static std::unique_ptr<DisplayDateShortcut> forFormatter(const UDateFormat* format);

    // The formatter's text for ICU's milliseconds; nothing when the shortcut does not write
    // this date.
    std::optional<std::string> write(UDate millis) const;

private:
    DisplayDateShortcut() = default;

    std::vector<std::string> weekdays_, months_, amPm_;  // the abbreviated names, in ICU's order
    CalendarHandle calendar_;
    mutable ZoneOffsetStretch zone_;
};
