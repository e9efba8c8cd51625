/*
 * Moves dates between property-list bytes and a table of doubles, so that libplist only ever
 * handles small whole-second placeholders. For writing, placeholderFor appends a date and returns
 * a node whose seconds are its table index. After libplist serialises that tree, fillBinary or
 * fillXml puts the stored values back in place of the indices. For reading, takeFromBinary or
 * takeFromXml moves each date into the table and leaves its index in the bytes; after libplist
 * parses them, sinceReferenceOf or dateOf maps each placeholder back. Indices only mean something
 * to the table that produced them, so the take and the lookup, or the placeholder and the fill,
 * must use the same object.
 */
#include "platform/foundation/plist_dates.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/foundation/binary_plist_layout.h"
#include "platform/foundation/civil_calendar.h"

namespace platform::plist_bridge {

namespace {

constexpr std::uint8_t kBinaryDateMarker = 0x33;  // a date: the marker, then an 8-byte double
constexpr std::size_t kBinaryDateSize = 9;
constexpr double kSecondsPerDay = 86400;

// The eight big-endian bytes are read as an integer and taken bit for bit as the double, so every
// value, NaN included, comes back unchanged.
double readDouble(const std::uint8_t* p) { return std::bit_cast<double>(readBigEndian(p, 8)); }

void writeDouble(std::uint8_t* p, double value) {
    auto bits = std::bit_cast<std::uint64_t>(value);
    // Fills from the last byte backwards, taking the low eight bits each time, so the most
    // significant byte lands first, matching readDouble.
    for (int i = 7; i >= 0; --i, bits >>= 8) p[i] = std::uint8_t(bits);
}

// The text form holds a four-digit year: dates are kept within years 0 to 9999 there, as
// in every text of a date (the distant past lies in year 0).
std::string xmlDateText(double sinceReference) {
    // Floor rather than truncation keeps times before 1970 on the right day: -1.5 seconds gives
    // days -1 and secondOfDay 86398, that is 23:59:58 on the day before.
    double since1970 = Date::fromReferenceInterval(sinceReference).shownSeconds();
    auto days = std::int64_t(std::floor(since1970 / kSecondsPerDay));
    auto secondOfDay = unsigned(since1970 - double(days) * kSecondsPerDay) % 86400;
    CivilDate c = civilFromDays(days);
    char text[64];
    // The modulos keep each field within the digits the fixed text shape expects.
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02uZ", unsigned(c.year) % 10000, c.month % 100,
                  c.day % 100, secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60);
    return text;
}

bool isDateBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// "yyyy-MM-ddTHH:mm:ss" with an optional fraction and "Z", blanks around it allowed (as
// libplist reads it); seconds since 2001.
std::optional<double> parseXmlDateText(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isDateBlank(text[i])) ++i;
    // Reads digits into out, at most maxDigits of them, and moves i past them even when too few
    // were read; a failure ends the parse, so the moved position is never used.
    auto number = [&](std::size_t minDigits, std::size_t maxDigits, std::int64_t& out) {
        std::size_t start = i;
        out = 0;
        while (i < text.size() && i - start < maxDigits && text[i] >= '0' && text[i] <= '9') out = out * 10 + (text[i++] - '0');
        return i - start >= minDigits;
    };
    // Advances i even on a mismatch, which is harmless because any false result rejects the whole
    // text.
    auto expect = [&](char c) { return i < text.size() && text[i++] == c; };
    std::int64_t year, month, day, hour, minute, second;
    // Each field needs at least one digit, so "2001-1-1T0:0:0" is accepted; a year may have up to
    // five digits.
    if (!number(1, 5, year) || !expect('-') || !number(1, 2, month) || !expect('-') || !number(1, 2, day) ||
        !expect('T') || !number(1, 2, hour) || !expect(':') || !number(1, 2, minute) || !expect(':') ||
        !number(1, 2, second))
        return std::nullopt;
    double fraction = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        double scale = 0.1;
        std::size_t start = i;
        // Each digit is weighted one place lower than the last: ".25" gives 0.2 + 0.05 = 0.25.
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, scale /= 10) fraction += (text[i] - '0') * scale;
        // A dot with no digit after it is not a date.
        if (i == start) return std::nullopt;
    }
    if (i < text.size() && text[i] == 'Z') ++i;
    while (i < text.size() && isDateBlank(text[i])) ++i;
    // Anything left over, even after the optional Z and trailing blanks, makes the text not a
    // date. A second of 60 is allowed, and the day is bounded by daysInMonth for that year and
    // month.
    if (i != text.size() || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, unsigned(month)) ||
        hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    double since1970 = double(daysFromCivil(year, unsigned(month), unsigned(day))) * kSecondsPerDay +
                       double(hour * 3600 + minute * 60 + second);
    // The fraction is added last, after the whole seconds are moved from 1970 to the reference
    // date.
    return since1970 - Date::kReferenceDateOffset + fraction;
}

