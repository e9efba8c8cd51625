#include "src/app/feeds/feed_date_shortcuts.h"

#include <unicode/unum.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/foundation/ascii.h"
#include "platform/foundation/strings.h"

namespace {

// A copy of the formatter's calendar when it is the Gregorian one and the formatter's
// numbers are written and read in ASCII digits; null otherwise.
CalendarHandle gregorianWithASCIIDigits(const UDateFormat* format) {
    if (!format) return nullptr;
    UErrorCode err = U_ZERO_ERROR;
    const UCalendar* calendar = udat_getCalendar(format);
    const char* type = calendar ? ucal_getType(calendar, &err) : nullptr;
    if (U_FAILURE(err) || !type || std::string_view(type) != "gregorian") return nullptr;
    UChar zero[8];
    int32_t zeroLength = unum_getSymbol(udat_getNumberFormat(format), UNUM_ZERO_DIGIT_SYMBOL, zero, 8, &err);
    if (U_FAILURE(err) || zeroLength != 1 || zero[0] != u'0') return nullptr;
    CalendarHandle copy(ucal_clone(calendar, &err));
    if (U_FAILURE(err)) return nullptr;
    return copy;
}

// The formatter's names of one kind as UTF-8.
std::optional<std::vector<std::string>> names(const UDateFormat* format, UDateFormatSymbolType type) {
    std::vector<std::string> all;
    int32_t count = udat_countSymbols(format, type);
    for (int32_t i = 0; i < count; ++i) {
        UErrorCode err = U_ZERO_ERROR;
        int32_t length = udat_getSymbols(format, type, i, nullptr, 0, &err);
        std::u16string name(std::size_t(std::max(length, 0)), u'\0');
        err = U_ZERO_ERROR;
        udat_getSymbols(format, type, i, reinterpret_cast<UChar*>(name.data()), length, &err);
        if (U_FAILURE(err) && err != U_STRING_NOT_TERMINATED_WARNING) return std::nullopt;
        all.push_back(platform::utf16ToUTF8(name));
    }
    return all;
}

// The formatter's names of one kind; nothing when one is more than ASCII letters (ICU
// matches names by full case folding, which only ASCII letters keep simple).
std::optional<std::vector<std::string>> asciiNames(const UDateFormat* format, UDateFormatSymbolType type) {
    auto all = names(format, type);
    if (!all) return std::nullopt;
    for (const auto& name : *all)
        if (!std::all_of(name.begin(), name.end(), platform::isASCIILetter)) return std::nullopt;
    return all;
}

constexpr std::size_t kLongestNumber = 11;  // "-2147483648"

// Writes `value` with at least `digits` (at most 4) digits at `to`, which has room for the
// longest number; the end of what it wrote.
char* writePadded(char* to, int32_t value, std::size_t digits) {
    char number[16];
    auto length = std::size_t(std::to_chars(number, number + sizeof number, value).ptr - number);
    for (; length < digits; --digits) *to++ = '0';
    return std::copy(number, number + length, to);
}

char* writeText(char* to, std::string_view text) { return std::copy(text.begin(), text.end(), to); }

bool startsWithIgnoringCase(std::string_view text, std::string_view name) {
    if (name.size() > text.size()) return false;
    // Most names differ from the text at once.
    if (!name.empty() && platform::asciiLower(text[0]) != platform::asciiLower(name[0])) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (platform::asciiLower(text[i]) != platform::asciiLower(name[i])) return false;
    return true;
}

// Reads exactly `minimum` to `maximum` ASCII digits at `at`, and no more; moves `at` past them.
std::optional<int32_t> readDigits(std::string_view text, std::size_t& at, std::size_t minimum, std::size_t maximum) {
    std::size_t end = at;
    while (end < text.size() && platform::isASCIIDigit(text[end])) ++end;
    std::size_t count = end - at;
    if (count < minimum || count > maximum) return std::nullopt;
    int32_t value = 0;
    for (; at < end; ++at) value = value * 10 + (text[at] - '0');
    return value;
}

bool readLiteral(std::string_view text, std::size_t& at, char literal) {
    if (at >= text.size() || text[at] != literal) return false;
    ++at;
    return true;
}

constexpr double kDayMillis = 86400000;

// Days from 1970-01-01 to a date of the Gregorian calendar (month 1 to 12).
std::int64_t daysFromCivil(std::int64_t year, int month, int day) {
    year -= month <= 2;
    std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    std::int64_t yearOfEra = year - era * 400;
    std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

struct CivilDate {
    std::int64_t year;
    int month;  // 1 to 12
    int day;
};

CivilDate civilFromDays(std::int64_t days) {
    days += 719468;
    std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    std::int64_t dayOfEra = days - era * 146097;
    std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    int day = int(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    int month = int(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    return {era * 400 + yearOfEra + (month <= 2), month, day};
}

int daysInMonth(std::int64_t year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// The days worked out here: well after the calendars' change of 1582, and years of four digits.
const std::int64_t kFirstPlainDay = daysFromCivil(1600, 1, 1);
const std::int64_t kEndOfPlainDays = daysFromCivil(10000, 1, 1);

}  // namespace

bool ZoneOffsetStretch::readAround(UCalendar* calendar, UDate utc) {
    UErrorCode err = U_ZERO_ERROR;
    ucal_setMillis(calendar, utc, &err);
    int32_t zone = ucal_get(calendar, UCAL_ZONE_OFFSET, &err);
    int32_t daylight = ucal_get(calendar, UCAL_DST_OFFSET, &err);
    if (U_FAILURE(err)) return false;
    UDate previous = 0, next = 0;
    // No transition on a side: the offset holds for ever that way.
    start_ = ucal_getTimeZoneTransitionDate(calendar, UCAL_TZ_TRANSITION_PREVIOUS_INCLUSIVE, &previous, &err)
                 ? previous
                 : -std::numeric_limits<double>::infinity();
    end_ = ucal_getTimeZoneTransitionDate(calendar, UCAL_TZ_TRANSITION_NEXT, &next, &err)
               ? next
               : std::numeric_limits<double>::infinity();
    offset_ = double(zone) + double(daylight);
    if (U_FAILURE(err) || !holds(utc)) {
        start_ = end_ = 0;
        return false;
    }
    return true;
}

std::optional<double> ZoneOffsetStretch::offsetAt(UCalendar* calendar, UDate utc) {
    if (!holds(utc) && !readAround(calendar, utc)) return std::nullopt;
    return offset_;
}

std::optional<UDate> ZoneOffsetStretch::instantOf(UCalendar* calendar, double local) {
    auto clearOfTransitions = [&](UDate utc) { return utc - kDayMillis >= start_ && utc + kDayMillis < end_; };
    UDate utc = local - offset_;
    if (clearOfTransitions(utc)) return utc;
    // Another stretch, or the edge of this one: read the zone where the time would fall.
    if (!readAround(calendar, utc)) return std::nullopt;
    utc = local - offset_;
    if (clearOfTransitions(utc)) return utc;
    return std::nullopt;
}

std::unique_ptr<RSSDateShortcut> RSSDateShortcut::forFormatter(const UDateFormat* format) {
    CalendarHandle calendar = gregorianWithASCIIDigits(format);
    if (!calendar) return nullptr;
    auto wideDays = asciiNames(format, UDAT_WEEKDAYS), shortDays = asciiNames(format, UDAT_SHORT_WEEKDAYS);
    auto wideMonths = asciiNames(format, UDAT_MONTHS), shortMonths = asciiNames(format, UDAT_SHORT_MONTHS);
    if (!wideDays || !shortDays || !wideMonths || !shortMonths) return nullptr;

    std::unique_ptr<RSSDateShortcut> shortcut(new RSSDateShortcut);
    shortcut->weekdays_ = Names(std::move(*wideDays), std::move(*shortDays));
    shortcut->months_ = Names(std::move(*wideMonths), std::move(*shortMonths));
    shortcut->calendar_ = std::move(calendar);
    return shortcut;
}

RSSDateShortcut::Names::Names(std::vector<std::string> wideNames, std::vector<std::string> abbreviatedNames)
    : wide(std::move(wideNames)), abbreviated(std::move(abbreviatedNames)) {
    auto index = [](const std::vector<std::string>& list, std::array<std::vector<std::uint8_t>, 26>& byInitial) {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (!list[i].empty()) byInitial[std::size_t(platform::asciiLower(list[i][0]) - 'a')].push_back(std::uint8_t(i));
    };
    index(wide, wideByInitial);
    index(abbreviated, abbreviatedByInitial);
}

std::optional<std::pair<int, std::size_t>> RSSDateShortcut::matchName(const Names& names, std::string_view text) {
    // ICU tries the wide names before the abbreviated ones (or both at once, for months,
    // taking the longest): the shortcut answers only where every one of these orders gives
    // the same name, that is when all the names that match are one day's or month's and its
    // wide name, when it matches, is the longest.
    if (text.empty() || !platform::isASCIILetter(text[0])) return std::nullopt;  // no name starts so
    const auto initial = std::size_t(platform::asciiLower(text[0]) - 'a');
    std::optional<int> index;
    std::size_t wideLength = 0, longest = 0;
    auto consider = [&](const std::vector<std::string>& list, const std::vector<std::uint8_t>& candidates, bool wide) {
        for (std::uint8_t i : candidates) {
            if (!startsWithIgnoringCase(text, list[i])) continue;
            if (index && *index != int(i)) return false;
            index = int(i);
            if (wide) wideLength = std::max(wideLength, list[i].size());
            longest = std::max(longest, list[i].size());
        }
        return true;
    };
    if (!consider(names.wide, names.wideByInitial[initial], true) ||
        !consider(names.abbreviated, names.abbreviatedByInitial[initial], false) || !index)
        return std::nullopt;
    if (wideLength != 0 && wideLength != longest) return std::nullopt;
    return std::pair{*index, longest};
}

std::optional<UDate> RSSDateShortcut::read(std::string_view text) const {
    // Everything the shortcut reads is ASCII, which ICU's case folding leaves as it is.
    auto weekday = matchName(weekdays_, text);
    if (!weekday) return std::nullopt;
    std::size_t at = weekday->second;
    if (!readLiteral(text, at, ',') || !readLiteral(text, at, ' ')) return std::nullopt;
    auto day = readDigits(text, at, 1, 2);
    if (!day || !readLiteral(text, at, ' ')) return std::nullopt;
    auto month = matchName(months_, text.substr(at));
    if (!month) return std::nullopt;
    at += month->second;
    if (!readLiteral(text, at, ' ')) return std::nullopt;
    auto year = readDigits(text, at, 4, 4);
    if (!year || !readLiteral(text, at, ' ')) return std::nullopt;
    auto hour = readDigits(text, at, 2, 2);
    if (!hour || !readLiteral(text, at, ':')) return std::nullopt;
    auto minute = readDigits(text, at, 2, 2);
    if (!minute || !readLiteral(text, at, ':')) return std::nullopt;
    auto second = readDigits(text, at, 2, 2);
    // ICU's number reading goes on over an exponent ("00E1"); a blank, a sign or the end
    // stop it where the digits stop.
    if (!second || (at < text.size() && text[at] != ' ' && text[at] != '+' && text[at] != '-')) return std::nullopt;

    UCalendar* calendar = calendar_.get();
    // A plain date and time: the date's own, whatever the weekday says (the calendar resolves
    // the day of the month over the weekday set before it, as the parser sets them).
    if (*year >= 1600 && month->first < 12 && *day >= 1 && *day <= daysInMonth(*year, month->first + 1) &&
        *hour <= 23 && *minute <= 59 && *second <= 59) {
        double local = double(daysFromCivil(*year, month->first + 1, *day)) * kDayMillis +
                       double((*hour * 60 + *minute) * 60 + *second) * 1000;
        if (auto instant = zone_.instantOf(calendar, local)) return *instant;
    }

    // Set in the order the parser sets them: where fields disagree (a weekday that is not
    // the date's), the calendar resolves them as it resolves the parser's.
    ucal_clear(calendar);
    ucal_set(calendar, UCAL_DAY_OF_WEEK, weekday->first);
    ucal_set(calendar, UCAL_DATE, *day);
    ucal_set(calendar, UCAL_MONTH, month->first);
    ucal_set(calendar, UCAL_YEAR, *year);
    ucal_set(calendar, UCAL_HOUR_OF_DAY, *hour);
    ucal_set(calendar, UCAL_MINUTE, *minute);
    ucal_set(calendar, UCAL_SECOND, *second);
    UErrorCode err = U_ZERO_ERROR;
    UDate millis = ucal_getMillis(calendar, &err);
    if (U_FAILURE(err)) return std::nullopt;
    return millis;
}

std::unique_ptr<DisplayDateShortcut> DisplayDateShortcut::forFormatter(const UDateFormat* format) {
    CalendarHandle calendar = gregorianWithASCIIDigits(format);
    if (!calendar) return nullptr;
    auto weekdays = names(format, UDAT_SHORT_WEEKDAYS), months = names(format, UDAT_SHORT_MONTHS);
    auto amPm = names(format, UDAT_AM_PMS);
    if (!weekdays || !months || !amPm) return nullptr;
    std::unique_ptr<DisplayDateShortcut> shortcut(new DisplayDateShortcut);
    shortcut->weekdays_ = std::move(*weekdays);
    shortcut->months_ = std::move(*months);
    shortcut->amPm_ = std::move(*amPm);
    shortcut->calendar_ = std::move(calendar);
    return shortcut;
}

std::optional<std::string> DisplayDateShortcut::write(UDate millis) const {
    if (!std::isfinite(millis)) return std::nullopt;
    UCalendar* calendar = calendar_.get();
    int32_t weekday = 0, day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0, half = 0;
    UErrorCode err = U_ZERO_ERROR;
    std::optional<double> offset = zone_.offsetAt(calendar, millis);
    double local = offset ? millis + *offset : 0;
    double days = std::floor(local / kDayMillis);
    if (offset && days >= double(kFirstPlainDay) && days < double(kEndOfPlainDays)) {
        // The calendar's own way: whole days, then the milliseconds into the day cut to an integer.
        auto millisInDay = int32_t(local - days * kDayMillis);
        CivilDate date = civilFromDays(std::int64_t(days));
        weekday = int32_t((std::int64_t(days) % 7 + 11) % 7) + 1;  // 1970-01-01 was a Thursday; Sunday is 1
        day = date.day;
        month = date.month - 1;
        year = int32_t(date.year);
        int32_t hourOfDay = millisInDay / 3600000;
        hour = hourOfDay % 12;
        half = hourOfDay / 12;
        minute = millisInDay / 60000 % 60;
        second = millisInDay / 1000 % 60;
    } else {
        ucal_setMillis(calendar, millis, &err);
        weekday = ucal_get(calendar, UCAL_DAY_OF_WEEK, &err);
        day = ucal_get(calendar, UCAL_DATE, &err);
        month = ucal_get(calendar, UCAL_MONTH, &err);
        year = ucal_get(calendar, UCAL_YEAR, &err);
        hour = ucal_get(calendar, UCAL_HOUR, &err);
        minute = ucal_get(calendar, UCAL_MINUTE, &err);
        second = ucal_get(calendar, UCAL_SECOND, &err);
        half = ucal_get(calendar, UCAL_AM_PM, &err);
    }
    auto within = [](int32_t index, const std::vector<std::string>& list) {
        return index >= 0 && std::size_t(index) < list.size();
    };
    if (U_FAILURE(err) || !within(weekday, weekdays_) || !within(month, months_) || !within(half, amPm_) || year < 0)
        return std::nullopt;

    // "EEE, d MMM yyyy h:mm:ss a"; the twelve-hour clock writes hour 0 as 12. Written in
    // place in a text long enough for the names, five numbers and seven separators.
    const std::string& weekdayName = weekdays_[std::size_t(weekday)];
    const std::string& monthName = months_[std::size_t(month)];
    const std::string& halfName = amPm_[std::size_t(half)];
    std::string out(weekdayName.size() + monthName.size() + halfName.size() + 5 * kLongestNumber + 7, '\0');
    char* at = writeText(out.data(), weekdayName);
    at = writeText(at, ", ");
    at = writePadded(at, day, 1);
    *at++ = ' ';
    at = writeText(at, monthName);
    *at++ = ' ';
    at = writePadded(at, year, 4);
    *at++ = ' ';
    at = writePadded(at, hour == 0 ? 12 : hour, 1);
    *at++ = ':';
    at = writePadded(at, minute, 2);
    *at++ = ':';
    at = writePadded(at, second, 2);
    *at++ = ' ';
    at = writeText(at, halfName);
    out.resize(std::size_t(at - out.data()));
    return out;
}
