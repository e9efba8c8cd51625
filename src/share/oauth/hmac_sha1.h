// hmac_sha1: HMAC over SHA-1 (RFC 2104, 64-byte block; a key longer than a block is first
// replaced by its SHA-1 digest), writing the 20-byte digest to `digest`.
//
// Thread-safe: no state.
#pragma once

#include <cstddef>
#include <cstdint>

void hmac_sha1(const std::uint8_t* text, std::size_t textLength, const std::uint8_t* key, std::size_t keyLength,
               std::uint8_t digest[20]);
