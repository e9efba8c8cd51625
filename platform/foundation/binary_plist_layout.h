// Internal to the foundation library: the layout of a binary property list ("bplist00":
// objects, then a table of their offsets, then a 32-byte trailer), read straight from the
// bytes. The checks that run before libplist sees a list (plist_bridge.h) and the dates that
// bypass libplist (plist_dates.h) walk the objects through it. Not for other layers.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

namespace platform::plist_bridge {

// The list's usual widths (references and offsets of 1 or 2 bytes, numbers of 4 or 8) are
// read without a loop: lookups read one per entry they pass.
inline std::uint64_t readBigEndian(const std::uint8_t* p, unsigned bytes) {
    switch (bytes) {
        case 1: return p[0];
        case 2: return std::uint64_t(p[0]) << 8 | p[1];
        case 4: {
            std::uint32_t v;
            std::memcpy(&v, p, 4);
            if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
            return v;
        }
        case 8: {
            std::uint64_t v;
            std::memcpy(&v, p, 8);
            if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
            return v;
        }
        default: {
            std::uint64_t v = 0;
            for (unsigned i = 0; i < bytes; ++i) v = v << 8 | p[i];
            return v;
        }
    }
}

struct BinaryLayout {
    const std::uint8_t* p;
    std::size_t size;
    unsigned offsetSize, refSize;
    std::uint64_t count, top, table;

    // Nullopt when the trailer or the offset table does not fit the bytes (libplist refuses
    // such a list on its own).
    static std::optional<BinaryLayout> of(const std::uint8_t* p, std::size_t size) {
        constexpr std::size_t kHeader = 8, kTrailer = 32;
        if (size < kHeader + kTrailer) return std::nullopt;
        const std::uint8_t* trailer = p + size - kTrailer;
        BinaryLayout b{p, size, trailer[6], trailer[7], readBigEndian(trailer + 8, 8), readBigEndian(trailer + 16, 8),
                       readBigEndian(trailer + 24, 8)};
        if (b.offsetSize < 1 || b.offsetSize > 8 || b.refSize < 1 || b.refSize > 8 || b.table >= size ||
            b.count > (size - b.table) / b.offsetSize)
            return std::nullopt;
        return b;
    }

    std::optional<std::size_t> offsetOf(std::uint64_t index) const {
        std::uint64_t offset = readBigEndian(p + table + index * offsetSize, offsetSize);
        if (offset >= size) return std::nullopt;
        return std::size_t(offset);
    }

    // The object's length field (the low nibble, or the integer object after it) and where
    // its contents start.
    bool lengthAt(std::size_t offset, std::uint64_t& n, std::size_t& pos) const {
        n = p[offset] & 0x0F;
        pos = offset + 1;
        if (n != 0x0F) return true;
        if (pos >= size || (p[pos] >> 4) != 0x1) return false;
        unsigned bytes = 1u << (p[pos] & 0x0F);
        if (bytes > 8 || pos + 1 + bytes > size) return false;
        n = readBigEndian(p + pos + 1, bytes);
        pos += 1 + bytes;
        return n <= size;
    }
};

}  // namespace platform::plist_bridge
