/*
 * Builds an ad block as a string of chunks, each a 16-bit tag, a 32-bit body size and the body.
 * Every builder appends one chunk to `bytes_` and returns `*this`, so calls chain in whatever
 * order the test wants. Nothing checks order, counts or sizes, so malformed blocks are as easy to
 * make as good ones. All integers pass through `be`, big-endian and cut to their width.
 */
#include "tests/support/ad_block_writer.h"

namespace testsupport {

// Fills from the last byte backward, shifting out 8 bits each time. For example, be(258, 2) gives
// 0x01 0x02, and bits beyond the width are dropped: be(0x1234, 1) gives 0x34.
std::string AdBlockWriter::be(std::uint64_t value, int width) {
    std::string out(std::size_t(width), '\0');
    for (int i = width - 1; i >= 0; --i, value >>= 8) out[std::size_t(i)] = char(value & 0xFF);
    return out;
}

// The length is cut to 16 bits while every byte of the text is still appended, so text over 65535
// bytes gets a count that does not match it.
std::string AdBlockWriter::str(const std::string& text) { return u16(text.size()) + text; }

std::string AdBlockWriter::textStyle(const TextStyle& style) {
    // A negative font size is written as its 16-bit two's complement, so -1 becomes 0xFFFF.
    return str(style.font) + u16(std::uint16_t(style.fontSize)) + u32(style.color);
}

AdBlockWriter& AdBlockWriter::chunk(std::uint16_t tag, const std::string& body) {
    return chunkWithSize(tag, std::uint32_t(body.size()), body);
}

// The size is written as given, apart from the body, so a test can declare more or fewer bytes
// than follow.
AdBlockWriter& AdBlockWriter::chunkWithSize(std::uint16_t tag, std::uint32_t size, const std::string& body) {
    bytes_ += u16(tag) + u32(size) + body;
    return *this;
}

AdBlockWriter& AdBlockWriter::raw(const std::string& bytes) {
    bytes_ += bytes;
    return *this;
}

AdBlockWriter& AdBlockWriter::version(std::int32_t version) { return chunk(258, u32(std::uint32_t(version))); }

// The ad count is 16 bits and each cookie's length 8 bits: a 256-byte cookie writes a length of 0
// but all its bytes.
AdBlockWriter& AdBlockWriter::ads(std::uint8_t adBlockId, const std::vector<Ad>& ads) {
    std::string body = u8(adBlockId) + u16(ads.size());
    for (const Ad& ad : ads)
        body += u64(std::uint64_t(ad.adId)) + u64(std::uint64_t(ad.projectId)) + str(ad.adText) + str(ad.advertiser) +
                u64(std::uint64_t(ad.canvasId)) + u64(std::uint64_t(ad.imageId)) + u8(ad.cookie.size()) + ad.cookie;
    return chunk(259, body);
}

AdBlockWriter& AdBlockWriter::images(const std::vector<Image>& images) {
    std::string body = u16(images.size());
    for (const Image& image : images)
        body += u64(std::uint64_t(image.imageId)) + u32(std::uint32_t(image.width)) + u32(std::uint32_t(image.height)) +
                str(image.mimeFormat) + u32(image.bytes.size()) + image.bytes;
    return chunk(262, body);
}

AdBlockWriter& AdBlockWriter::hooks(const std::vector<Hook>& hooks) {
    std::string body = u32(hooks.size());
    for (const Hook& hook : hooks) body += str(hook.name) + u8(hook.adBlockId) + u8(hook.themeId);
    return chunk(263, body);
}

AdBlockWriter& AdBlockWriter::endOfMessage() { return chunk(264, ""); }

// The body starts with two zero bytes before the message's own length and text.
AdBlockWriter& AdBlockWriter::error(const std::string& message) { return chunk(265, u16(0) + str(message)); }

AdBlockWriter& AdBlockWriter::themes(const std::vector<Theme>& themes) {
    // Only one byte counts the themes, so a 256th theme wraps the count to 0.
    std::string body = u8(themes.size());
    for (const Theme& theme : themes)
        body += u8(theme.themeId) + str(theme.sellMessage) + u64(std::uint64_t(theme.portraitAdImageId)) +
                u64(std::uint64_t(theme.landscapeAdImageId)) + textStyle(theme.sellMessageStyle) +
                textStyle(theme.appNameStyle) + textStyle(theme.advertiserStyle);
    return chunk(266, body);
}

AdBlockWriter& AdBlockWriter::imageCodes(const std::vector<std::pair<std::int64_t, std::uint16_t>>& codes) {
    std::string body = u32(codes.size());
    for (const auto& [imageId, code] : codes) body += u64(std::uint64_t(imageId)) + u16(code);
    return chunk(268, body);
}

AdBlockWriter& AdBlockWriter::properties(std::int32_t bannerRefreshSeconds, std::int64_t cacheUpdateTimestamp) {
    // Four zero bytes come before the refresh seconds and the 64-bit timestamp.
    return chunk(269, u32(0) + u32(std::uint32_t(bannerRefreshSeconds)) + u64(std::uint64_t(cacheUpdateTimestamp)));
}

AdBlockWriter& AdBlockWriter::hookInfo(const std::vector<HookInfo>& infos) {
    std::string body = u16(infos.size());
    for (const HookInfo& info : infos) {
        body += str(info.name) + u16(info.pairs.size());
        for (const auto& [key, value] : info.pairs) body += u16(key) + u64(std::uint64_t(value));
    }
    return chunk(270, body);
}

AdBlockWriter& AdBlockWriter::themeExtensions(const std::vector<ThemeExtension>& extensions) {
    std::string body = u8(extensions.size());
    for (const ThemeExtension& e : extensions) {
        body += u8(e.themeId) + textStyle(e.sellMessageStyle) + textStyle(e.appNameStyle) + textStyle(e.advertiserStyle);
        // All 18 pairs are written after the styles, with no count, since the array's size is
        // fixed.
        for (const auto& [a, b] : e.pairs) body += u32(std::uint32_t(a)) + u32(std::uint32_t(b));
    }
    return chunk(271, body);
}

}  // namespace testsupport
