#include "platform/foundation/random.h"

#include <openssl/rand.h>

#include "platform/foundation/exception.h"
#include "platform/foundation/hex.h"

namespace platform {

// Draws bytes from OpenSSL's RAND_bytes and builds a big-endian 32-bit value and version-4 UUID
// text from them.
Data randomBytes(std::size_t count) {
    Data out(count);
    // A zero count skips the generator and returns empty data.
    if (count > 0 && RAND_bytes(out.data(), int(count)) != 1)
        throw Exception(kInternalInconsistencyException, "the random generator failed");
    return out;
}

std::uint32_t randomUInt32() {
    Data b = randomBytes(4);
    // Byte 0 is most significant: bytes 01 02 03 04 give 0x01020304.
    return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
}

std::string uuidString() {
    Data b = randomBytes(16);
    b[6] = std::uint8_t((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = std::uint8_t((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    std::string hex = hexString(b, HexCase::Upper);
    // Groups the 32 hex digits 8-4-4-4-12.
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
           hex.substr(20);
}

}  // namespace platform
