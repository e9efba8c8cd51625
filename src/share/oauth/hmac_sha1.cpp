/*
 * Wraps the platform's HMAC-SHA1: key and text go in as byte views, and the sum is copied into the
 * caller's 20-byte buffer.
 */
#include "src/share/oauth/hmac_sha1.h"

#include <algorithm>
#include <string_view>

#include "platform/foundation/digest.h"

void hmac_sha1(const std::uint8_t* text, std::size_t textLength, const std::uint8_t* key, std::size_t keyLength,
               std::uint8_t digest[20]) {
    platform::Data sum = platform::hmacSHA1(std::string_view(reinterpret_cast<const char*>(key), keyLength),
                                            std::string_view(reinterpret_cast<const char*>(text), textLength));
    std::copy(sum.begin(), sum.end(), digest);
}
