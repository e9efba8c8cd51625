// FlurryAdTheme: one banner layout of the analytics library's ad side: the sales line, a
// background image per orientation, and for each orientation the size of the banner, the
// size and place of the ad's icon and the font, size, colour, place and size of the three
// text lines (application name, sales line, advertiser). FlurryAdTextStyle,
// FlurryAdLocation and FlurryAdDimension are its parts.
//
// Plain records archived by key ("FlurryAdTheme", "FlurryAdTextStyle", "FlurryAdLocation",
// "FlurryAdDimension"); a text style's colour is archived as its red, green, blue and alpha
// components. The background images are not archived: the parser's hook lookup resolves
// them on a copy of the theme. Any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/keyed_archiver.h"
#include "platform/ui/color.h"

namespace platform {
class Image;
}

class FlurryAdLocation : public platform::Archivable {
public:
    FlurryAdLocation() = default;
    FlurryAdLocation(std::int32_t x, std::int32_t y) : x(x), y(y) {}
    explicit FlurryAdLocation(platform::KeyedUnarchiver& coder);
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;

    std::int32_t x = 0;
    std::int32_t y = 0;
};

class FlurryAdDimension : public platform::Archivable {
public:
    FlurryAdDimension() = default;
    FlurryAdDimension(std::int32_t width, std::int32_t height) : width(width), height(height) {}
    explicit FlurryAdDimension(platform::KeyedUnarchiver& coder);
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;

    std::int32_t width = 0;
    std::int32_t height = 0;
};

class FlurryAdTextStyle : public platform::Archivable {
public:
    FlurryAdTextStyle() = default;
    explicit FlurryAdTextStyle(platform::KeyedUnarchiver& coder);
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;

    std::string font;
    std::int16_t fontSize = 0;
    std::optional<platform::Color> fontColor;
    FlurryAdLocation location;
    FlurryAdDimension dimension;
};

class FlurryAdTheme : public platform::Archivable {
public:
    FlurryAdTheme() = default;
    explicit FlurryAdTheme(platform::KeyedUnarchiver& coder);
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;

    std::uint8_t themeId = 0;
    std::string sellMessage;
    std::int64_t portraitAdImageId = 0;  // 0 or less: no background
    std::int64_t landscapeAdImageId = 0;
    std::shared_ptr<platform::Image> portraitAdImage;
    std::shared_ptr<platform::Image> landscapeAdImage;

    FlurryAdTextStyle portraitAppNameTextStyle;
    FlurryAdTextStyle portraitSellMessageTextStyle;
    FlurryAdTextStyle portraitAdvertiserTextStyle;
    FlurryAdTextStyle landscapeAppNameTextStyle;
    FlurryAdTextStyle landscapeSellMessageTextStyle;
    FlurryAdTextStyle landscapeAdvertiserTextStyle;

    FlurryAdDimension portraitAdDimension;
    FlurryAdDimension landscapeAdDimension;
    FlurryAdDimension portraitAppImageDimension;
    FlurryAdDimension landscapeAppImageDimension;
    FlurryAdLocation portraitAppImageLocation;
    FlurryAdLocation landscapeAppImageLocation;
};
