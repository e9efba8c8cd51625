// Web colours: "rrggbb" for opaque colours, "rgba(r,g,b,a)" for translucent ones, as ad
// pages and request attributes write them.
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/foundation/format.h"
#include "src/ads/google/gad_utilities.h"

namespace {

// Channels are divided by 255 without clamping, so 300 yields a component above 1. Equal channels
// give a grey from colorWithWhiteAlpha. Example: 128, 128, 128 gives white 0.502.
platform::Color colorFromChannels(long red, long green, long blue, double alpha) {
    if (red == green && green == blue) return platform::Color::colorWithWhiteAlpha(double(red) / 255.0, alpha);
    return platform::Color::colorWithRedGreenBlueAlpha(double(red) / 255.0, double(green) / 255.0,
                                                       double(blue) / 255.0, alpha);
}

// Reads "rgba(r, g, b, a)": numbers after "(", anything that cannot start a number between them.
std::optional<platform::Color> readRGBA(const std::string& text) {
    std::size_t open = text.find('(');
    if (open == std::string::npos) return std::nullopt;
    const char* p = text.c_str() + open + 1;
    // Stops at a digit, sign or dot. Since "." stops the skip, a channel like "1.5" leaves strtod
    // to read ".5" as the alpha.
    auto skipToNumber = [&] {
        while (*p && !std::isdigit(static_cast<unsigned char>(*p)) && *p != '-' && *p != '+' && *p != '.') ++p;
    };
    long channels[3];
    for (long& channel : channels) {
        skipToNumber();
        char* end = nullptr;
        // Channels are parsed as base-10 integers. Example: "rgba(255, 0, 0, 0.5)" gives 255, 0, 0
        // and alpha 0.5.
        channel = std::strtol(p, &end, 10);
        if (end == p) return std::nullopt;
        p = end;
    }
    skipToNumber();
    char* end = nullptr;
    double alpha = std::strtod(p, &end);
    if (end == p) return std::nullopt;
    return colorFromChannels(channels[0], channels[1], channels[2], alpha);
}

// Reads a hexadecimal number as 0xRRGGBB after optional blanks and an optional "0x".
std::optional<std::uint32_t> readHexNumber(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    // "0x" is consumed only when a hex digit follows. For a bare "0x" the "0" is read as the
    // number, giving 0.
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') && i + 2 < text.size() &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2])))
        i += 2;
    std::uint64_t value = 0;
    std::size_t digits = 0;
    for (; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i, ++digits) {
        char c = char(std::tolower(static_cast<unsigned char>(text[i])));
        value = value * 16 + std::uint64_t(c <= '9' ? c - '0' : c - 'a' + 10);
        // Saturating at 0xFFFFFFFF bounds the value. Over-long input therefore ends up as 0xFFFFFF
        // in the channels, which is white.
        if (value > 0xFFFFFFFFull) value = 0xFFFFFFFFull;
    }
    // Reading stops at the first non-hex character, so "12zz" gives 0x12, and text starting with a
    // non-hex letter gives no number.
    if (digits == 0) return std::nullopt;
    return std::uint32_t(value);
}

}  // namespace

std::optional<platform::Color> GADUtilities::convertColorToRGBAColor(const platform::Color& color) {
    auto model = color.colorSpaceModel();
    // Only monochrome and RGB colours can be rebuilt from their rgba() components. Colours in
    // other colour spaces give no result.
    if (model != platform::ColorSpaceModel::Monochrome && model != platform::ColorSpaceModel::RGB) return std::nullopt;
    auto rgba = color.rgba();
    return platform::Color::colorWithRedGreenBlueAlpha(rgba[0], rgba[1], rgba[2], rgba[3]);
}

std::optional<std::string> GADUtilities::webColorStringFromUIColor(const std::optional<platform::Color>& color) {
    if (!color) return std::nullopt;
    auto rgb = convertColorToRGBAColor(*color);
    if (!rgb) return std::nullopt;
    auto c = rgb->rgba();
    // Components are floored, not rounded. Red 1, green 0.5, blue 0 gives "ff7f00", and reading
    // that back yields green 127/255, not 0.5.
    auto channel = [](double component) { return int(std::floor(255.0 * component)); };
    // Any alpha below 1 switches to the rgba form with two decimals, for example
    // "rgba(255,127,0,0.50)".
    if (c[3] < 1.0)
        return platform::format("rgba(%d,%d,%d,%.2f)", channel(c[0]), channel(c[1]), channel(c[2]), c[3]);
    return platform::format("%02x%02x%02x", channel(c[0]), channel(c[1]), channel(c[2]));
}

std::optional<platform::Color> GADUtilities::webColorStringToUIColor(const std::string& text) {
    if (text.empty()) return std::nullopt;
    // Only the exact prefix "rgba" takes this path. "rgb(...)" falls through to the hex reader,
    // finds no hex digit at "r", and becomes black.
    if (text.rfind("rgba", 0) == 0) {
        if (auto color = readRGBA(text)) return color;
        // Malformed input gives black instead of no colour. Only empty text yields nullopt.
        return platform::Color::blackColor();
    }
    auto value = readHexNumber(text);
    if (!value) return platform::Color::blackColor();
    // The low 24 bits carry the colour as 0xRRGGBB, always opaque. Example: "ff8000" gives 255,
    // 128, 0.
    return colorFromChannels(long((*value >> 16) & 0xFF), long((*value >> 8) & 0xFF), long(*value & 0xFF), 1.0);
}
