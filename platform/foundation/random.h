// Random bytes and identifiers from OpenSSL's generator (seeded by the kernel): salts,
// nonces, keys, UUIDs. Never from the clock.
//
// Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/foundation/data.h"

namespace platform {

// Throws platform::Exception only if the generator itself fails (it does not in practice).
Data randomBytes(std::size_t count);
std::uint32_t randomUInt32();
// A new version-4 UUID in its string form, upper case: "1B4E28BA-2FA1-41D2-883F-0016D3CCA427".
std::string uuidString();

}  // namespace platform
