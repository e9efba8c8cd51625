// Percent encoding of cookie values, for servers that put arbitrary text (blanks,
// accented letters) into a cookie: the value is sent with escapes added and read back
// with them removed. Free functions on platform::HTTPCookie.
//
//   encodedValue(cookie)   // "caf\u00e9 au lait" -> "caf%C3%A9%20au%20lait"
//   decodedValue(cookie)   // "a%20b+c" -> "a b c"; "1%2B1" -> "1+1"
//
// Thread-safe: pure functions.
#pragma once

#include <optional>
#include <string>

#include "platform/net/http_cookie.h"

// The value with percent escapes added for its UTF-8 bytes.
std::string encodedValue(const platform::HTTPCookie& cookie);
// The value with every "+" read as a blank and percent escapes removed as UTF-8; nullopt
// when an escape is malformed or the bytes are not UTF-8.
std::optional<std::string> decodedValue(const platform::HTTPCookie& cookie);
