/*
 * Computes MD5 and SHA-1 digests through libmd contexts hidden behind a State pointer, plus
 * one-shot helpers and HMAC-SHA1. Each digest object runs Init once at construction; update feeds
 * bytes in, and final writes the digest and runs Init again, so the same object can start a fresh
 * digest. hmacSHA1 relies on that reset to run its inner and then its outer hash on one
 * SHA1Digest.
 */
#include "platform/foundation/digest.h"

// libmd's headers; OpenSSL's digest headers declare the same names, so they stay out of here.
#include <md5.h>
#include <sha1.h>

namespace platform {

namespace {

// A view over the same bytes, with no copy, so the Data overloads share the string_view path.
std::string_view bytesView(const Data& d) { return {reinterpret_cast<const char*>(d.data()), d.size()}; }

}  // namespace

struct MD5Digest::State {
    MD5_CTX ctx;
};

MD5Digest::MD5Digest() : state_(std::make_unique<State>()) { MD5Init(&state_->ctx); }
MD5Digest::~MD5Digest() = default;

void MD5Digest::update(const void* bytes, std::size_t length) {
    MD5Update(&state_->ctx, static_cast<const std::uint8_t*>(bytes), length);
}

Data MD5Digest::final() {
    // Sized to the digest length first, because MD5Final writes straight into the buffer.
    Data out(kMD5DigestLength);
    MD5Final(out.data(), &state_->ctx);
    MD5Init(&state_->ctx);
    return out;
}

struct SHA1Digest::State {
    SHA1_CTX ctx;
};

SHA1Digest::SHA1Digest() : state_(std::make_unique<State>()) { SHA1Init(&state_->ctx); }
SHA1Digest::~SHA1Digest() = default;

void SHA1Digest::update(const void* bytes, std::size_t length) {
    SHA1Update(&state_->ctx, static_cast<const std::uint8_t*>(bytes), length);
}

Data SHA1Digest::final() {
    Data out(kSHA1DigestLength);
    SHA1Final(out.data(), &state_->ctx);
    SHA1Init(&state_->ctx);
    return out;
}

Data md5(std::string_view bytes) {
    MD5Digest d;
    d.update(bytes);
    return d.final();
}

Data md5(const Data& bytes) { return md5(bytesView(bytes)); }

Data sha1(std::string_view bytes) {
    SHA1Digest d;
    d.update(bytes);
    return d.final();
}

Data sha1(const Data& bytes) { return sha1(bytesView(bytes)); }

Data hmacSHA1(std::string_view key, std::string_view message) {
    constexpr std::size_t kBlock = 64;
    Data k(kBlock, 0);
    // A key longer than the 64-byte block is replaced by its 20-byte SHA-1; either way the key
    // sits at the front of a zero-filled block.
    if (key.size() > kBlock) {
        Data hashed = sha1(key);
        std::copy(hashed.begin(), hashed.end(), k.begin());
    } else {
        std::copy(key.begin(), key.end(), k.begin());
    }
    Data inner(kBlock), outer(kBlock);
    // The padded key XORed with the inner and outer pad bytes of HMAC.
    for (std::size_t i = 0; i < kBlock; ++i) {
        inner[i] = k[i] ^ 0x36;
        outer[i] = k[i] ^ 0x5c;
    }
    SHA1Digest d;
    d.update(inner);
    d.update(message);
    Data innerSum = d.final();
    // final() has already re-initialised d, so the outer hash starts from a clean state.
    d.update(outer);
    d.update(innerSum);
    return d.final();
}

Data hmacSHA1(const Data& key, const Data& message) { return hmacSHA1(bytesView(key), bytesView(message)); }

}  // namespace platform
