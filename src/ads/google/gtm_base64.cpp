/*
 * Encodes and decodes Base64 in the standard and web-safe alphabets through one encoder and one
 * decoder, each parameterised by an Alphabet table. The public methods differ only in their input
 * (Data or raw bytes), their output (Data or string), their alphabet and the padding rule they
 * pass down. Encoding always returns a string. Decoding returns nullopt when a character lies
 * outside the alphabet, when the padding is misplaced, or when the length cannot come from Base64.
 */
#include "src/ads/google/gtm_base64.h"

#include <array>
#include <cstdint>

#include "platform/foundation/exception.h"

namespace {

constexpr char kPad = '=';

// symbols maps a 6-bit value to its character. values maps each byte back to its 6-bit value, or
// to -1 when the byte is not in the alphabet.
struct Alphabet {
    const char* symbols;
    std::array<std::int8_t, 256> values;
};

Alphabet makeAlphabet(const char* symbols) {
    Alphabet a{symbols, {}};
    // Every byte starts invalid, including '='; this is why a third trailing '=' is later rejected
    // as an unknown symbol.
    a.values.fill(-1);
    for (int i = 0; i < 64; ++i) a.values[static_cast<unsigned char>(symbols[i])] = std::int8_t(i);
    return a;
}

const Alphabet& standardAlphabet() {
    static const Alphabet a = makeAlphabet("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    return a;
}

const Alphabet& webSafeAlphabet() {
    static const Alphabet a = makeAlphabet("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_");
    return a;
}

// For example, 5 bytes give 4 characters for the first three bytes plus a remainder of 2: 8
// characters padded, or 4 + 3 = 7 unpadded.
std::size_t encodedLength(std::size_t length, bool padded) {
    std::size_t whole = length / 3 * 4;
    std::size_t rest = length % 3;
    if (rest == 0) return whole;
    return whole + (padded ? 4 : rest + 1);
}

std::string encode(const void* bytes, std::size_t length, const Alphabet& alphabet, bool padded) {
    const auto* in = static_cast<const std::uint8_t*>(bytes);
    const std::size_t expected = encodedLength(length, padded);
    std::string out;
    out.reserve(expected);
    std::size_t i = 0;
    // Each full group of three bytes becomes four symbols, taken 6 bits at a time from the top of
    // the 24-bit group.
    for (; i + 3 <= length; i += 3) {
        std::uint32_t triple = (std::uint32_t(in[i]) << 16) | (std::uint32_t(in[i + 1]) << 8) | in[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6) out += alphabet.symbols[(triple >> shift) & 0x3F];
    }
    // A remainder of 1 byte gives 2 symbols plus "==". A remainder of 2 bytes gives 3 symbols plus
    // "=".
    if (std::size_t rest = length - i; rest > 0) {
        std::uint32_t triple = std::uint32_t(in[i]) << 16;
        if (rest == 2) triple |= std::uint32_t(in[i + 1]) << 8;
        out += alphabet.symbols[(triple >> 18) & 0x3F];
        out += alphabet.symbols[(triple >> 12) & 0x3F];
        if (rest == 2) out += alphabet.symbols[(triple >> 6) & 0x3F];
        if (padded) out.append(rest == 2 ? 1 : 2, kPad);
    }
    // Checks that the length formula and the emitted text agree, so callers can rely on
    // encodedLength.
    if (out.size() != expected) platform::assertFailure("our calc for encoded length was wrong");
    return out;
}

std::optional<platform::Data> decode(const void* bytes, std::size_t length, const Alphabet& alphabet,
                                     bool requirePadding) {
    const auto* in = static_cast<const std::uint8_t*>(bytes);
    std::size_t symbols = length;
    std::size_t padding = 0;
    // At most two '=' are stripped; any further '=' stays in the symbol count and fails the
    // alphabet lookup.
    while (symbols > 0 && in[symbols - 1] == kPad && padding < 2) {
        --symbols;
        ++padding;
    }
    // Padding is accepted only when it completes a group of four characters, for web-safe text as
    // well.
    if (padding > 0 && (symbols + padding) % 4 != 0) return std::nullopt;
    if (requirePadding && length % 4 != 0) return std::nullopt;
    // A single leftover symbol carries only 6 bits, which is less than a byte, so no valid
    // encoding leaves one.
    if (symbols % 4 == 1) return std::nullopt;

    platform::Data out;
    out.reserve(symbols / 4 * 3 + 2);
    std::uint32_t accumulated = 0;
    int bits = 0;
    // Each symbol adds 6 bits, and a byte is emitted whenever 8 or more are held. For example, 3
    // symbols give 18 bits, which is two bytes with 2 bits left, and leftover bits are dropped.
    // Empty input yields empty Data, not nullopt.
    for (std::size_t i = 0; i < symbols; ++i) {
        std::int8_t value = alphabet.values[in[i]];
        if (value < 0) return std::nullopt;
        accumulated = (accumulated << 6) | std::uint32_t(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(std::uint8_t(accumulated >> bits));
            accumulated &= (1u << bits) - 1;
        }
    }
    // symbols * 3 / 4 rounds down, matching the dropped bits: 2 symbols give 1 byte, and 3 give 2.
    if (out.size() != symbols * 3 / 4) platform::assertFailure("our calc for decoded length was wrong");
    return out;
}

platform::Data toData(const std::string& s) { return platform::dataFromString(s); }

}  // namespace

platform::Data GTMBase64::encodeData(const platform::Data& data) { return encodeBytesLength(data.data(), data.size()); }
platform::Data GTMBase64::encodeBytesLength(const void* bytes, std::size_t length) {
    return toData(stringByEncodingBytesLength(bytes, length));
}
std::string GTMBase64::stringByEncodingData(const platform::Data& data) {
    return stringByEncodingBytesLength(data.data(), data.size());
}
std::string GTMBase64::stringByEncodingBytesLength(const void* bytes, std::size_t length) {
    // The standard alphabet is always padded; only the web-safe encoders let the caller choose.
    return encode(bytes, length, standardAlphabet(), true);
}
std::optional<platform::Data> GTMBase64::decodeData(const platform::Data& data) {
    return decodeBytesLength(data.data(), data.size());
}
std::optional<platform::Data> GTMBase64::decodeBytesLength(const void* bytes, std::size_t length) {
    // Standard decoding requires the total length, padding included, to be a multiple of four.
    return decode(bytes, length, standardAlphabet(), true);
}
std::optional<platform::Data> GTMBase64::decodeString(std::string_view text) {
    return decodeBytesLength(text.data(), text.size());
}

platform::Data GTMBase64::webSafeEncodeDataPadded(const platform::Data& data, bool padded) {
    return webSafeEncodeBytesLengthPadded(data.data(), data.size(), padded);
}
platform::Data GTMBase64::webSafeEncodeBytesLengthPadded(const void* bytes, std::size_t length, bool padded) {
    return toData(stringByWebSafeEncodingBytesLengthPadded(bytes, length, padded));
}
std::string GTMBase64::stringByWebSafeEncodingDataPadded(const platform::Data& data, bool padded) {
    return stringByWebSafeEncodingBytesLengthPadded(data.data(), data.size(), padded);
}
std::string GTMBase64::stringByWebSafeEncodingBytesLengthPadded(const void* bytes, std::size_t length, bool padded) {
    return encode(bytes, length, webSafeAlphabet(), padded);
}
std::optional<platform::Data> GTMBase64::webSafeDecodeData(const platform::Data& data) {
    return webSafeDecodeBytesLength(data.data(), data.size());
}
std::optional<platform::Data> GTMBase64::webSafeDecodeBytesLength(const void* bytes, std::size_t length) {
    // Web-safe decoding accepts text with or without padding, but any padding present must still
    // complete a group of four.
    return decode(bytes, length, webSafeAlphabet(), false);
}
std::optional<platform::Data> GTMBase64::webSafeDecodeString(std::string_view text) {
    return webSafeDecodeBytesLength(text.data(), text.size());
}
