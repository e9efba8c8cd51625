#include "platform/foundation/seeded_hash.h"

#include <sys/random.h>

#include <bit>
#include <cstring>
#include <random>

namespace platform {

namespace {

struct Key {
    std::uint64_t k0 = 0;
    std::uint64_t k1 = 0;
};

// Drawn from the kernel's random source; std::random_device is the fallback on a system
// whose getrandom fails (it reads the same source by other means).
Key drawKey() {
    Key key;
    if (getrandom(&key, sizeof key, 0) != ssize_t(sizeof key)) {
        std::random_device device;
        key.k0 = (std::uint64_t(device()) << 32) ^ device();
        key.k1 = (std::uint64_t(device()) << 32) ^ device();
    }
    return key;
}

const Key& processKey() {
    static const Key key = drawKey();
    return key;
}

std::uint64_t littleEndianWord(const unsigned char* p, std::size_t n) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < n; ++i) word |= std::uint64_t(p[i]) << (8 * i);
    return word;
}

// SipHash with one compression round per word and three finalisation rounds: a keyed
// pseudo-random function built for hash tables, fast on the short strings keys are.
struct SipState {
    std::uint64_t v0, v1, v2, v3;

    void round() {
        v0 += v1, v1 = std::rotl(v1, 13), v1 ^= v0, v0 = std::rotl(v0, 32);
        v2 += v3, v3 = std::rotl(v3, 16), v3 ^= v2;
        v0 += v3, v3 = std::rotl(v3, 21), v3 ^= v0;
        v2 += v1, v1 = std::rotl(v1, 17), v1 ^= v2, v2 = std::rotl(v2, 32);
    }
    void absorb(std::uint64_t m) {
        v3 ^= m;
        round();
        v0 ^= m;
    }
};

}  // namespace

std::uint64_t seededHash(std::string_view bytes) {
    const Key& key = processKey();
    SipState s{key.k0 ^ 0x736f6d6570736575ULL, key.k1 ^ 0x646f72616e646f6dULL, key.k0 ^ 0x6c7967656e657261ULL,
               key.k1 ^ 0x7465646279746573ULL};
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t whole = bytes.size() / 8 * 8;
    for (std::size_t i = 0; i < whole; i += 8) {
        std::uint64_t m;
        std::memcpy(&m, p + i, 8);
        if constexpr (std::endian::native == std::endian::big) m = littleEndianWord(p + i, 8);
        s.absorb(m);
    }
    s.absorb((std::uint64_t(bytes.size()) << 56) | littleEndianWord(p + whole, bytes.size() - whole));
    s.v2 ^= 0xff;
    s.round();
    s.round();
    s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace platform
