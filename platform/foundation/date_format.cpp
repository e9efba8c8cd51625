/*
 * Converts Dates to text and back through an ICU date formatter, and writes and reads the three
 * HTTP date forms by hand. A DateFormatter keeps only its settings (pattern, locale, time zone,
 * AM/PM texts); the ICU object is built lazily by impl() on the first format or parse, and every
 * setter or copy-assignment drops it so the next use rebuilds it from the current settings. The
 * process-wide default locale and time zone sit behind one mutex with an atomic generation
 * counter, read only when a formatter is constructed. HTTP dates go through a small cursor
 * scanner, a fresh one per accepted form, and civil-calendar arithmetic.
 */
#include "platform/foundation/date_format.h"

#include <unicode/udat.h>

#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "platform/foundation/civil_calendar.h"
#include "platform/foundation/strings.h"

namespace platform {

namespace {

// Shared defaults: the mutex guards both strings, while the generation can be read without it.
struct Defaults {
    std::mutex lock;
    std::string locale = "en_US_POSIX";
    std::string timeZone = "UTC";
    std::atomic<std::uint64_t> generation{0};  // raised under the lock, after each change
};

Defaults& defaults() {
    // Allocated once and never destroyed, so calls made while other statics are being torn down
    // still find it.
    static Defaults* d = new Defaults;
    return *d;
}

std::u16string u16(std::string_view s) { return utf8ToUTF16(s); }

// ICU's UChar is a 16-bit unit, so the UTF-16 buffer is passed as is, without conversion.
const UChar* uchars(const std::u16string& s) { return reinterpret_cast<const UChar*>(s.data()); }

}  // namespace

// Owns the ICU formatter; format stays null when udat_open failed, which callers treat as "no
// formatter".
struct DateFormatter::Impl {
    UDateFormat* format = nullptr;
    ~Impl() {
        if (format) udat_close(format);
    }
};

// Reads the defaults at construction; setting a default later leaves existing formatters
// unchanged.
DateFormatter::DateFormatter() : DateFormatter(std::string()) {}

DateFormatter::DateFormatter(std::string pattern)
    : DateFormatter(std::move(pattern), defaultLocale(), defaultTimeZone()) {}

DateFormatter::DateFormatter(std::string pattern, std::string locale, std::string timeZone)
    : pattern_(std::move(pattern)), locale_(std::move(locale)), timeZone_(std::move(timeZone)) {}

DateFormatter::~DateFormatter() = default;

// Copies the settings but not impl_, so the copy builds its own ICU formatter on first use and two
// formatters never share one.
DateFormatter::DateFormatter(const DateFormatter& o)
    : pattern_(o.pattern_), locale_(o.locale_), timeZone_(o.timeZone_), amSymbol_(o.amSymbol_), pmSymbol_(o.pmSymbol_) {}

DateFormatter& DateFormatter::operator=(const DateFormatter& o) {
    if (this != &o) {
        pattern_ = o.pattern_;
        locale_ = o.locale_;
        timeZone_ = o.timeZone_;
        amSymbol_ = o.amSymbol_;
        pmSymbol_ = o.pmSymbol_;
        impl_.reset();
    }
    return *this;
}

// Moves carry the already built ICU formatter along with the settings.
DateFormatter::DateFormatter(DateFormatter&&) noexcept = default;
DateFormatter& DateFormatter::operator=(DateFormatter&&) noexcept = default;

void DateFormatter::setDateFormat(std::string pattern) {
    pattern_ = std::move(pattern);
    // Dropping the cached formatter here is what makes the new setting take effect on the next
    // stringFromDate or dateFromString.
    impl_.reset();
}

void DateFormatter::setLocale(std::string locale) {
    locale_ = std::move(locale);
    impl_.reset();
}

void DateFormatter::setTimeZone(std::string timeZone) {
    timeZone_ = std::move(timeZone);
    impl_.reset();
}

void DateFormatter::setAMSymbol(std::string symbol) {
    amSymbol_ = std::move(symbol);
    impl_.reset();
}

void DateFormatter::setPMSymbol(std::string symbol) {
    pmSymbol_ = std::move(symbol);
    impl_.reset();
}

DateFormatter::Impl& DateFormatter::impl() const {
    if (impl_) return *impl_;
    // The Impl is cached before udat_open, so a failed open is not retried on every call; it is
    // retried only after a setter or assignment resets impl_.
    impl_ = std::make_unique<Impl>();
    std::u16string pattern = u16(pattern_);
    std::u16string zone = u16(timeZone_);
    UErrorCode err = U_ZERO_ERROR;
    // UDAT_PATTERN for both the date and time styles makes the pattern alone decide the layout.
    UDateFormat* f = udat_open(UDAT_PATTERN, UDAT_PATTERN, locale_.c_str(), uchars(zone), int32_t(zone.size()),
                               uchars(pattern), int32_t(pattern.size()), &err);
    if (U_FAILURE(err)) {
        if (f) udat_close(f);
        return *impl_;  // no formatter: formatting gives "", parsing nothing
    }
    // The platform's formatter is not lenient: "31 Feb" or a stray letter is no date.
    udat_setLenient(f, false);
    // Index 0 of UDAT_AM_PMS is the AM text and index 1 the PM text, matching this array's order.
    const std::string* symbols[] = {&amSymbol_, &pmSymbol_};
    for (int32_t i = 0; i < 2; ++i) {
        if (symbols[i]->empty()) continue;
        std::u16string s = u16(*symbols[i]);
        UErrorCode symbolErr = U_ZERO_ERROR;
        udat_setSymbols(f, UDAT_AM_PMS, i, reinterpret_cast<UChar*>(s.data()), int32_t(s.size()), &symbolErr);
    }
    impl_->format = f;
    return *impl_;
}

std::string DateFormatter::stringFromDate(Date date) const {
    UDateFormat* f = impl().format;
    // A NaN or infinite date formats as "", the same result as a missing formatter.
    if (!f || !std::isfinite(date.seconds)) return {};
    // ICU counts milliseconds: 784111777 seconds become 784111777000.
    UDate when = date.seconds * 1000.0;
    // Starts with 64 UTF-16 units; on overflow ICU returns the needed length n, and the second
    // call gets n + 1 units.
    std::u16string out(64, u'\0');
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = udat_format(f, when, reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), nullptr, &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(std::size_t(n) + 1, u'\0');
        err = U_ZERO_ERROR;
        n = udat_format(f, when, reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), nullptr, &err);
    }
    if (U_FAILURE(err)) return {};
    // n is the length written, so the zero padding of the buffer is cut off.
    out.resize(std::size_t(n));
    return utf16ToUTF8(out);
}

