/*
 * Encodes bytes to standard Base64 three at a time, then optionally breaks the text into
 * fixed-length lines. Decoding folds each character's six bits into a group and emits three bytes
 * once four characters are in. Padding finishes a short group, and a stray character, data after
 * padding or an incomplete final group fails the decode.
 */
#include "platform/foundation/base64.h"

namespace platform {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives a character's 6-bit value, or -1 for anything outside the alphabet, "=" included.
int value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string base64Encode(std::string_view bytes, std::size_t lineLength, std::string_view lineBreak) {
    std::string plain;
    plain.reserve((bytes.size() + 2) / 3 * 4);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size(), i = 0;
    for (; i + 3 <= n; i += 3) {
        // Three bytes pack into 24 bits, which split into four 6-bit indices: "foo" is 0x666F6F,
        // giving "Zm9v".
        unsigned v = unsigned(p[i]) << 16 | unsigned(p[i + 1]) << 8 | p[i + 2];
        plain += kAlphabet[v >> 18];
        plain += kAlphabet[(v >> 12) & 63];
        plain += kAlphabet[(v >> 6) & 63];
        plain += kAlphabet[v & 63];
    }
    // One leftover byte fills two characters plus "=="; two leftover bytes fill three plus "=".
    if (n - i == 1) {
        unsigned v = unsigned(p[i]) << 16;
        plain += kAlphabet[v >> 18];
        plain += kAlphabet[(v >> 12) & 63];
        plain += "==";
    } else if (n - i == 2) {
        unsigned v = unsigned(p[i]) << 16 | unsigned(p[i + 1]) << 8;
        plain += kAlphabet[v >> 18];
        plain += kAlphabet[(v >> 12) & 63];
        plain += kAlphabet[(v >> 6) & 63];
        plain += '=';
    }
    // Text that fits in one line is returned unwrapped.
    if (lineLength == 0 || plain.size() <= lineLength) return plain;
    std::string wrapped;
    wrapped.reserve(plain.size() + plain.size() / lineLength * lineBreak.size());
    for (std::size_t start = 0; start < plain.size(); start += lineLength) {
        if (start > 0) wrapped += lineBreak;
        wrapped.append(plain, start, lineLength);
    }
    return wrapped;
}

std::string base64Encode(const Data& bytes, std::size_t lineLength, std::string_view lineBreak) {
    return base64Encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), lineLength,
                        lineBreak);
}

std::optional<Data> base64Decode(std::string_view text) {
    Data out;
    out.reserve(text.size() / 4 * 3);
    unsigned group = 0;
    int count = 0;    // characters in the current group
    int padding = 0;  // "=" seen
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        if (c == '=') {
            // "=" counts only as the third or fourth character of a group.
            if (count < 2) return std::nullopt;
            ++padding;
            ++count;
            if (count == 4) {
                // With one "=", three characters hold 18 bits whose top 16 are two bytes. With
                // two, 12 bits hold one byte in their top 8.
                if (padding == 1) {
                    out.push_back(std::uint8_t(group >> 10));
                    out.push_back(std::uint8_t(group >> 2));
                } else {
                    out.push_back(std::uint8_t(group >> 4));
                }
                count = 0;
            }
            continue;
        }
        int v = value(c);
        // Once any "=" has appeared, every later alphabet character fails.
        if (v < 0 || padding > 0) return std::nullopt;  // no data after padding
        group = group << 6 | unsigned(v);
        if (++count == 4) {
            out.push_back(std::uint8_t(group >> 16));
            out.push_back(std::uint8_t(group >> 8));
            out.push_back(std::uint8_t(group));
            group = 0;
            count = 0;
        }
    }
    // A group left short, such as "Zm9", fails.
    if (count != 0) return std::nullopt;
    return out;
}

}  // namespace platform
