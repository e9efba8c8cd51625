// seededHash: a keyed hash of byte strings whose key is drawn at random once per process,
// for hash tables whose keys come from outside (a JSON object from a peer is a dictionary).
// Without the key no one can choose strings that share a hash or crowd one part of a
// table, so look-ups stay near constant time whatever the keys; the same string hashes
// alike for the life of the process only (never store a hash or let it order output).
//
//   std::uint64_t h = platform::seededHash("title");
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

std::uint64_t seededHash(std::string_view bytes);

}  // namespace platform