std::optional<Date> DateFormatter::dateFromString(std::string_view text) const {
    UDateFormat* f = impl().format;
    if (!f || text.empty()) return std::nullopt;
    std::u16string s = u16(text);
    int32_t pos = 0;
    UErrorCode err = U_ZERO_ERROR;
    // pos starts at 0 and ends just past the last character ICU consumed.
    UDate when = udat_parse(f, uchars(s), int32_t(s.size()), &pos, &err);
    // A pos of 0 means nothing matched, even when no error was reported.
    if (U_FAILURE(err) || pos <= 0) return std::nullopt;
    // The whole text must be the date; trailing blanks aside.
    for (std::size_t i = std::size_t(pos); i < s.size(); ++i)
        if (!isWhitespaceOrNewline(s[i])) return std::nullopt;
    // Milliseconds back to seconds; the fraction is kept.
    return Date{when / 1000.0};
}

void DateFormatter::setDefaultLocale(std::string locale) {
    std::lock_guard<std::mutex> guard(defaults().lock);
    defaults().locale = std::move(locale);
    // The counter is raised while the lock is still held, after the string change, so a reader
    // that sees the new number and then takes the lock reads the new default.
    defaults().generation.fetch_add(1, std::memory_order_release);
}

std::string DateFormatter::defaultLocale() {
    std::lock_guard<std::mutex> guard(defaults().lock);
    return defaults().locale;
}

