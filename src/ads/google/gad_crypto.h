// GADCrypto: the encrypted device identifier that the ad preferences page receives, and
// its reverse. The 48-byte record (version 1, the time, the device identifier in
// upper-case hex, a zero word and an Adler-32 checksum started from 0) is encrypted with
// AES-128-CBC under a key and vector derived per message from a random salt and the two
// built-in pieces of gad_settings.h.
//
//   platform::Value sealed = GADCrypto::encryptMobileIdentifier();   // {"v","id","t","ivs","d"}
//   platform::Value opened = GADCrypto::decryptMobileIdentifier(sealed);
//
// Thread-safe: no state.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/foundation/data.h"
#include "platform/foundation/value.h"

inline constexpr const char* kGADCryptoVersion = "v";
inline constexpr const char* kGADCryptoIdentifier = "id";
inline constexpr const char* kGADCryptoTimestamp = "t";
inline constexpr const char* kGADCryptoInitialVectorSeed = "ivs";
inline constexpr const char* kGADCryptoEncodedData = "d";

class GADCrypto {
public:
    // Null when encryption fails.
    static platform::Value encryptMobileIdentifier();
    // {"v", "id", "t"} of the record; null when "v", "ivs" or "d" is missing, the text does
    // not decrypt to 48 bytes, or the record (all zeros when its checksum is wrong) has
    // timestamp 0.
    static platform::Value decryptMobileIdentifier(const platform::Value& encrypted);

    // Adler-32 with both running sums starting at 0 (an empty input gives 0).
    static std::uint32_t checksum(const std::uint8_t* bytes, std::size_t length);
};
