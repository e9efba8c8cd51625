// AdBlockWriter: builds the analytics library's ad blocks for tests, one chunk per call,
// so an edge case is a few lines. Integers are written big-endian; strings with their
// 16-bit byte count. `chunk` writes any tag with a body of the test's bytes (unknown tags,
// wrong sizes), `raw` appends bytes as they stand (a cut chunk). Test code only.
//
//   auto block = testsupport::AdBlockWriter()
//                    .images({{7, png}})
//                    .themes({{1, "Get it"}})
//                    .hooks({{"home", 3, 1}})
//                    .ads(3, {{.adId = 101, .imageId = 7}})
//                    .endOfMessage()
//                    .data();
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/data.h"

namespace testsupport {

class AdBlockWriter {
public:
    struct Ad {
        std::int64_t adId = 0;
        std::int64_t projectId = 0;
        std::string adText = "App";
        std::string advertiser = "Maker";
        std::int64_t canvasId = 0;
        std::int64_t imageId = 0;
        std::string cookie;
    };
    struct Image {
        std::int64_t imageId = 0;
        std::string bytes;  // PNG, JPEG or GIF (or anything, for a failed decode)
        std::int32_t width = 1;
        std::int32_t height = 1;
        std::string mimeFormat = "image/png";
    };
    struct Hook {
        std::string name;
        std::uint8_t adBlockId = 0;
        std::uint8_t themeId = 0;
    };
    struct TextStyle {
        std::string font = "Helvetica";
        std::int16_t fontSize = 12;
        std::uint32_t color = 0;
    };
    struct Theme {
        std::uint8_t themeId = 0;
        std::string sellMessage;
        std::int64_t portraitAdImageId = 0;
        std::int64_t landscapeAdImageId = 0;
        TextStyle sellMessageStyle, appNameStyle, advertiserStyle;  // portrait
    };
    struct ThemeExtension {
        std::uint8_t themeId = 0;
        TextStyle sellMessageStyle, appNameStyle, advertiserStyle;  // landscape
        std::array<std::pair<std::int32_t, std::int32_t>, 18> pairs{};
    };
    struct HookInfo {
        std::string name;
        std::vector<std::pair<std::uint16_t, std::int64_t>> pairs;
    };

    AdBlockWriter& version(std::int32_t version);
    AdBlockWriter& ads(std::uint8_t adBlockId, const std::vector<Ad>& ads);
    AdBlockWriter& images(const std::vector<Image>& images);
    AdBlockWriter& hooks(const std::vector<Hook>& hooks);
    AdBlockWriter& endOfMessage();
    AdBlockWriter& error(const std::string& message);
    AdBlockWriter& themes(const std::vector<Theme>& themes);
    AdBlockWriter& imageCodes(const std::vector<std::pair<std::int64_t, std::uint16_t>>& codes);
    AdBlockWriter& properties(std::int32_t bannerRefreshSeconds, std::int64_t cacheUpdateTimestamp);
    AdBlockWriter& hookInfo(const std::vector<HookInfo>& infos);
    AdBlockWriter& themeExtensions(const std::vector<ThemeExtension>& extensions);
    // A chunk with the given tag and body, sized by the body.
    AdBlockWriter& chunk(std::uint16_t tag, const std::string& body);
    // A chunk header with any size, then the body as given.
    AdBlockWriter& chunkWithSize(std::uint16_t tag, std::uint32_t size, const std::string& body);
    AdBlockWriter& raw(const std::string& bytes);

    const std::string& bytes() const { return bytes_; }
    platform::Data data() const { return platform::dataFromString(bytes_); }

    // Big-endian pieces for hand-made bodies.
    static std::string u8(std::uint64_t v) { return be(v, 1); }
    static std::string u16(std::uint64_t v) { return be(v, 2); }
    static std::string u32(std::uint64_t v) { return be(v, 4); }
    static std::string u64(std::uint64_t v) { return be(v, 8); }
    // A 16-bit byte count and the bytes.
    static std::string str(const std::string& text);
    static std::string textStyle(const TextStyle& style);

private:
    static std::string be(std::uint64_t value, int width);
    std::string bytes_;
};

}  // namespace testsupport
