/*
 * Folds each key byte into the hash: XOR the byte, then multiply modulo 2^32.
 */
#include "src/analytics/flurry_key_hash.h"

std::int32_t flurryKeyHash(std::string_view applicationKey) {
    std::uint32_t hash = 2166136261u;
    for (unsigned char byte : applicationKey) {
        hash ^= byte;
        hash *= 16777619u;
    }
    return static_cast<std::int32_t>(hash);
}
