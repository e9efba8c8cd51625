// AES through OpenSSL's EVP interface: ECB and CBC (PKCS#7 padding on request) for the
// formats that ask for them, and GCM (authenticated) for what we store ourselves.
// The key length picks AES-128, -192 or -256 (16, 24 or 32 bytes).
//
//   auto sealed = platform::aesGCMSeal(key, nonce, secret);    // ciphertext + 16-byte tag
//   auto opened = platform::aesGCMOpen(key, nonce, *sealed);   // nullopt if anything was altered
//
// Every function answers nullopt for a wrong key, IV or input length, a bad padding, or a
// failed authentication. Thread-safe: no state.
#pragma once

#include <optional>

#include "platform/foundation/data.h"

namespace platform {

enum class AESMode { ECB, CBC };

inline constexpr std::size_t kAESBlockSize = 16;
inline constexpr std::size_t kAESGCMNonceSize = 12;
inline constexpr std::size_t kAESGCMTagSize = 16;

// `iv` is 16 bytes for CBC and ignored for ECB. Without padding the input must be whole blocks.
std::optional<Data> aesEncrypt(const Data& key, const Data& iv, const Data& plaintext, AESMode mode = AESMode::CBC,
                               bool pkcs7Padding = true);
std::optional<Data> aesDecrypt(const Data& key, const Data& iv, const Data& ciphertext, AESMode mode = AESMode::CBC,
                               bool pkcs7Padding = true);

// GCM with a 12-byte nonce (never reuse one under the same key); the 16-byte tag follows
// the ciphertext. `associated` is authenticated but not encrypted.
std::optional<Data> aesGCMSeal(const Data& key, const Data& nonce, const Data& plaintext, const Data& associated = {});
std::optional<Data> aesGCMOpen(const Data& key, const Data& nonce, const Data& sealed, const Data& associated = {});

}  // namespace platform
