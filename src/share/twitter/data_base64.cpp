/*
 * Wraps the platform Base64 encoder to add optional line breaks, and makes decoding lenient. The
 * decoder drops characters outside the alphabet, stops at the first "=" and rebuilds the padding
 * before the platform decoder runs.
 */
#include "src/share/twitter/data_base64.h"

#include "platform/foundation/base64.h"

std::string base64EncodingWithLineLength(const platform::Data& bytes, std::size_t lineLength) {
    std::string plain = platform::base64Encode(bytes);
    if (lineLength == 0) return plain;
    std::string out;
    out.reserve(plain.size() + plain.size() / lineLength + 1);
    std::size_t line = 0;
    // Steps by whole four-character groups, so a line can pass lineLength: with 6, each line holds
    // 8 characters.
    for (std::size_t i = 0; i < plain.size(); i += 4) {
        out.append(plain, i, 4);
        line += 4;
        if (line >= lineLength) {
            out += '\n';
            line = 0;
        }
    }
    return out;
}

platform::Data dataWithBase64EncodedString(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    for (char c : text) {
        if (c == '=') break;
        bool inAlphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                          c == '/';
        if (inAlphabet) clean += c;
    }
    // A last group of one character holds no whole byte.
    if (clean.size() % 4 == 1) clean.pop_back();
    while (clean.size() % 4 != 0) clean += '=';
    // Input the platform decoder rejects yields empty data.
    return platform::base64Decode(clean).value_or(platform::Data{});
}
