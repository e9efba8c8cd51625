// Internal to the foundation library: the object types of a binary property list, which its
// reader, its writer and the checks made before the system's library reads one share. An
// object's first byte, its marker, holds the type in the high nibble and a length, a size or
// a value in the low nibble. Not for other layers.
//
//   if (marker >> 4 == object_type::kDict) ...
#pragma once

#include <cstdint>

namespace platform::plist_bridge::object_type {

inline constexpr std::uint8_t kBool = 0x0;
inline constexpr std::uint8_t kInt = 0x1;
inline constexpr std::uint8_t kReal = 0x2;
inline constexpr std::uint8_t kDate = 0x3;   // a real: seconds since 2001-01-01
inline constexpr std::uint8_t kData = 0x4;
inline constexpr std::uint8_t kAscii = 0x5;  // a string of ASCII characters
inline constexpr std::uint8_t kUtf16 = 0x6;  // a string of big-endian UTF-16 units
inline constexpr std::uint8_t kUtf8 = 0x7;   // a string of UTF-8 bytes
inline constexpr std::uint8_t kUid = 0x8;    // an archived object's number
inline constexpr std::uint8_t kArray = 0xA;
inline constexpr std::uint8_t kOrderedSet = 0xB;
inline constexpr std::uint8_t kSet = 0xC;
inline constexpr std::uint8_t kDict = 0xD;  // references to the keys, then to the values

}  // namespace platform::plist_bridge::object_type
