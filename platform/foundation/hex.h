// Hexadecimal text of bytes: two digits a byte, lower or upper case, and back.
// Thread-safe: no state.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/data.h"

namespace platform {

enum class HexCase { Lower, Upper };

std::string hexString(const Data& bytes, HexCase letterCase = HexCase::Lower);
std::string hexString(std::string_view bytes, HexCase letterCase = HexCase::Lower);

// Either case; nullopt for an odd number of digits or any other character.
std::optional<Data> dataFromHexString(std::string_view hex);

}  // namespace platform
