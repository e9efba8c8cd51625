/*
 * Builds and opens the encrypted identifier record laid out in gad_crypto.h. Encryption draws a
 * salt, fills the record word by word, seals bytes 0–43 with the checksum in bytes 44–47, and
 * derives both the AES key and vector from that salt and the two setting pieces. Decryption
 * repeats the derivation from the "ivs" value the message carries, so only the salt travels beside
 * the cipher text. A record whose checksum disagrees is zeroed, which sets its timestamp to 0 and
 * makes the result null.
 */
#include "src/ads/google/gad_crypto.h"

#include <zlib.h>

#include <cstring>
#include <ctime>
#include <string>

#include "platform/foundation/aes.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/hex.h"
#include "platform/foundation/random.h"
#include "platform/foundation/settings.h"
#include "src/ads/google/gad_settings.h"
#include "src/ads/google/gad_utilities.h"

namespace {

constexpr std::uint32_t kRecordVersion = 1;
// Offsets: version 0–3, time 4–7, identifier 8–39 (at most 32 bytes, zeros after it), unused
// 40–43, checksum 44–47; 48 bytes is three 16-byte AES blocks.
constexpr std::size_t kRecordSize = 48;
constexpr std::size_t kChecksummedSize = 44;
constexpr std::size_t kPieceSize = 16;

void putUInt32(std::uint8_t* at, std::uint32_t v) {
    // Least significant byte first: 1 is written as 01 00 00 00, so the record reads the same on
    // any host byte order.
    for (int i = 0; i < 4; ++i) at[i] = std::uint8_t(v >> (8 * i));
}

std::uint32_t getUInt32(const std::uint8_t* at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t(at[i]) << (8 * i);
    return v;
}

// Byte i of the piece combined with byte (i mod 4) of the salt, least significant first.
// A piece shorter than 16 bytes is padded with zeros.
platform::Data derive(const platform::Setting& pieceSetting, std::uint32_t salt) {
    std::string piece = platform::Settings::value(pieceSetting);
    platform::Data out(kPieceSize, 0);
    for (std::size_t i = 0; i < kPieceSize; ++i) {
        std::uint8_t p = i < piece.size() ? std::uint8_t(piece[i]) : 0;
        // With a salt of 0x11223344, bytes 0, 4, 8 and 12 are combined with 0x44, bytes 1, 5, 9
        // and 13 with 0x33, and so on.
        out[i] = p ^ std::uint8_t(salt >> (8 * (i % 4)));
    }
    return out;
}

// Two characters a byte; only the first of a pair is upper-cased before it is read, and a
// character that is not a hex digit counts as 0 (the reading the ad server's peers share).
platform::Data readHex(std::string_view text) {
    auto digit = [](char c) -> std::uint8_t {
        if (c >= '0' && c <= '9') return std::uint8_t(c - '0');
        if (c >= 'A' && c <= 'F') return std::uint8_t(c - 'A' + 10);
        return 0;
    };
    platform::Data out;
    out.reserve(text.size() / 2);
    // An odd final character has no partner and is dropped: "ABC" gives the single byte 0xAB.
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        char high = text[i] >= 'a' && text[i] <= 'z' ? char(text[i] - 'a' + 'A') : text[i];
        out.push_back(std::uint8_t(digit(high) << 4 | digit(text[i + 1])));
    }
    return out;
}

}  // namespace

std::uint32_t GADCrypto::checksum(const std::uint8_t* bytes, std::size_t length) {
    // zlib answers 1 for a null buffer whatever the start value; an empty input is 0 here.
    if (length == 0) return 0;
    // The single byte 1 gives both sums 1, so the result is 0x00010001.
    return std::uint32_t(adler32_z(0, bytes, length));
}

platform::Value GADCrypto::encryptMobileIdentifier() {
    // The salt is never 0: the loop draws again until the value is nonzero.
    std::uint32_t salt = 0;
    while (salt == 0) salt = platform::randomUInt32();

    const std::string identifier = GADUtilities::deviceIdentifier();
    // The clock's seconds are cut to 32 bits; decryption reads them back signed, and a time of 0
    // marks the record as unusable.
    const auto timestamp = std::int32_t(platform::Clock::now());
    std::uint8_t record[kRecordSize] = {};
    putUInt32(record, kRecordVersion);
    putUInt32(record + 4, std::uint32_t(timestamp));
    // Identifiers longer than 32 bytes are cut; shorter ones leave the rest of bytes 8–39 zero.
    std::memcpy(record + 8, identifier.data(), std::min<std::size_t>(identifier.size(), 32));
    putUInt32(record + kChecksummedSize, checksum(record, kChecksummedSize));

    auto cipher = platform::aesEncrypt(derive(kGoogleCryptoKeyPieceSetting, salt),
                                       derive(kGoogleCryptoIVPieceSetting, salt),
                                       platform::Data(record, record + kRecordSize));
    // Callers see a failed encryption as null.
    if (!cipher) return {};
    return platform::Value::dictionary({{kGADCryptoVersion, int(kRecordVersion)},
                                        {kGADCryptoIdentifier, identifier},
                                        {kGADCryptoTimestamp, timestamp},
                                        {kGADCryptoInitialVectorSeed, static_cast<long long>(salt)},
                                        {kGADCryptoEncodedData, platform::hexString(*cipher, platform::HexCase::Upper)}});
}

platform::Value GADCrypto::decryptMobileIdentifier(const platform::Value& encrypted) {
    const platform::Value& version = encrypted[kGADCryptoVersion];
    const platform::Value& seed = encrypted[kGADCryptoInitialVectorSeed];
    const platform::Value& text = encrypted[kGADCryptoEncodedData];
    if (version.isNull() || seed.isNull() || text.isNull()) return {};

    // The seed was stored as a long long of the unsigned salt, so this cast restores the same 32
    // bits.
    const auto salt = std::uint32_t(seed.longLongValue());
    auto plain = platform::aesDecrypt(derive(kGoogleCryptoKeyPieceSetting, salt),
                                      derive(kGoogleCryptoIVPieceSetting, salt), readHex(text.stringValue()));
    // A failed decryption, or any output that is not exactly 48 bytes, gives null.
    if (!plain || plain->size() != kRecordSize) return {};
    if (getUInt32(plain->data() + kChecksummedSize) != checksum(plain->data(), kChecksummedSize))
        std::memset(plain->data(), 0, kRecordSize);
    const auto timestamp = std::int32_t(getUInt32(plain->data() + 4));
    if (timestamp == 0) return {};
    return platform::Value::dictionary(
        {{kGADCryptoVersion, static_cast<long long>(getUInt32(plain->data()))},
         {kGADCryptoIdentifier, std::string(reinterpret_cast<const char*>(plain->data() + 8), 32)},
         {kGADCryptoTimestamp, timestamp}});
}
