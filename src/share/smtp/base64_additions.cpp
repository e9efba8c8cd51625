/*
 * Encodes through the platform's encoder, adding the final line break it leaves out, and decodes
 * with its own table-driven loop. The buffer functions check the room against the Estimate
 * functions first. The string helpers size their buffers by those same estimates, so the room
 * check always passes, and then shrink them to the length written. The web-safe pair only swaps
 * characters around the standard forms.
 */
#include "src/share/smtp/base64_additions.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/foundation/base64.h"

namespace {

constexpr std::size_t kLineLength = 72;

// The value of each alphabet character; -1 for "=" (the end), -2 for everything skipped.
constexpr std::array<signed char, 256> decodingTable() {
    // Every entry starts as skip; only the 64 alphabet bytes and "=" are overwritten.
    std::array<signed char, 256> table{};
    for (auto& v : table) v = -2;
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    table['='] = -1;
    return table;
}
constexpr auto kDecoding = decodingTable();

std::string encoded(const void* bytes, std::size_t length, bool wrapped) {
    std::string text(EstimateBas64EncodedDataSize(length, wrapped), '\0');
    std::size_t size = text.size();
    Base64EncodeData(bytes, length, text.data(), &size, wrapped);
    text.resize(size);
    return text;
}

}  // namespace

std::size_t EstimateBas64EncodedDataSize(std::size_t inDataSize, bool wrapped) {
    std::size_t characters = (inDataSize + 2) / 3 * 4;
    if (!wrapped) return characters;
    // Example: 60 input bytes give 80 characters, which is one full line plus 8, so 74 + 8 = 82.
    return characters / kLineLength * (kLineLength + 2) + characters % kLineLength;
}

// Counts every input character, skipped ones included, so it can only overstate. For example, 5
// characters reserve 6 bytes.
std::size_t EstimateBas64DecodedDataSize(std::size_t inDataSize) { return (inDataSize + 3) / 4 * 3; }

bool Base64EncodeData(const void* inInputData, std::size_t inInputDataSize, char* output, std::size_t* ioOutputDataSize,
                      bool wrapped) {
    std::size_t needed = EstimateBas64EncodedDataSize(inInputDataSize, wrapped);
    if (*ioOutputDataSize < needed) return false;
    std::string text = platform::base64Encode(
        std::string_view(static_cast<const char*>(inInputData), inInputDataSize), wrapped ? kLineLength : 0, "\r\n");
    // The platform's wrapping puts no break after the last line; a full last line gets one here.
    if (wrapped && !text.empty() && (inInputDataSize + 2) / 3 * 4 % kLineLength == 0) text += "\r\n";
    std::memcpy(output, text.data(), text.size());
    *ioOutputDataSize = text.size();
    return true;
}

bool Base64DecodeData(const void* inInputData, std::size_t inInputDataSize, void* output, std::size_t* ioOutputDataSize) {
    if (*ioOutputDataSize < EstimateBas64DecodedDataSize(inInputDataSize)) return false;
    const auto* in = static_cast<const unsigned char*>(inInputData);
    auto* out = static_cast<unsigned char*>(output);
    std::size_t written = 0;
    unsigned group = 0;
    int count = 0;
    for (std::size_t i = 0; i < inInputDataSize; ++i) {
        int value = kDecoding[in[i]];
        // Everything after the first "=" is ignored, even alphabet characters.
        if (value == -1) break;
        if (value == -2) continue;
        // Each value adds 6 bits; four make 24, which are written out as three bytes, high to low.
        group = group << 6 | unsigned(value);
        if (++count == 4) {
            out[written++] = static_cast<unsigned char>(group >> 16);
            out[written++] = static_cast<unsigned char>(group >> 8);
            out[written++] = static_cast<unsigned char>(group);
            group = 0;
            count = 0;
        }
    }
    // A group cut short: two values complete one byte, three complete two.
    if (count >= 2) {
        // Example: two values hold 12 bits, and shifting by 12 moves them to the top of a 24-bit
        // group. The high byte then holds the 8 complete bits, and the 4 left over are dropped. A
        // lone value completes no byte.
        group <<= 6 * (4 - count);
        out[written++] = static_cast<unsigned char>(group >> 16);
        if (count == 3) out[written++] = static_cast<unsigned char>(group >> 8);
    }
    *ioOutputDataSize = written;
    return true;
}

std::string encodeBase64ForData(const platform::Data& data) { return encoded(data.data(), data.size(), false); }
std::string encodeBase64ForData(std::string_view bytes) { return encoded(bytes.data(), bytes.size(), false); }
std::string encodeWrappedBase64ForData(const platform::Data& data) { return encoded(data.data(), data.size(), true); }

std::string encodeWebSafeBase64ForData(const platform::Data& data) {
    std::string text = encodeBase64ForData(data);
    // Padding "=" is left as it is, so the web-safe form keeps it.
    std::replace(text.begin(), text.end(), '+', '-');
    std::replace(text.begin(), text.end(), '/', '_');
    return text;
}

platform::Data decodeBase64ForString(std::string_view text) {
    // Sized by the estimate, so the decode never fails for lack of room; the resize trims the
    // buffer to the bytes actually decoded.
    platform::Data bytes(EstimateBas64DecodedDataSize(text.size()));
    std::size_t size = bytes.size();
    Base64DecodeData(text.data(), text.size(), bytes.data(), &size);
    bytes.resize(size);
    return bytes;
}

platform::Data decodeWebSafeBase64ForString(std::string_view text) {
    std::string standard(text);
    std::replace(standard.begin(), standard.end(), '-', '+');
    std::replace(standard.begin(), standard.end(), '_', '/');
    return decodeBase64ForString(standard);
}
