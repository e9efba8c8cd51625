// DateFormatter: dates to text and back with ICU date patterns ("EEE, dd MMM yyyy HH:mm:ss"),
// a locale and a time zone, as the platform's date formatter does. Plus the HTTP date forms.
//
// A new formatter takes the process-wide defaults, which stand for the device's locale and
// time zone: "en_US_POSIX" and "UTC" until someone sets them (the host sets them from the
// settings; tests keep these). Locales are ICU ids ("en_US", "fr_FR"); time zones are ICU ids
// ("UTC", "GMT", "Europe/Paris", "GMT+02:00"); an unknown time zone reads as GMT.
//
// Parsing is strict, as the platform's: the pattern must match the whole text (trailing
// blanks aside), or the result is std::nullopt.
//
//   DateFormatter f("EEE, dd MMM yyyy HH:mm:ss 'GMT'", "en_US_POSIX", "GMT");
//   std::string s = f.stringFromDate(Date{784111777});        // "Sun, 06 Nov 1994 08:49:37 GMT"
//   std::optional<Date> d = f.dateFromString(s);
//
// Thread safety: a formatter is used by one thread at a time (each thread makes its own, or
// guards a shared one). The defaults and the HTTP date functions may be used from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/date.h"

namespace platform {

class DateFormatter {
public:
    DateFormatter();
    explicit DateFormatter(std::string pattern);
    DateFormatter(std::string pattern, std::string locale, std::string timeZone);
    ~DateFormatter();
    DateFormatter(const DateFormatter& other);
    DateFormatter& operator=(const DateFormatter& other);
    DateFormatter(DateFormatter&&) noexcept;
    DateFormatter& operator=(DateFormatter&&) noexcept;

    const std::string& dateFormat() const { return pattern_; }
    void setDateFormat(std::string pattern);
    const std::string& locale() const { return locale_; }
    void setLocale(std::string locale);
    const std::string& timeZone() const { return timeZone_; }
    void setTimeZone(std::string timeZone);
    // Replace the locale's "AM"/"PM" texts ("" keeps the locale's own).
    void setAMSymbol(std::string symbol);
    void setPMSymbol(std::string symbol);

    std::string stringFromDate(Date date) const;
    std::optional<Date> dateFromString(std::string_view text) const;

    static void setDefaultLocale(std::string locale);
    static std::string defaultLocale();
    static void setDefaultTimeZone(std::string timeZone);
    static std::string defaultTimeZone();
    // A number raised each time a default is set, so that one who sees it changed then reads
    // the new default: what keeps formatters made for the defaults compares it rather than
    // both texts.
    static std::uint64_t defaultsGeneration();

private:
    struct Impl;
    Impl& impl() const;  // the ICU formatter for the current settings, built on first use

    std::string pattern_;
    std::string locale_;
    std::string timeZone_;
    std::string amSymbol_;
    std::string pmSymbol_;
    mutable std::unique_ptr<Impl> impl_;
};

// HTTP dates. Written in the RFC 1123 form, always in GMT: "Sun, 06 Nov 1994 08:49:37 GMT".
std::string httpDateString(Date date);
// Reads the three forms HTTP allows: RFC 1123 ("Sun, 06 Nov 1994 08:49:37 GMT"), RFC 850
// ("Sunday, 06-Nov-94 08:49:37 GMT", two-digit years 70-99 are 19xx, the rest 20xx) and C's
// asctime ("Sun Nov  6 08:49:37 1994"). The weekday is not checked against the date.
// std::nullopt for anything else, including impossible dates and times.
std::optional<Date> dateFromHTTPDateString(std::string_view text);

}  // namespace platform
