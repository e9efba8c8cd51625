// AdBlockReader: the one bounded reader of the ad block (big-endian integers, strings
// with a 16-bit byte count, colours) and the walk over its chunks. Ad blocks come from
// the network, so nothing read from one is trusted:
//   - a chunk's size is unsigned 32-bit and offsets are 64-bit, so every chunk moves the
//     walk forward; a chunk whose header or body overruns the block ends the walk;
//   - a read past the end of its chunk returns 0 (or no string) and marks the reader
//     overrun; the chunk's code stops at the entry where that happens and drops it;
//   - a string whose bytes are not valid UTF-8 is no string; its text ends at its first
//     zero byte.
//
//   forEachAdBlockChunk(block, [&](std::uint16_t tag, AdBlockReader& body) {
//       std::uint16_t count = body.u16();
//       for (unsigned i = 0; i < count && body.ok(); ++i) { ... }
//   });
//
// Any thread; a reader belongs to one caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/data.h"
#include "platform/ui/color.h"

class AdBlockReader {
public:
    AdBlockReader(const std::uint8_t* bytes, std::size_t length) : bytes_(bytes), length_(length) {}

    // No read has run past the end.
    bool ok() const { return ok_; }
    std::size_t remaining() const { return length_ - offset_; }

    std::uint8_t u8() { return std::uint8_t(take(1)); }
    std::uint16_t u16() { return std::uint16_t(take(2)); }
    std::int16_t i16() { return std::int16_t(take(2)); }
    std::uint32_t u32() { return std::uint32_t(take(4)); }
    std::int32_t i32() { return std::int32_t(take(4)); }
    std::int64_t i64() { return std::int64_t(take(8)); }
    // `count` bytes, or null (and overrun) when fewer are left.
    const std::uint8_t* bytes(std::size_t count);
    platform::Data data(std::size_t count);
    // A 16-bit byte count and that many bytes of UTF-8; nullopt when they are not valid
    // UTF-8 or overrun.
    std::optional<std::string> string();
    // 32 bits: red in bits 16-23, green 8-15, blue 0-7; opaque.
    platform::Color color();

private:
    std::uint64_t take(std::size_t width);

    const std::uint8_t* bytes_;
    std::size_t length_;
    std::size_t offset_ = 0;
    bool ok_ = true;
};

// Calls `chunk` with each chunk's tag and a reader over its body, in order.
void forEachAdBlockChunk(const platform::Data& block, const std::function<void(std::uint16_t tag, AdBlockReader& body)>& chunk);
