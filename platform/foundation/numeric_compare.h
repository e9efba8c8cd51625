// compareNumerically: orders texts the way the platform's numeric string search does, so
// that runs of digits compare by their value: "2.2.1" < "3.0" < "3.1.3" and "3.10" > "3.9".
// Everything that is not a digit compares character by character (bytes of UTF-8); a text
// that is a prefix of the other orders first. Leading zeros do not count ("3.01" == "3.1").
//
//   if (platform::compareNumerically("3.0", device->systemVersion()) > 0) ...  // before 3.0
//
// Thread-safe (pure).
#pragma once

#include <string_view>

namespace platform {

// Negative, zero or positive as `a` orders before, with or after `b`.
int compareNumerically(std::string_view a, std::string_view b);

}  // namespace platform
