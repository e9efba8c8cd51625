// Whether an encoding keeps ASCII as ASCII: every byte below 0x80 of its text is that ASCII
// character, and no character of it has such a byte in another role. Checks that read
// markup as bytes before a parser does (markup_attribute_scan.h) see what the parser sees
// only in such an encoding; text in any other (UTF-16, UTF-32, UTF-7, the EBCDIC code
// pages, ISO-2022) is converted to UTF-8 first, or refused.
//
//   platform::charsetKeepsASCII("Shift_JIS");   // true
//   platform::charsetKeepsASCII("UTF-16LE");    // false
//
// Thread-safe: pure.
#pragma once

#include <string_view>

namespace platform {

// `name`: an IANA character set name, in any case.
bool charsetKeepsASCII(std::string_view name);

}  // namespace platform
