/*
 * Byte-level JSON text helpers. isValidUTF8 skips ASCII eight bytes at a time and hands each byte
 * of 0x80 or above to multibyteSequenceLength. utf8FromWideUnicode re-encodes UTF-16/UTF-32 input,
 * substituting U+FFFD for what has no UTF-8 form. readShortDecimal is an exact fast path that can
 * give up; leadingDouble never fails.
 */
#include "src/formats/json_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace json_text {

// Length of the valid sequence at p (lead byte of 0x80 or above, p before end), or 0 when it is
// invalid or cut off; leads 0xC0, 0xC1, 0xF5 and up, and bare continuation bytes, reach the else
// branch and fail.
std::size_t multibyteSequenceLength(const std::uint8_t* p, const std::uint8_t* end) {
    const std::uint8_t b = *p;
    std::size_t need;
    std::uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 2;
        if (b == 0xE0) low = 0xA0;        // overlong
        if (b == 0xED) high = 0x9F;       // surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3;
        if (b == 0xF0) low = 0x90;        // overlong
        if (b == 0xF4) high = 0x8F;       // past U+10FFFF
    } else {
        return 0;
    }
    // The need + 1 bytes must all lie before end.
    if (std::size_t(end - p) <= need) return 0;
    if (p[1] < low || p[1] > high) return 0;
    for (std::size_t k = 2; k <= need; ++k)
        if ((p[k] & 0xC0) != 0x80) return 0;
    return need + 1;
}

bool isValidUTF8(const std::uint8_t* p, std::size_t length) {
    const std::uint8_t* end = p + length;
    while (p < end) {
        // Plain ASCII is the common case: check eight bytes at a time.
        while (end - p >= 8) {
            std::uint64_t chunk;
            std::memcpy(&chunk, p, 8);
            // A byte with its high bit set stops the fast loop so the byte-wise path below checks
            // it.
            if (chunk & 0x8080808080808080ull) break;
            p += 8;
        }
        if (p == end) break;
        if (*p < 0x80) {
            ++p;
            continue;
        }
        std::size_t n = multibyteSequenceLength(p, end);
        if (n == 0) return false;
        p += n;
    }
    return true;
}