void DateFormatter::setDefaultTimeZone(std::string timeZone) {
    std::lock_guard<std::mutex> guard(defaults().lock);
    defaults().timeZone = std::move(timeZone);
    defaults().generation.fetch_add(1, std::memory_order_release);
}

std::string DateFormatter::defaultTimeZone() {
    std::lock_guard<std::mutex> guard(defaults().lock);
    return defaults().timeZone;
}

// Acquire pairs with the release in the setters.
std::uint64_t DateFormatter::defaultsGeneration() { return defaults().generation.load(std::memory_order_acquire); }

// --- HTTP dates ----------------------------------------------------------------------------

namespace {

// Index 0 is Sunday, matching the weekday computed in httpDateString.
constexpr const char* kShortDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kLongDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
// Parsing yields the zero-based index, so callers add 1 to get the month number makeDate expects.
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Reads the parts of an HTTP date, left to right.
class HTTPDateScanner {
public:
    explicit HTTPDateScanner(std::string_view s) : s_(s) {}

    bool atEnd() const { return i_ == s_.size(); }
    bool literal(std::string_view t) {
        if (s_.substr(i_, t.size()) != t) return false;
        i_ += t.size();
        return true;
    }
    bool spaces() {  // one or more blanks
        std::size_t start = i_;
        while (i_ < s_.size() && s_[i_] == ' ') ++i_;
        return i_ > start;
    }
    // Reads at most maxDigits digits and stops early at a non-digit; succeeds when at least
    // minDigits were read. With (4, 4), "19945" reads 1994 and leaves the 5 for the next step,
    // which then fails.
    bool number(std::size_t minDigits, std::size_t maxDigits, int& value) {
        std::size_t start = i_;
        value = 0;
        while (i_ < s_.size() && i_ - start < maxDigits && s_[i_] >= '0' && s_[i_] <= '9') value = value * 10 + (s_[i_++] - '0');
        return i_ - start >= minDigits;
    }
    // One of `names`, ignoring case; its index.
    template <std::size_t N>
    bool name(const char* const (&names)[N], int& index) {
        // Consumes the whole run of letters before comparing, so "Sunday" does not match
        // kShortDays; this is what keeps the RFC 1123 and RFC 850 forms apart.
        std::size_t start = i_;
        while (i_ < s_.size() && std::isalpha(static_cast<unsigned char>(s_[i_]))) ++i_;
        std::string_view word = s_.substr(start, i_ - start);
        for (std::size_t k = 0; k < N; ++k) {
            if (equalsIgnoringCase(word, names[k])) {
                index = int(k);
                return true;
            }
        }
        return false;
    }
    bool time(int& h, int& m, int& s) {
        return number(2, 2, h) && literal(":") && number(2, 2, m) && literal(":") && number(2, 2, s);
    }
    // Only "GMT" or "UTC", with exactly this case, are accepted.
    bool zone() {
        std::size_t start = i_;
        while (i_ < s_.size() && std::isalpha(static_cast<unsigned char>(s_[i_]))) ++i_;
        std::string_view word = s_.substr(start, i_ - start);
        return word == "GMT" || word == "UTC";
    }

private:
    std::string_view s_;
    std::size_t i_ = 0;
};

// Rejects impossible dates such as 31 Feb by way of daysInMonth. A seconds value of 60 is accepted
// and simply adds on, landing on the next minute. For example, day 9075 at 08:49:37 gives 9075 *
// 86400 + 31777 = 784111777.
std::optional<Date> makeDate(long long year, int month, int day, int h, int m, int s) {
    if (month < 1 || month > 12 || day < 1 || unsigned(day) > daysInMonth(year, unsigned(month))) return std::nullopt;
    // No lower bounds are needed, because the scanner reads digits only and never a sign.
    if (h > 23 || m > 59 || s > 60) return std::nullopt;
    long long days = daysFromCivil(year, unsigned(month), unsigned(day));
    return Date{double(days * 86400 + h * 3600 + m * 60 + s)};
}

// RFC 7231: a two-digit year more than 50 years ahead is the latest such year in the past.
long long expandTwoDigitYear(int yy) {
    // The current year is taken from the current day, floored so that times before 1970 still fall
    // on the right day.
    long long thisYear = civilFromDays((long long)std::floor(Date::now().seconds / 86400.0)).year;
    long long year = thisYear - thisYear % 100 + yy;
    // With a current year of 2031, yy 94 gives 2094, which is more than 50 years ahead, so the
    // result is 1994; yy 30 stays 2030.
    if (year > thisYear + 50) year -= 100;
    return year;
}

}  // namespace

