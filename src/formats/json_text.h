// Byte-level text helpers of the JSON reader and writer: UTF-8 checking and encoding,
// UTF-16/32 detection, and numbers read and written the same way whatever the process's
// C locale is (a locale with a decimal comma must not change what goes over the wire).
//
// Internal to src/formats; stateless and thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/foundation/data.h"
#include "platform/foundation/strings.h"

namespace json_text {

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool isValidUTF8(const std::uint8_t* bytes, std::size_t length);
inline bool isValidUTF8(std::string_view s) {
    return isValidUTF8(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

// The length of the well-formed character that begins with the byte at p (which must be
// 0x80 or above) and ends before `end`; 0 when it is not well-formed.
std::size_t multibyteSequenceLength(const std::uint8_t* p, const std::uint8_t* end);

// Appends one code point as UTF-8.
using platform::appendUTF8;

// Text whose first four bytes show the zero pattern of UTF-16 or UTF-32 (either byte
// order) comes back re-encoded as UTF-8; anything else comes back as nothing, meaning
// "already UTF-8". Units that do not decode become U+FFFD.
std::optional<platform::Data> utf8FromWideUnicode(std::span<const std::uint8_t> data);

// The quick reading of the common number: an optional minus sign and at most 15 digits
// with an optional fraction and no exponent. Returns the position after it, or null when
// the text there is some other number (leadingDouble reads those).
const char* readShortDecimal(const char* begin, const char* end, double* value);

// The leading decimal number of the text, as the platform's string-to-double reading
// takes it: optional sign, digits with an optional fraction, an optional exponent;
// 0 when there are no digits; infinity on overflow, zero on underflow.
double leadingDouble(std::string_view text);

// The platform's description of a number: whole numbers below 1e15 in plain digits,
// everything else in the shortest %g form that reads back as the same double;
// "nan", "inf" and "-inf" for the non-finite values.
void appendNumberDescription(std::string& out, double value);

}  // namespace json_text