// Calls `visit(offset)` for each object of a binary list that is a date, once per offset.
template <class Visit>
void forEachBinaryDate(const std::uint8_t* bytes, std::size_t size, Visit&& visit) {
    auto layout = BinaryLayout::of(bytes, size);
    if (!layout) return;
    std::vector<std::size_t> offsets;
    for (std::uint64_t i = 0; i < layout->count; ++i) {
        auto offset = layout->offsetOf(i);
        // A date counts only when its marker and all eight value bytes lie before the offset
        // table.
        if (offset && bytes[*offset] == kBinaryDateMarker && *offset + kBinaryDateSize <= layout->table)
            offsets.push_back(*offset);
    }
    // Several object references can share one offset; rewriting such a date twice would read the
    // value already put there as an index, so each offset is visited once.
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    for (std::size_t offset : offsets) visit(offset);
}

constexpr std::string_view kDateStart = "<date>";
constexpr std::string_view kDateEnd = "</date>";

}  // namespace

plist_t PlistDates::placeholderFor(Date date) {
    // The new index is the table's size before this push.
    sinceReference_.push_back(date.finite().timeIntervalSinceReferenceDate());
    return plist_new_date(std::int32_t(sinceReference_.size() - 1), 0);
}

std::optional<double> PlistDates::sinceReferenceOf(plist_t node) const {
    // Both start out of range, so a node whose values are not filled in by the call is refused.
    std::int32_t sec = -1, usec = -1;
    plist_get_date_val(node, &sec, &usec);
    // Only a placeholder has zero microseconds and whole seconds that index this table.
    if (sec < 0 || usec != 0 || std::size_t(sec) >= sinceReference_.size()) return std::nullopt;
    return sinceReference_[std::size_t(sec)];
}

std::optional<Date> PlistDates::dateOf(plist_t node) const {
    auto sinceReference = sinceReferenceOf(node);
    if (!sinceReference) return std::nullopt;
    return Date::fromReferenceInterval(*sinceReference);
}

bool PlistDates::fillBinary(std::uint8_t* bytes, std::size_t size) const {
    bool ok = true;
    // A bad object marks the result false but does not stop the walk, so the other dates are still
    // filled in.
    forEachBinaryDate(bytes, size, [&](std::size_t offset) {
        double index = readDouble(bytes + offset + 1);
        // The negated range test also refuses NaN; a fractional value such as 2.5 fails the floor
        // test.
        if (!(index >= 0 && index < double(sinceReference_.size())) || index != std::floor(index)) {
            ok = false;
            return;
        }
        writeDouble(bytes + offset + 1, sinceReference_[std::size_t(index)]);
    });
    return ok;
}

