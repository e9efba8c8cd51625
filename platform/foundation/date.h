// A point in time, in seconds since 1970-01-01 00:00:00 UTC. The platform counts from
// 2001-01-01 in places ("reference date"); helpers convert. The current date comes from
// platform::Clock, so tests on the manual clock see time move only when they say so.
#pragma once

#include <compare>
#include <string>

namespace platform {

struct Date {
    double seconds = 0;  // since 1970

    static constexpr double kReferenceDateOffset = 978307200.0;  // 2001-01-01 in 1970 seconds

    static Date now();
    static Date fromReferenceInterval(double sinceReference) { return {sinceReference + kReferenceDateOffset}; }
    static Date distantFuture() { return {64092211200.0}; }
    static Date distantPast() { return {-62135769600.0}; }

    double timeIntervalSince1970() const { return seconds; }
    double timeIntervalSinceReferenceDate() const { return seconds - kReferenceDateOffset; }
    double timeIntervalSinceNow() const;
    double timeIntervalSince(Date other) const { return seconds - other.seconds; }
    Date addingTimeInterval(double s) const { return {seconds + s}; }

    // The first and last second that a date's texts show: years 0 to 9999 (four digits).
    static constexpr double kFirstShownSecond = -62167219200.0;  // 0000-01-01 00:00:00
    static constexpr double kLastShownSecond = 253402300799.0;   // 9999-12-31 23:59:59

    // "2001-01-01 00:00:00 +0000": the platform's description, always in UTC.
    std::string description() const;
    // Any double may come from a stored list. What the stored forms keep of one that is no
    // point in time: NaN as the reference date, an infinity as the distant future or past.
    Date finite() const;
    // The whole seconds since 1970 of finite() that the date's texts show (the description,
    // the XML property-list form): outside years 0 to 9999, the nearest end.
    double shownSeconds() const;

    auto operator<=>(const Date&) const = default;
};

}  // namespace platform
