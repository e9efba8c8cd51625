#include "src/app/feeds/feed_date_shortcuts.h"

#include <unicode/unum.h>

#include <algorithm>
#include <cmath>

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

void appendPadded(std::string& out, int32_t value, std::size_t digits) {
    std::string number = std::to_string(value);
    if (number.size() < digits) out.append(digits - number.size(), '0');
    out += number;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view name) {
    if (name.size() > text.size()) return false;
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

bool readLiteral(std::string_view text, std::size_t& at, std::string_view literal) {
    if (text.substr(at, literal.size()) != literal) return false;
    at += literal.size();
    return true;
}

}  // namespace

std::unique_ptr<RSSDateShortcut> RSSDateShortcut::forFormatter(const UDateFormat* format) {
    CalendarHandle calendar = gregorianWithASCIIDigits(format);
    if (!calendar) return nullptr;
    auto wideDays = asciiNames(format, UDAT_WEEKDAYS), shortDays = asciiNames(format, UDAT_SHORT_WEEKDAYS);
    auto wideMonths = asciiNames(format, UDAT_MONTHS), shortMonths = asciiNames(format, UDAT_SHORT_MONTHS);
    if (!wideDays || !shortDays || !wideMonths || !shortMonths) return nullptr;

    std::unique_ptr<RSSDateShortcut> shortcut(new RSSDateShortcut);
    shortcut->weekdays_ = {std::move(*wideDays), std::move(*shortDays)};
    shortcut->months_ = {std::move(*wideMonths), std::move(*shortMonths)};
    shortcut->calendar_ = std::move(calendar);
    return shortcut;
}

std::optional<std::pair<int, std::size_t>> RSSDateShortcut::matchName(const Names& names, std::string_view text) {
    // ICU tries the wide names before the abbreviated ones (or both at once, for months,
    // taking the longest): the shortcut answers only where every one of these orders gives
    // the same name, that is when all the names that match are one day's or month's and its
    // wide name, when it matches, is the longest.
    std::optional<int> index;
    std::size_t wideLength = 0, longest = 0;
    auto consider = [&](const std::vector<std::string>& list, bool wide) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i].empty() || !startsWithIgnoringCase(text, list[i])) continue;
            if (index && *index != int(i)) return false;
            index = int(i);
            if (wide) wideLength = std::max(wideLength, list[i].size());
            longest = std::max(longest, list[i].size());
        }
        return true;
    };
    if (!consider(names.wide, true) || !consider(names.abbreviated, false) || !index) return std::nullopt;
    if (wideLength != 0 && wideLength != longest) return std::nullopt;
    return std::pair{*index, longest};
}

std::optional<UDate> RSSDateShortcut::read(std::string_view text) const {
    // Everything the shortcut reads is ASCII, which ICU's case folding leaves as it is.
    auto weekday = matchName(weekdays_, text);
    if (!weekday) return std::nullopt;
    std::size_t at = weekday->second;
    if (!readLiteral(text, at, ", ")) return std::nullopt;
    auto day = readDigits(text, at, 1, 2);
    if (!day || !readLiteral(text, at, " ")) return std::nullopt;
    auto month = matchName(months_, text.substr(at));
    if (!month) return std::nullopt;
    at += month->second;
    if (!readLiteral(text, at, " ")) return std::nullopt;
    auto year = readDigits(text, at, 4, 4);
    if (!year || !readLiteral(text, at, " ")) return std::nullopt;
    auto hour = readDigits(text, at, 2, 2);
    if (!hour || !readLiteral(text, at, ":")) return std::nullopt;
    auto minute = readDigits(text, at, 2, 2);
    if (!minute || !readLiteral(text, at, ":")) return std::nullopt;
    auto second = readDigits(text, at, 2, 2);
    // ICU's number reading goes on over an exponent ("00E1"); a blank, a sign or the end
    // stop it where the digits stop.
    if (!second || (at < text.size() && text[at] != ' ' && text[at] != '+' && text[at] != '-')) return std::nullopt;

    // Set in the order the parser sets them: where fields disagree (a weekday that is not
    // the date's), the calendar resolves them as it resolves the parser's.
    UCalendar* calendar = calendar_.get();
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
    UErrorCode err = U_ZERO_ERROR;
    ucal_setMillis(calendar, millis, &err);
    int32_t weekday = ucal_get(calendar, UCAL_DAY_OF_WEEK, &err);
    int32_t day = ucal_get(calendar, UCAL_DATE, &err);
    int32_t month = ucal_get(calendar, UCAL_MONTH, &err);
    int32_t year = ucal_get(calendar, UCAL_YEAR, &err);
    int32_t hour = ucal_get(calendar, UCAL_HOUR, &err);
    int32_t minute = ucal_get(calendar, UCAL_MINUTE, &err);
    int32_t second = ucal_get(calendar, UCAL_SECOND, &err);
    int32_t half = ucal_get(calendar, UCAL_AM_PM, &err);
    auto within = [](int32_t index, const std::vector<std::string>& list) {
        return index >= 0 && std::size_t(index) < list.size();
    };
    if (U_FAILURE(err) || !within(weekday, weekdays_) || !within(month, months_) || !within(half, amPm_) || year < 0)
        return std::nullopt;

    // "EEE, d MMM yyyy h:mm:ss a"; the twelve-hour clock writes hour 0 as 12.
    std::string out = weekdays_[std::size_t(weekday)];
    out += ", ";
    appendPadded(out, day, 1);
    out += ' ';
    out += months_[std::size_t(month)];
    out += ' ';
    appendPadded(out, year, 4);
    out += ' ';
    appendPadded(out, hour == 0 ? 12 : hour, 1);
    out += ':';
    appendPadded(out, minute, 2);
    out += ':';
    appendPadded(out, second, 2);
    out += ' ';
    out += amPm_[std::size_t(half)];
    return out;
}
