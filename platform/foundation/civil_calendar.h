// Internal to the foundation library: the arithmetic of the proleptic Gregorian calendar in
// whole days since 1970-01-01, with no time zone, which the texts of dates (HTTP dates,
// property-list dates) are read and written with. Not for other layers.
//
//   platform::daysFromCivil(1970, 1, 2);   // 1
//   platform::civilFromDays(-1);           // {1969, 12, 31}
//
// Thread-safe: pure.
#pragma once

#include <cstdint>

namespace platform {

struct CivilDate {
    std::int64_t year;
    unsigned month, day;  // 1-12, 1-31
};

// Days since 1970-01-01 of a date, and back (Howard Hinnant's algorithm: a date is counted
// in eras of 400 years, each of which holds the same 146097 days, from a year that starts in
// March, so the leap day is the last of its year).
inline std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = unsigned(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + std::int64_t(dayOfEra) - 719468;
}

inline CivilDate civilFromDays(std::int64_t days) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = unsigned(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;  // months since March
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    return {std::int64_t(yearOfEra) + era * 400 + (month <= 2), month, dayOfYear - (153 * mp + 2) / 5 + 1};
}

// `month` is 1-12.
inline unsigned daysInMonth(std::int64_t year, unsigned month) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace platform
