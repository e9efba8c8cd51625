/*
 * Converts between colours and numbers, CSS names and text, reads colour components and combines
 * colours component by component. Text input goes through a small Scanner that skips blanks before
 * each token. Name lookups search one comma-separated table and are remembered in a process-wide
 * map under a mutex, the only shared state. Component reads accept only monochrome and RGB models,
 * and a monochrome colour's white is used as its red, green and blue. Arithmetic results pass
 * through rgbColor, which clamps each component to 0..1.
 */
#include "src/formats/colour_helpers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/foundation/concatenated.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/format.h"

using platform::Color;
using platform::ColorSpaceModel;

// Every entry, the first included, begins with ',' and its name ends at '#', so the needle
// ",name#" matches a whole name only: ",aqua#" cannot hit "aquamarine". The six hexadecimal digits
// after '#' give the colour.
const char* const kColorNameTable =
    ",aliceblue#f0f8ff,antiquewhite#faebd7,aqua#00ffff,aquamarine#7fffd4,azure#f0ffff,beige#f5f5dc"
    ",bisque#ffe4c4,black#000000,blanchedalmond#ffebcd,blue#0000ff,blueviolet#8a2be2,brown#a52a2a"
    ",burlywood#deb887,cadetblue#5f9ea0,chartreuse#7fff00,chocolate#d2691e,coral#ff7f50"
    ",cornflowerblue#6495ed,cornsilk#fff8dc,crimson#dc143c,cyan#00ffff,darkblue#00008b,darkcyan#008b8b"
    ",darkgoldenrod#b8860b,darkgray#a9a9a9,darkgreen#006400,darkgrey#a9a9a9,darkkhaki#bdb76b"
    ",darkmagenta#8b008b,darkolivegreen#556b2f,darkorange#ff8c00,darkorchid#9932cc,darkred#8b0000"
    ",darksalmon#e9967a,darkseagreen#8fbc8f,darkslateblue#483d8b,darkslategray#2f4f4f"
    ",darkslategrey#2f4f4f,darkturquoise#00ced1,darkviolet#9400d3,deeppink#ff1493,deepskyblue#00bfff"
    ",dimgray#696969,dimgrey#696969,dodgerblue#1e90ff,firebrick#b22222,floralwhite#fffaf0"
    ",forestgreen#228b22,fuchsia#ff00ff,gainsboro#dcdcdc,ghostwhite#f8f8ff,gold#ffd700,goldenrod#daa520"
    ",gray#808080,green#008000,greenyellow#adff2f,grey#808080,honeydew#f0fff0,hotpink#ff69b4"
    ",indianred#cd5c5c,indigo#4b0082,ivory#fffff0,khaki#f0e68c,lavender#e6e6fa,lavenderblush#fff0f5"
    ",lawngreen#7cfc00,lemonchiffon#fffacd,lightblue#add8e6,lightcoral#f08080,lightcyan#e0ffff"
    ",lightgoldenrodyellow#fafad2,lightgray#d3d3d3,lightgreen#90ee90,lightgrey#d3d3d3,lightpink#ffb6c1"
    ",lightsalmon#ffa07a,lightseagreen#20b2aa,lightskyblue#87cefa,lightslategray#778899"
    ",lightslategrey#778899,lightsteelblue#b0c4de,lightyellow#ffffe0,lime#00ff00,limegreen#32cd32"
    ",linen#faf0e6,magenta#ff00ff,maroon#800000,mediumaquamarine#66cdaa,mediumblue#0000cd"
    ",mediumorchid#ba55d3,mediumpurple#9370db,mediumseagreen#3cb371,mediumslateblue#7b68ee"
    ",mediumspringgreen#00fa9a,mediumturquoise#48d1cc,mediumvioletred#c71585,midnightblue#191970"
    ",mintcream#f5fffa,mistyrose#ffe4e1,moccasin#ffe4b5,navajowhite#ffdead,navy#000080,oldlace#fdf5e6"
    ",olive#808000,olivedrab#6b8e23,orange#ffa500,orangered#ff4500,orchid#da70d6,palegoldenrod#eee8aa"
    ",palegreen#98fb98,paleturquoise#afeeee,palevioletred#db7093,papayawhip#ffefd5,peachpuff#ffdab9"
    ",peru#cd853f,pink#ffc0cb,plum#dda0dd,powderblue#b0e0e6,purple#800080,red#ff0000,rosybrown#bc8f8f"
    ",royalblue#4169e1,saddlebrown#8b4513,salmon#fa8072,sandybrown#f4a460,seagreen#2e8b57,seashell#fff5ee"
    ",sienna#a0522d,silver#c0c0c0,skyblue#87ceeb,slateblue#6a5acd,slategray#708090,slategrey#708090"
    ",snow#fffafa,springgreen#00ff7f,steelblue#4682b4,tan#d2b48c,teal#008080,thistle#d8bfd8,tomato#ff6347"
    ",turquoise#40e0d0,violet#ee82ee,wheat#f5deb3,white#ffffff,whitesmoke#f5f5f5,yellow#ffff00"
    ",yellowgreen#9acd32";

