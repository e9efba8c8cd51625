// The number N in the names of the analytics library's device files
// (".flurryCurrent<N>.archive" and its siblings), made from the application key. Files of
// earlier runs and earlier builds are found through it, so it must never change: it is the
// 32-bit FNV-1a hash (offset basis 2166136261, prime 16777619) of the key's UTF-8 bytes,
// read as a signed 32-bit number and printed with "%d".
//
//   flurryKeyHash("Q8ZT3MRKX2PLN5VWYD4C")   // the same number in every run and build
//
// Thread-safe: a pure function.
#pragma once

#include <cstdint>
#include <string_view>

std::int32_t flurryKeyHash(std::string_view applicationKey);