std::optional<std::vector<std::uint8_t>> PlistDates::takeFromBinary(const std::uint8_t* bytes, std::size_t size) {
    std::optional<std::vector<std::uint8_t>> copy;
    forEachBinaryDate(bytes, size, [&](std::size_t offset) {
        // The copy is made at the first date only, so a list without dates returns nullopt and
        // costs no copy.
        if (!copy) copy.emplace(bytes, bytes + size);
        sinceReference_.push_back(readDouble(bytes + offset + 1));
        // Only the copy gets the index; the caller's bytes are left as they were. Indices continue
        // from whatever the table already holds.
        writeDouble(copy->data() + offset + 1, double(sinceReference_.size() - 1));
    });
    return copy;
}

std::optional<std::string> PlistDates::fillXml(std::string_view xml) const {
    // libplist's own output: no comments or character data sections, and every "<" of a
    // string escaped, so each "<date>" is a date element.
    std::string out;
    out.reserve(xml.size() + sinceReference_.size() * 8);
    std::size_t at = 0;
    // Each pass copies everything up to and including "<date>", then the real text; "</date>" goes
    // out with the next chunk, because at is left on it.
    for (std::size_t start; (start = xml.find(kDateStart, at)) != std::string_view::npos;) {
        std::size_t textStart = start + kDateStart.size();
        std::size_t end = xml.find(kDateEnd, textStart);
        if (end == std::string_view::npos) return std::nullopt;
        // A placeholder's text reads back as seconds since the reference date, and those seconds
        // are its index.
        auto index = parseXmlDateText(xml.substr(textStart, end - textStart));
        // Any text that is not a whole in-range index discards all the output made so far.
        if (!index || !(*index >= 0 && *index < double(sinceReference_.size())) || *index != std::floor(*index))
            return std::nullopt;
        out.append(xml.substr(at, textStart - at));
        out.append(xmlDateText(sinceReference_[std::size_t(*index)]));
        at = end;
    }
    out.append(xml.substr(at));
    return out;
}

std::optional<std::string> PlistDates::takeFromXml(std::string_view xml) {
    std::string out;
    out.reserve(xml.size());
    std::size_t at = 0;  // copied up to here
    std::size_t i = 0;
    auto skipPast = [&](std::string_view end, std::size_t from) {
        std::size_t found = xml.find(end, from);
        return found == std::string_view::npos ? xml.size() : found + end.size();
    };
    while ((i = xml.find('<', i)) != std::string_view::npos) {
        // Comments and character data are skipped whole, so a "<date>" inside them is left alone;
        // an unterminated one runs to the end and ends the scan.
        if (xml.compare(i, 4, "<!--") == 0) {
            i = skipPast("-->", i + 4);
            continue;
        }
        if (xml.compare(i, 9, "<![CDATA[") == 0) {
            i = skipPast("]]>", i + 9);
            continue;
        }
        std::size_t close = xml.find('>', i);
        if (close == std::string_view::npos) break;  // unterminated: libplist refuses it
        std::string_view tag = xml.substr(i + 1, close - i - 1);
        // "date" must be followed by the end of the tag, a blank or a slash, so "<dates>" is not
        // taken, and a closing "</date>" begins with a slash and never matches.
        bool isDate = tag.substr(0, 4) == "date" && (tag.size() == 4 || isDateBlank(tag[4]) || tag[4] == '/');
        if (!isDate) {
            i = close + 1;
            continue;
        }
        std::size_t textStart = close + 1;
        std::size_t end = xml.find('<', textStart);
        // A self-closing date, or a date whose text does not run straight to "</date>", has no
        // text to take and is refused.
        if (tag.back() == '/' || end == std::string_view::npos || xml.compare(end, kDateEnd.size(), kDateEnd) != 0)
            return std::nullopt;
        auto seconds = parseXmlDateText(xml.substr(textStart, end - textStart));
        if (!seconds) return std::nullopt;
        sinceReference_.push_back(*seconds);
        out.append(xml.substr(at, textStart - at));
        // The placeholder text encodes the new index as seconds since the reference date.
        out.append(xmlDateText(double(sinceReference_.size() - 1)));
        // The scan resumes at "</date>", which the next pass steps over as an ordinary tag.
        at = i = end;
    }
    out.append(xml.substr(at));
    return out;
}

}  // namespace platform::plist_bridge