namespace {

enum class Wide { None, UTF16BE, UTF16LE, UTF32BE, UTF32LE };

// JSON text starts with ASCII, so the zero bytes among the first four give width and byte order:
// '{' '"' in UTF-16LE is 7B 00 22 00. Fewer than four bytes, or any other pattern, counts as
// UTF-8.
Wide detectWide(std::span<const std::uint8_t> d) {
    if (d.size() < 4) return Wide::None;
    bool z0 = d[0] == 0, z1 = d[1] == 0, z2 = d[2] == 0, z3 = d[3] == 0;
    if (z0 && z1 && z2 && !z3) return Wide::UTF32BE;
    if (z0 && !z1 && z2 && !z3) return Wide::UTF16BE;
    if (!z0 && z1 && z2 && z3) return Wide::UTF32LE;
    if (!z0 && z1 && !z2 && z3) return Wide::UTF16LE;
    return Wide::None;
}

constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

// nullopt means the input is taken as UTF-8 and the caller keeps its own bytes.
std::optional<platform::Data> utf8FromWideUnicode(std::span<const std::uint8_t> d) {
    Wide wide = detectWide(d);
    if (wide == Wide::None) return std::nullopt;
    std::string out;
    out.reserve(d.size());
    const std::size_t n = d.size();
    if (wide == Wide::UTF32BE || wide == Wide::UTF32LE) {
        bool be = wide == Wide::UTF32BE;
        std::size_t i = 0;
        for (; i + 4 <= n; i += 4) {
            char32_t c = be ? (char32_t(d[i]) << 24 | char32_t(d[i + 1]) << 16 | char32_t(d[i + 2]) << 8 | d[i + 3])
                            : (char32_t(d[i + 3]) << 24 | char32_t(d[i + 2]) << 16 | char32_t(d[i + 1]) << 8 | d[i]);
            // Values past U+10FFFF and surrogate values have no UTF-8 form.
            if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
            appendUTF8(out, c);
        }
        // Trailing bytes short of a whole unit yield one U+FFFD.
        if (i < n) appendUTF8(out, kReplacement);
    } else {
        bool be = wide == Wide::UTF16BE;
        auto unit = [&](std::size_t i) -> char32_t {
            return be ? (char32_t(d[i]) << 8 | d[i + 1]) : (char32_t(d[i + 1]) << 8 | d[i]);
        };
        std::size_t i = 0;
        while (i + 2 <= n) {
            char32_t c = unit(i);
            i += 2;
            if (c >= 0xD800 && c <= 0xDBFF) {
                if (i + 2 <= n && unit(i) >= 0xDC00 && unit(i) <= 0xDFFF) {
                    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                    c = 0x10000 + ((c - 0xD800) << 10) + (unit(i) - 0xDC00);
                    i += 2;
                } else {
                    // An unpaired high surrogate does not consume the next unit, which is then
                    // read on its own.
                    c = kReplacement;
                }
            } else if (c >= 0xDC00 && c <= 0xDFFF) {
                c = kReplacement;
            }
            appendUTF8(out, c);
        }
        if (i < n) appendUTF8(out, kReplacement);
    }
    return platform::Data(out.begin(), out.end());
}

// Returns the position after the number, or nullptr when there are no digits, more than 15 digits
// (leading zeros count) or an exponent follows. Example: "12.34" gives mantissa 1234 and
// fractionDigits 2, so 1234 / 1e2.
const char* readShortDecimal(const char* p, const char* end, double* value) {
    bool negative = p < end && *p == '-';
    if (negative) ++p;
    std::uint64_t mantissa = 0;
    int digits = 0, fractionDigits = 0;
    // Unsigned wraparound on very long runs does no harm because more than 15 digits are rejected
    // below.
    for (; p < end && *p >= '0' && *p <= '9'; ++p, ++digits) mantissa = mantissa * 10 + std::uint64_t(*p - '0');
    if (p < end && *p == '.') {
        for (++p; p < end && *p >= '0' && *p <= '9'; ++p, ++digits, ++fractionDigits)
            mantissa = mantissa * 10 + std::uint64_t(*p - '0');
    }
    // At most 15 digits keep the mantissa below 2^53, so it and the power of ten (at most
    // 10^15) are exact doubles and their quotient is the correctly rounded value.
    if (digits == 0 || digits > 15 || (p < end && (*p == 'e' || *p == 'E'))) return nullptr;
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    double magnitude = fractionDigits ? double(mantissa) / kPowersOfTen[fractionDigits] : double(mantissa);
    *value = negative ? -magnitude : magnitude;
    return p;
}

// Skips spaces, tabs and newlines, then takes a sign, digits, a fraction and an exponent, ignoring
// whatever follows; 0 when there are no digits.
double leadingDouble(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n')) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    const std::size_t mantissaStart = i;
    std::size_t digits = 0;
    // Decimal magnitude of the first significant digit, to tell overflow from underflow.
    long magnitude = 0;
    bool seenSignificant = false;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        if (s[i] != '0') seenSignificant = true;
        if (seenSignificant) ++magnitude;
        ++i, ++digits;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            // Leading fraction zeros lower the magnitude: "0.001" ends with -2, "123" with 3.
            if (!seenSignificant) {
                if (s[i] != '0') seenSignificant = true;
                else --magnitude;
            }
            ++i, ++digits;
        }
    }
    if (digits == 0) return 0;
    long exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        bool negativeExponent = false;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) negativeExponent = s[j++] == '-';
        // An e with no digit after it is left out of the range given to from_chars.
        if (j < s.size() && s[j] >= '0' && s[j] <= '9') {
            while (j < s.size() && s[j] >= '0' && s[j] <= '9') {
                // Accumulation stops at 100000, which keeps the exponent within long yet far past
                // any double's range.
                if (exponent < 100000) exponent = exponent * 10 + (s[j] - '0');
                ++j;
            }
            if (negativeExponent) exponent = -exponent;
            i = j;
        }
    }
    double value = 0;
    auto [ptr, ec] = std::from_chars(s.data() + mantissaStart, s.data() + i, value);
    (void)ptr;
    if (ec == std::errc::result_out_of_range) {
        // "1e400" has 1 + 400 > 0 and gives infinity, "1e-400" gives 0; the sign applied below
        // makes these -inf and -0 for negative input.
        value = (seenSignificant && magnitude + exponent > 0) ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (ec != std::errc()) {
        value = 0;
    }
    return negative ? -value : value;
}

// Integral values below 1e15 print without a fraction (negative zero as "-0"); other values use
// the %g-style form with just enough significant digits to round-trip.
void appendNumberDescription(std::string& out, double d) {
    if (std::isnan(d)) {
        out += "nan";
        return;
    }
    if (std::isinf(d)) {
        out += d > 0 ? "inf" : "-inf";
        return;
    }
    char buf[64];
    if (d == std::floor(d) && std::fabs(d) < 1e15) {
        auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, 0);
        out.append(buf, r.ptr);
        return;
    }
    // The shortest round-trip digits decide the precision of the %g form.
    auto shortest = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    int precision = 0;
    // Digits before the exponent: 0.1 is "1e-01", precision 1, giving "0.1"; 123.456 is
    // "1.23456e+02", precision 6, giving "123.456".
    for (const char* p = buf; p < shortest.ptr && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') ++precision;
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, precision);
    out.append(buf, r.ptr);
}

}  // namespace json_text
