// Bytes: the platform's data object. A plain byte vector, with the few helpers the
// code above needs to move between bytes and text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using Data = std::vector<std::uint8_t>;

inline Data dataFromString(std::string_view s) { return Data(s.begin(), s.end()); }
inline std::string stringFromData(const Data& d) { return std::string(d.begin(), d.end()); }

// "<0102 0304>" — the platform's description of data: hex in groups of four bytes.
std::string dataDescription(const Data& d);

}  // namespace platform