namespace {

// Name -> colour, or nullopt for a name known not to be in the table.
struct ColorNameCache {
    std::mutex lock;
    // A nullopt value records a name already searched for and not found, so a repeated miss skips
    // the table search.
    std::unordered_map<std::string, std::optional<Color>> entries;
};

ColorNameCache& colorNameCache() {
    static auto* cache = new ColorNameCache;  // never destroyed: lookups may come late at exit
    return *cache;
}

// Made at load time, so that the first lookups from two threads find it in place.
[[maybe_unused]] const bool colorNameCacheCreated = (colorNameCache(), true);

const char* const kArithmeticMessage = "Must be a RGB color to use arithmatic operations";

// A text scanner after the platform's: blanks and newlines before each token are skipped.
class Scanner {
public:
    explicit Scanner(std::string_view text) : s_(text) {}

    // Skips spaces and '\t' through '\r' (tab, newline, vertical tab, form feed, carriage return).
    void skipBlanks() {
        while (i_ < s_.size() && (s_[i_] == ' ' || (s_[i_] >= '\t' && s_[i_] <= '\r'))) ++i_;
    }
    bool atEnd() {
        skipBlanks();
        return i_ == s_.size();
    }
    bool scanCharacter(char c) {
        skipBlanks();
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    // Hexadecimal digits after an optional "0x"; a value past 32 bits saturates.
    bool scanHexInt(std::uint32_t* value) {
        skipBlanks();
        std::size_t j = i_;
        // The "0x" prefix is taken only when a hex digit follows it, so "0xg" scans as the number
        // 0 and stops at 'x'.
        if (j + 2 < s_.size() && s_[j] == '0' && (s_[j + 1] | 0x20) == 'x' && hexDigit(s_[j + 2]) >= 0) j += 2;
        // The loop caps v at 2^32, which keeps v * 16 from overflowing 64 bits; nine digits such
        // as "123456789" go past 0xFFFFFFFF and end as 0xFFFFFFFF.
        std::uint64_t v = 0;
        std::size_t start = j;
        for (int d; j < s_.size() && (d = hexDigit(s_[j])) >= 0; ++j)
            v = std::min<std::uint64_t>(v * 16 + std::uint64_t(d), 0xFFFFFFFFull + 1);
        if (j == start) return false;
        *value = v > 0xFFFFFFFFull ? 0xFFFFFFFFu : std::uint32_t(v);
        // The position moves only on success, so a failed scan leaves the next token where it was,
        // apart from skipped blanks.
        i_ = j;
        return true;
    }
    bool scanFloat(float* value) {
        skipBlanks();
        std::size_t j = i_;
        // std::from_chars rejects a leading '+', so it is stepped over here; a '-' is left for
        // from_chars to read.
        if (j < s_.size() && s_[j] == '+') ++j;
        float v = 0;
        auto [end, ec] = std::from_chars(s_.data() + j, s_.data() + s_.size(), v, std::chars_format::general);
        // A lone "+" or text with no number returns false and leaves the position unchanged.
        if (ec != std::errc() || end == s_.data() + j) return false;
        *value = v;
        i_ = std::size_t(end - s_.data());
        return true;
    }

private:
    static int hexDigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

struct RGBA {
    float r, g, b, a;
};

// The RGB-capable colour's components; asserts with `message` otherwise.
RGBA componentsOrAssert(const Color& color, const char* message) {
    platform::assertThat(canProvideRGBComponents(color), message);
    // Zero-initialised, so the components stay zeros should redGreenBlueAlpha fill nothing.
    RGBA c{};
    redGreenBlueAlpha(color, &c.r, &c.g, &c.b, &c.a);
    return c;
}

Color rgbColor(float r, float g, float b, float a) {
    // Every arithmetic result is built here, so components pushed outside 0..1 by adding or
    // multiplying are clamped.
    return Color::colorWithRedGreenBlueAlpha(clamp01(r), clamp01(g), clamp01(b), clamp01(a));
}

}  // namespace

// --- Making colours ---------------------------------------------------------------------------------

Color colorWithRGBHex(std::uint32_t hex) {
    // Bits above the low 24 are ignored: 0xFF8000 gives red 1, green 128 / 255 (about 0.502) and
    // blue 0.
    float r = float((hex >> 16) & 0xFF) / 255.0f;
    float g = float((hex >> 8) & 0xFF) / 255.0f;
    float b = float(hex & 0xFF) / 255.0f;
    return Color::colorWithRedGreenBlueAlpha(r, g, b, 1.0f);
}

std::optional<Color> colorWithHexString(std::string_view text) {
    std::uint32_t hex = 0;
    Scanner scanner(text);
    // Text starting with '#' fails here, since '#' is not a hex digit: "#ff8000" gives nothing,
    // while "0xff8000" and "ff8000" give the colour. A number past 32 bits saturates to 0xFFFFFFFF
    // and so gives white.
    if (!scanner.scanHexInt(&hex)) return std::nullopt;
    return colorWithRGBHex(hex);
}

std::optional<Color> searchForColorByName(std::string_view name) {
    // ",name#" matches a whole name only, case-sensitively; a "name" holding the table's own
    // separators could otherwise span two entries and answer the second one's colour.
    if (name.find_first_of(std::string_view(",#\0", 3)) != std::string_view::npos) return std::nullopt;
    // A NUL in the name is rejected above because strstr reads the needle only up to its first
    // NUL, so the match would ignore the rest of the name.
    std::string needle = platform::concatenated(",", name, "#");
    const char* found = std::strstr(kColorNameTable, needle.c_str());
    if (!found) return std::nullopt;
    std::uint32_t hex = 0;
    // Exactly six characters after the match are handed to the scanner, so the scan cannot run
    // into the next entry.
    Scanner scanner(std::string_view(found + needle.size(), 6));
    if (!scanner.scanHexInt(&hex)) return std::nullopt;
    return colorWithRGBHex(hex);
}

std::optional<Color> colorWithName(std::string_view name) {
    ColorNameCache& cache = colorNameCache();
    // The lock is held through the table search, so two threads asking for a new name search once
    // and store one entry.
    std::lock_guard guard(cache.lock);
    std::string key(name);
    if (auto it = cache.entries.find(key); it != cache.entries.end()) return it->second;
    std::optional<Color> color = searchForColorByName(name);
    // Misses are stored as nullopt too, so the map grows by one entry for each distinct name asked
    // for, found or not.
    cache.entries.emplace(std::move(key), color);
    return color;
}

bool isColorNameCached(std::string_view name) {
    ColorNameCache& cache = colorNameCache();
    std::lock_guard guard(cache.lock);
    return cache.entries.count(std::string(name)) != 0;
}

std::optional<Color> colorWithString(std::string_view text) {
    Scanner scanner(text);
    // The text must start, after blanks, with '{'. Then comes a float, and after each float either
    // '}' ending the list or ',' before the next one.
    if (!scanner.scanCharacter('{')) return std::nullopt;
    float components[4];
    int count = 0;
    for (;;) {
        // Checked before scanning, so "{1,2,3,4,5}" fails on reaching a fifth value rather than
        // writing past the array.
        if (count == 4) return std::nullopt;  // a fifth component
        if (!scanner.scanFloat(&components[count])) return std::nullopt;
        ++count;
        if (scanner.scanCharacter('}')) break;
        if (!scanner.scanCharacter(',')) return std::nullopt;
    }
    // Only blanks may follow the '}': "{1, 1} x" gives nothing.
    if (!scanner.atEnd()) return std::nullopt;
    // Only two or four values are accepted, and they are not clamped: "{0.5, 1}" is opaque half
    // grey, while one or three values give nothing.
    if (count == 2) return Color::colorWithWhiteAlpha(components[0], components[1]);
    if (count == 4) return Color::colorWithRedGreenBlueAlpha(components[0], components[1], components[2], components[3]);
    return std::nullopt;
}

Color randomColor() {
    constexpr float kRange = 2147483648.0f;  // 2^31: random() answers below it
    // random() answers 0 to 2^31 - 1, so each component lies in 0..1.
    float r = float(random()) / kRange;
    float g = float(random()) / kRange;
    float b = float(random()) / kRange;
    return Color::colorWithRedGreenBlueAlpha(r, g, b, 1.0f);
}

// --- Reading colours ----------------------------------------------------------------------------------

std::string colorSpaceString(const Color& color) {
    switch (color.colorSpaceModel()) {
        case ColorSpaceModel::Unknown: return "kCGColorSpaceModelUnknown";
        case ColorSpaceModel::Monochrome: return "kCGColorSpaceModelMonochrome";
        case ColorSpaceModel::RGB: return "kCGColorSpaceModelRGB";
        case ColorSpaceModel::CMYK: return "kCGColorSpaceModelCMYK";
        case ColorSpaceModel::Lab: return "kCGColorSpaceModelLab";
        case ColorSpaceModel::DeviceN: return "kCGColorSpaceModelDeviceN";
        case ColorSpaceModel::Indexed: return "kCGColorSpaceModelIndexed";
        case ColorSpaceModel::Pattern: return "kCGColorSpaceModelPattern";
    }
    return "Not a valid color space";
}

bool canProvideRGBComponents(const Color& color) {
    return color.colorSpaceModel() == ColorSpaceModel::Monochrome || color.colorSpaceModel() == ColorSpaceModel::RGB;
}

float red(const Color& color) {
    platform::assertThat(canProvideRGBComponents(color), "Must be an RGB color to use -red");
    // Index 0 is red for RGB and white for monochrome, so both models share it.
    return float(color.components()[0]);
}

float green(const Color& color) {
    platform::assertThat(canProvideRGBComponents(color), "Must be an RGB color to use -green");
    // A monochrome colour answers its white (index 0) for green as well.
    return float(color.components()[color.colorSpaceModel() == ColorSpaceModel::RGB ? 1 : 0]);
}

float blue(const Color& color) {
    platform::assertThat(canProvideRGBComponents(color), "Must be an RGB color to use -blue");
    return float(color.components()[color.colorSpaceModel() == ColorSpaceModel::RGB ? 2 : 0]);
}

float white(const Color& color) {
    platform::assertThat(color.colorSpaceModel() == ColorSpaceModel::Monochrome,
                         "Must be a Monochrome color to use -white");
    return float(color.components()[0]);
}

bool redGreenBlueAlpha(const Color& color, float* r, float* g, float* b, float* a) {
    const auto& c = color.components();
    float values[4];
    switch (color.colorSpaceModel()) {
        case ColorSpaceModel::Monochrome:
            // Monochrome stores white and then alpha: white 0.3 with alpha 1 fills 0.3, 0.3, 0.3
            // and 1.
            values[0] = values[1] = values[2] = float(c[0]);
            values[3] = float(c[1]);
            break;
        case ColorSpaceModel::RGB:
            for (int i = 0; i < 4; ++i) values[i] = float(c[std::size_t(i)]);
            break;
        default: return false;
    }
    // Values are gathered first, so no out-argument is touched on an unsupported model; a null
    // pointer just skips its component.
    if (r) *r = values[0];
    if (g) *g = values[1];
    if (b) *b = values[2];
    if (a) *a = values[3];
    return true;
}

std::uint32_t rgbHex(const Color& color) {
    platform::assertThat(canProvideRGBComponents(color), "Must be a RGB color to use rgbHex");
    float r, g, b, a;
    if (!redGreenBlueAlpha(color, &r, &g, &b, &a)) return 0;
    // lroundf rounds halves away from zero: 0.5 * 255 = 127.5 gives 128 (0x80), and 1.2 clamps to
    // 1, giving 255.
    auto byte = [](float v) { return std::uint32_t(std::lroundf(clamp01(v) * 255.0f)); };
    return (byte(r) << 16) | (byte(g) << 8) | byte(b);
}

// Precision 6 on %X pads with zeros to six digits, so 0x00FF00 prints "00FF00"; rgbHex never
// passes 0xFFFFFF, so the text is always six digits.
std::string hexStringFromColor(const Color& color) { return platform::format("%0.6X", rgbHex(color)); }

std::optional<std::string> stringFromColor(const Color& color) {
    platform::assertThat(canProvideRGBComponents(color), "Must be an RGB color to use -stringFromColor");
    const auto& c = color.components();
    switch (color.colorSpaceModel()) {
        // Three decimals per component, so colorWithString reads the value back only to 0.001:
        // 0.1234 returns as 0.123.
        case ColorSpaceModel::Monochrome: return platform::format("{%0.3f, %0.3f}", float(c[0]), float(c[1]));
        case ColorSpaceModel::RGB:
            return platform::format("{%0.3f, %0.3f, %0.3f, %0.3f}", float(c[0]), float(c[1]), float(c[2]), float(c[3]));
        default: return std::nullopt;
    }
}

std::array<float, 4> arrayFromRGBAComponents(const Color& color) {
    RGBA c = componentsOrAssert(color, "Must be an RGB color to use -arrayFromRGBAComponents");
    return {c.r, c.g, c.b, c.a};
}

// --- Arithmetic -----------------------------------------------------------------------------------------

Color colorByLuminanceMapping(const Color& color) {
    RGBA c = componentsOrAssert(color, kArithmeticMessage);
    // The weights add up to 1, so a grey input keeps its value, while pure red gives 0.2126 and
    // pure green 0.7152. The result is made with colorWithWhiteAlpha and keeps the input's alpha.
    return Color::colorWithWhiteAlpha(clamp01(0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b), c.a);
}

Color colorByMultiplyingByRedGreenBlueAlpha(const Color& color, float r, float g, float b, float a) {
    RGBA c = componentsOrAssert(color, kArithmeticMessage);
    // Example: (0.8, 0.5, 0.2, 1) times 2 in red, green and blue, with alpha 1, gives (1, 1, 0.4,
    // 1) after clamping.
    return rgbColor(c.r * r, c.g * g, c.b * b, c.a * a);
}

Color colorByAddingRedGreenBlueAlpha(const Color& color, float r, float g, float b, float a) {
    RGBA c = componentsOrAssert(color, kArithmeticMessage);
    return rgbColor(c.r + r, c.g + g, c.b + b, c.a + a);
}

Color colorByLighteningToRedGreenBlueAlpha(const Color& color, float r, float g, float b, float a) {
    RGBA c = componentsOrAssert(color, kArithmeticMessage);
    return rgbColor(std::max(c.r, r), std::max(c.g, g), std::max(c.b, b), std::max(c.a, a));
}

Color colorByDarkeningToRedGreenBlueAlpha(const Color& color, float r, float g, float b, float a) {
    RGBA c = componentsOrAssert(color, kArithmeticMessage);
    return rgbColor(std::min(c.r, r), std::min(c.g, g), std::min(c.b, b), std::min(c.a, a));
}

// Each fixed alpha is its operation's identity, so alpha within 0..1 stays as it was: times 1,
// plus 0, max with 0, min with 1. For example, colorByAdding of (0.95, 0.5, 0, 1) with 0.1 gives
// (1, 0.6, 0.1, 1).
Color colorByMultiplyingBy(const Color& color, float f) { return colorByMultiplyingByRedGreenBlueAlpha(color, f, f, f, 1); }
Color colorByAdding(const Color& color, float f) { return colorByAddingRedGreenBlueAlpha(color, f, f, f, 0); }
Color colorByLighteningTo(const Color& color, float f) { return colorByLighteningToRedGreenBlueAlpha(color, f, f, f, 0); }
Color colorByDarkeningTo(const Color& color, float f) { return colorByDarkeningToRedGreenBlueAlpha(color, f, f, f, 1); }

Color colorByMultiplyingByColor(const Color& color, const Color& other) {
    // The other colour must also be RGB-capable; its alpha is ignored, and the fixed alpha keeps
    // the first colour's own.
    RGBA o = componentsOrAssert(other, kArithmeticMessage);
    return colorByMultiplyingByRedGreenBlueAlpha(color, o.r, o.g, o.b, 1);
}
Color colorByAddingColor(const Color& color, const Color& other) {
    RGBA o = componentsOrAssert(other, kArithmeticMessage);
    return colorByAddingRedGreenBlueAlpha(color, o.r, o.g, o.b, 0);
}
Color colorByLighteningToColor(const Color& color, const Color& other) {
    RGBA o = componentsOrAssert(other, kArithmeticMessage);
    return colorByLighteningToRedGreenBlueAlpha(color, o.r, o.g, o.b, 0);
}
Color colorByDarkeningToColor(const Color& color, const Color& other) {
    RGBA o = componentsOrAssert(other, kArithmeticMessage);
    return colorByDarkeningToRedGreenBlueAlpha(color, o.r, o.g, o.b, 1);
}
