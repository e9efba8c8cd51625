// Message digests: MD5 and SHA-1 (through libmd), and HMAC-SHA1 (RFC 2104) on top of SHA-1.
// Used for cache file names, device hashes, request signatures. Digests are raw bytes;
// hex.h and base64.h give their text forms.
//
//   std::string name = platform::hexString(platform::md5(url));          // 32 lower-case hex digits
//   platform::SHA1Digest d; d.update(part1); d.update(part2); platform::Data sum = d.final();
//
// Thread-safe: the functions keep no state; a digest object is used by one thread at a time.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "platform/foundation/data.h"

namespace platform {

inline constexpr std::size_t kMD5DigestLength = 16;
inline constexpr std::size_t kSHA1DigestLength = 20;

Data md5(std::string_view bytes);
Data md5(const Data& bytes);
Data sha1(std::string_view bytes);
Data sha1(const Data& bytes);
Data hmacSHA1(std::string_view key, std::string_view message);
Data hmacSHA1(const Data& key, const Data& message);

// Incremental digests (Init, Update, Final). final() ends the digest; a further update()
// starts a new one.
class MD5Digest {
public:
    MD5Digest();
    ~MD5Digest();
    void update(const void* bytes, std::size_t length);
    void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
    void update(const Data& bytes) { update(bytes.data(), bytes.size()); }
    Data final();

private:
    struct State;
    std::unique_ptr<State> state_;
};

class SHA1Digest {
public:
    SHA1Digest();
    ~SHA1Digest();
    void update(const void* bytes, std::size_t length);
    void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
    void update(const Data& bytes) { update(bytes.data(), bytes.size()); }
    Data final();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform
