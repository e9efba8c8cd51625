/*
 * Implements AdBlockReader's bounded reads and the walk over chunks. Every read checks the bytes
 * left before touching memory. Once one read overruns, the reader stays overrun, so a chunk's code
 * can read a whole entry and check ok() once.
 */
#include "src/analytics/ads/ad_block_reader.h"

#include <cstring>

#include "platform/foundation/strings.h"

// Assembles bytes big-endian: 0x01 0x02 with width 2 gives 0x0102, which is 258. After an overrun,
// every later read returns 0 even when its bytes would fit.
std::uint64_t AdBlockReader::take(std::size_t width) {
    if (!ok_ || remaining() < width) {
        ok_ = false;
        return 0;
    }
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value = (value << 8) | bytes_[offset_ + i];
    offset_ += width;
    return value;
}

const std::uint8_t* AdBlockReader::bytes(std::size_t count) {
    if (!ok_ || remaining() < count) {
        ok_ = false;
        return nullptr;
    }
    // The pointer goes into the caller's block without a copy, so it lives only as long as the
    // block.
    const std::uint8_t* at = bytes_ + offset_;
    offset_ += count;
    return at;
}

platform::Data AdBlockReader::data(std::size_t count) {
    const std::uint8_t* at = bytes(count);
    return at ? platform::Data(at, at + count) : platform::Data();
}

std::optional<std::string> AdBlockReader::string() {
    // If the count overruns, it reads 0, but the reader is already overrun, so bytes returns null
    // and the result is nullopt.
    std::size_t count = u16();
    const std::uint8_t* at = bytes(count);
    if (!at) return std::nullopt;
    const void* zero = std::memchr(at, 0, count);
    // Bytes after the first zero are consumed but dropped: "ab\0cd" with a count of 5 gives "ab".
    std::string text(reinterpret_cast<const char*>(at), zero ? static_cast<const std::uint8_t*>(zero) - at : count);
    if (!platform::isValidUTF8(text)) return std::nullopt;
    return text;
}

platform::Color AdBlockReader::color() {
    // The top eight bits of the value are ignored.
    std::uint32_t rgb = u32();
    return platform::Color::colorWithRedGreenBlueAlpha(((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                                                       (rgb & 0xFF) / 255.0, 1.0);
}

void forEachAdBlockChunk(const platform::Data& block,
                         const std::function<void(std::uint16_t tag, AdBlockReader& body)>& chunk) {
    constexpr std::uint64_t kHeaderSize = 6;
    std::uint64_t offset = 0;
    const std::uint64_t length = block.size();
    while (offset < length) {
        // A trailing fragment shorter than the 2-byte tag plus the 4-byte size is ignored.
        if (length - offset < kHeaderSize) return;
        AdBlockReader header(block.data() + offset, kHeaderSize);
        std::uint16_t tag = header.u16();
        std::uint64_t size = header.u32();
        // The size is compared with what is left after the header, so offset plus size never has
        // to be formed. Example: in a 20-byte block with size 10 at offset 0, the body is bytes 6
        // to 15 and the next offset is 16; the 4 bytes left then end the walk.
        if (length - offset - kHeaderSize < size) return;
        AdBlockReader body(block.data() + offset + kHeaderSize, std::size_t(size));
        chunk(tag, body);
        offset += kHeaderSize + size;
    }
}
