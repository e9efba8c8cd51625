/*
 * Converts bytes to text of two hex digits each and back. Encoding looks up each byte's high and
 * low four bits in a 16-digit table. Decoding reads the text in pairs through digitValue and
 * rejects the whole input on an odd length or any non-digit.
 */
#include "platform/foundation/hex.h"

namespace platform {

namespace {

// Gives 0 to 15 for a digit of either case and -1 for anything else, which dataFromHexString
// treats as failure for the whole string.
int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string hexString(std::string_view bytes, HexCase letterCase) {
    const char* digits = letterCase == HexCase::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // Each byte is read as unsigned, so it is 0 to 255. For example, 0xAB gives digits[10] and
    // then digits[11], which is "ab" in lower case.
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string hexString(const Data& bytes, HexCase letterCase) {
    return hexString(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), letterCase);
}

std::optional<Data> dataFromHexString(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    Data out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int hi = digitValue(hex[i]), lo = digitValue(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(std::uint8_t(hi << 4 | lo));
    }
    return out;
}

}  // namespace platform