std::string httpDateString(Date date) {
    if (!std::isfinite(date.seconds)) return {};
    // Flooring drops fractional seconds toward the earlier second, for negative dates as well.
    auto total = (long long)std::floor(date.seconds);
    // Floor division for negative totals: -1 gives days -((1 + 86399) / 86400) = -1 and secs
    // 86399, that is 23:59:59 of the previous day.
    long long days = total >= 0 ? total / 86400 : -((-total + 86399) / 86400);
    long long secs = total - days * 86400;
    CivilDate civil = civilFromDays(days);
    // The +11 keeps the remainder non-negative: days -1 gives (-1 + 11) % 7 = 3, a Wednesday.
    int weekday = int(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %02u %s %04lld %02lld:%02lld:%02lld GMT", kShortDays[weekday], civil.day,
                  kMonths[civil.month - 1], (long long)civil.year, secs / 3600, secs / 60 % 60, secs % 60);
    return buf;
}

std::optional<Date> dateFromHTTPDateString(std::string_view text) {
    // Spaces and tabs are trimmed at both ends; text that is all blanks, or empty, gives nullopt.
    std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return std::nullopt;
    text = text.substr(first, text.find_last_not_of(" \t") + 1 - first);
    int weekday, day, month, year, h, m, s;
    {  // Sun, 06 Nov 1994 08:49:37 GMT
        // Each form gets a fresh scanner, because a failed step can leave the cursor partway
        // through the text.
        HTTPDateScanner sc(text);
        if (sc.name(kShortDays, weekday) && sc.literal(",") && sc.spaces() && sc.number(1, 2, day) && sc.spaces() &&
            sc.name(kMonths, month) && sc.spaces() && sc.number(4, 4, year) && sc.spaces() && sc.time(h, m, s) &&
            sc.spaces() && sc.zone() && sc.atEnd())
            return makeDate(year, month + 1, day, h, m, s);
    }
    {  // Sunday, 06-Nov-94 08:49:37 GMT
        HTTPDateScanner sc(text);
        if (sc.name(kLongDays, weekday) && sc.literal(",") && sc.spaces() && sc.number(1, 2, day) && sc.literal("-") &&
            sc.name(kMonths, month) && sc.literal("-") && sc.number(2, 2, year) && sc.spaces() && sc.time(h, m, s) &&
            sc.spaces() && sc.zone() && sc.atEnd())
            return makeDate(expandTwoDigitYear(year), month + 1, day, h, m, s);
    }
    {  // Sun Nov  6 08:49:37 1994
        HTTPDateScanner sc(text);
        // spaces() takes one or more blanks, so asctime's padded day in "Nov  6" is read like "Nov
        // 6".
        if (sc.name(kShortDays, weekday) && sc.spaces() && sc.name(kMonths, month) && sc.spaces() &&
            sc.number(1, 2, day) && sc.spaces() && sc.time(h, m, s) && sc.spaces() && sc.number(4, 4, year) &&
            sc.atEnd())
            return makeDate(year, month + 1, day, h, m, s);
    }
    return std::nullopt;
}

}  // namespace platform
