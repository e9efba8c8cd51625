/*
 * Decodes through a table built at compile time that maps each alphabet character to its 6-bit
 * value and marks blanks and "=" as skipped and every other byte as invalid; encoding is left to
 * the platform encoder.
 */
#include "src/ads/medialets/ads/medialets_base64.h"

#include <array>

#include "platform/foundation/base64.h"

namespace medialets {

namespace {

constexpr signed char kSkip = -2;
constexpr signed char kInvalid = -1;

constexpr std::array<signed char, 256> decodingTable() {
    std::array<signed char, 256> table{};
    for (auto& entry : table) entry = kInvalid;
    constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    for (unsigned char c : {' ', '\t', '\n', '\r', '\f', '\v', '='}) table[c] = kSkip;
    return table;
}

constexpr std::array<signed char, 256> kDecoding = decodingTable();

}  // namespace

std::optional<platform::Data> dataWithBase64EncodedString(std::string_view text) {
    platform::Data out;
    // Room for every full group of four plus a partial one.
    out.reserve(text.size() / 4 * 3 + 3);
    unsigned group[4];
    int count = 0;
    for (unsigned char c : text) {
        if (c >= 0x80) return std::nullopt;
        signed char value = kDecoding[c];
        if (value == kSkip) continue;
        if (value == kInvalid) return std::nullopt;
        group[count++] = unsigned(value);
        // Every four values make three bytes; skipped characters never count toward a group.
        if (count == 4) {
            out.push_back(std::uint8_t(group[0] << 2 | group[1] >> 4));
            out.push_back(std::uint8_t(group[1] << 4 | group[2] >> 2));
            out.push_back(std::uint8_t(group[2] << 6 | group[3]));
            count = 0;
        }
    }
    // A lone leftover value carries only six bits, too few for a byte, so the text is refused; two
    // leftovers give one byte and three give two, as "TWE" gives "Ma".
    if (count == 1) return std::nullopt;
    if (count >= 2) out.push_back(std::uint8_t(group[0] << 2 | group[1] >> 4));
    if (count == 3) out.push_back(std::uint8_t(group[1] << 4 | group[2] >> 2));
    return out;
}

std::string base64Encoding(const platform::Data& data) { return platform::base64Encode(data); }

}  // namespace medialets
