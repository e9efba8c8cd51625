// Base64 as the Twitter engine writes and reads it: the standard alphabet with "="
// padding, optionally broken into lines ("\n" after every group of four characters that
// brings the line to the given length or beyond, the last one included), and a lenient
// reader that skips characters outside the alphabet and stops at the first "=".
//
//   base64EncodingWithLineLength(bytes, 0);           // one line
//   dataWithBase64EncodedString("Zm9v\nYmFy");        // "foobar"
//
// Thread-safe: no state.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/foundation/data.h"

std::string base64EncodingWithLineLength(const platform::Data& bytes, std::size_t lineLength);
platform::Data dataWithBase64EncodedString(std::string_view text);
