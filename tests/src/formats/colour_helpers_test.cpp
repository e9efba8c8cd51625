/*
 * Exercises the colour helpers: parsing and printing hex, name lookup in a comma-separated keyword
 * table through a shared cache, and the brace text form. It also covers component access across
 * RGB and monochrome models and clamped component arithmetic. Most checks read results back
 * through redGreenBlueAlpha or hexStringFromColor, so the helpers are tested against each other as
 * well as against fixed values. The name cache is state shared between calls: misses are cached
 * too, and two threads look names up at once.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>
#include <thread>

#include "platform/foundation/exception.h"
#include "src/formats/colour_helpers.h"

using platform::Color;

namespace {

Color rgb(double r, double g, double b, double a = 1) { return Color::colorWithRedGreenBlueAlpha(r, g, b, a); }
Color grey(double w, double a = 1) { return Color::colorWithWhiteAlpha(w, a); }

// Each out-parameter starts at -1, so a component the helper fails to write cannot pass by chance;
// values must match within 1e-4.
void expectRGBA(const Color& c, float r, float g, float b, float a) {
    float cr = -1, cg = -1, cb = -1, ca = -1;
    ASSERT_TRUE(redGreenBlueAlpha(c, &cr, &cg, &cb, &ca));
    EXPECT_NEAR(cr, r, 1e-4);
    EXPECT_NEAR(cg, g, 1e-4);
    EXPECT_NEAR(cb, b, 1e-4);
    EXPECT_NEAR(ca, a, 1e-4);
}

TEST(ColourHelpers, HexTextAndNumbers) {
    auto plain = colorWithHexString("ff8000");
    auto prefixed = colorWithHexString("0xff8000");
    ASSERT_TRUE(plain && prefixed);
    EXPECT_EQ(*plain, *prefixed);
    // 0x80 is 128, so green reads back as 128 / 255.
    expectRGBA(*plain, 1, 128 / 255.0f, 0, 1);
    EXPECT_EQ(colorWithHexString("zz"), std::nullopt);
    EXPECT_EQ(colorWithHexString(""), std::nullopt);
    // Leading spaces and an upper-case 0X prefix are accepted; the output is six upper-case
    // digits.
    EXPECT_EQ(hexStringFromColor(*colorWithHexString("  0X0000ff")), "0000FF");
    EXPECT_EQ(hexStringFromColor(*colorWithHexString("1a2B3cz")), "1A2B3C");  // stops at the first non-digit

    EXPECT_EQ(hexStringFromColor(rgb(1, 0.5, 0)), "FF8000");
    // 0.5 of 255 is 127.5, which prints as 80, that is 128, so the conversion rounds.
    EXPECT_EQ(hexStringFromColor(grey(0.5)), "808080");
    EXPECT_EQ(rgbHex(colorWithRGBHex(0x123456)), 0x123456u);
    EXPECT_EQ(hexStringFromColor(colorWithRGBHex(0xFF000005)), "000005");  // only 24 bits count
}

TEST(ColourHelpers, TheNameTableIsTheCSSKeywordListAndEveryEntryReadsBack) {
    // The table is one string of ",name#hex" entries. The loop splits each entry at its '#' and
    // takes the six hex digits after it, then moves to the next comma.
    std::string table = kColorNameTable;
    EXPECT_EQ(table.rfind(",aliceblue#f0f8ff,antiquewhite#faebd7", 0), 0u);
    std::vector<std::pair<std::string, std::string>> entries;
    for (std::size_t at = 0; at < table.size();) {
        std::size_t hash = table.find('#', at), next = table.find(',', at + 1);
        entries.emplace_back(table.substr(at + 1, hash - at - 1), table.substr(hash + 1, 6));
        at = next == std::string::npos ? table.size() : next;
    }
    // The table holds 147 names in strictly ascending order. Each one is found by
    // searchForColorByName and prints as the table's hex in upper case.
    ASSERT_EQ(entries.size(), 147u);
    for (std::size_t i = 1; i < entries.size(); ++i) EXPECT_LT(entries[i - 1].first, entries[i].first);
    for (const auto& [name, hex] : entries) {
        auto color = searchForColorByName(name);
        ASSERT_TRUE(color) << name;
        std::string upper = hex;
        for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(hexStringFromColor(*color), upper) << name;
    }
    EXPECT_EQ(searchForColorByName("rebeccapurple"), std::nullopt);  // a later keyword, not in the list
}

TEST(ColourHelpers, NamesGoThroughTheCache) {
    // gray and grey are two spellings of the same 808080 colour.
    auto gray = colorWithName("gray");
    auto greyColour = colorWithName("grey");
    ASSERT_TRUE(gray && greyColour);
    EXPECT_EQ(*gray, *greyColour);
    EXPECT_EQ(hexStringFromColor(*gray), "808080");

    EXPECT_FALSE(isColorNameCached("Red"));
    EXPECT_EQ(colorWithName("Red"), std::nullopt);  // case-sensitive
    EXPECT_TRUE(isColorNameCached("Red"));           // the miss is remembered...
    EXPECT_EQ(colorWithName("Red"), std::nullopt);  // ...and answered from the cache
    EXPECT_EQ(hexStringFromColor(*colorWithName("red")), "FF0000");

    // Only whole names match.
    for (const char* notAName : {"", "re", "ed", "aqua#00ffff,aquamarine", "red#", ",red"})
        EXPECT_EQ(colorWithName(notAName), std::nullopt) << notAName;
}

TEST(ColourHelpers, NameLookupsFromTwoThreads) {
    // Each thread alternates two hits and makes 50 distinct misses ten times over, so both threads
    // read and add cache entries at once.
    auto work = [] {
        for (int i = 0; i < 500; ++i) {
            auto c = colorWithName(i % 2 ? "teal" : "navy");
            if (!c) ADD_FAILURE();
            colorWithName("no-such-colour-" + std::to_string(i % 50));
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(hexStringFromColor(*colorWithName("teal")), "008080");
}

TEST(ColourHelpers, TextFormRoundTrips) {
    // Each colour goes to text and back, keeping its model and its components within 0.0005, half
    // of the last of three printed decimals.
    for (const Color& c : {rgb(0.25, 0.5, 0.75, 1), rgb(1, 0, 0.333, 0.5), grey(0.5, 1), grey(0.125, 0.25)}) {
        auto text = stringFromColor(c);
        ASSERT_TRUE(text);
        auto back = colorWithString(*text);
        ASSERT_TRUE(back) << *text;
        EXPECT_EQ(back->colorSpaceModel(), c.colorSpaceModel()) << *text;
        for (int i = 0; i < c.numberOfComponents(); ++i)
            EXPECT_NEAR(back->components()[std::size_t(i)], c.components()[std::size_t(i)], 0.0005) << *text;
    }
    // RGB prints four components and monochrome two, white then alpha, each to three decimals in
    // braces.
    EXPECT_EQ(stringFromColor(rgb(0.25, 0.5, 0.75)), "{0.250, 0.500, 0.750, 1.000}");
    EXPECT_EQ(stringFromColor(grey(0.5)), "{0.500, 1.000}");
    // Spaces around the braces and commas are allowed, and two numbers make a monochrome colour.
    ASSERT_TRUE(colorWithString(" { 0.1 ,0.2 } "));
    EXPECT_EQ(colorWithString(" { 0.1 ,0.2 } ")->colorSpaceModel(), platform::ColorSpaceModel::Monochrome);

    // These are rejected: counts other than two or four, missing commas or braces, trailing text,
    // empty slots and non-numbers.
    for (const char* bad : {"{1, 2, 3, 4, 5}", "{1 2}", "{1, 2} x", "1, 2}", "{1, 2, 3}", "{}", "{1,}", "{1", "",
                            "{a, b}", "{1}"})
        EXPECT_EQ(colorWithString(bad), std::nullopt) << bad;
}

TEST(ColourHelpers, ComponentsAndModels) {
    // A grey returns its white value for red, green and blue alike. Asking an RGB colour for white
    // throws AssertionFailure instead of returning a value.
    Color g = grey(0.4, 0.6);
    EXPECT_FLOAT_EQ(red(g), 0.4f);
    EXPECT_FLOAT_EQ(green(g), 0.4f);
    EXPECT_FLOAT_EQ(blue(g), 0.4f);
    EXPECT_FLOAT_EQ(white(g), 0.4f);
    Color c = rgb(0.1, 0.2, 0.3, 0.4);
    EXPECT_FLOAT_EQ(green(c), 0.2f);
    EXPECT_FLOAT_EQ(blue(c), 0.3f);
    try {
        white(c);
        ADD_FAILURE() << "white of an RGB colour must assert";
    } catch (const platform::AssertionFailure& e) {
        EXPECT_EQ(e.reason(), "Must be a Monochrome color to use -white");
    }
    EXPECT_EQ(colorSpaceString(c), "kCGColorSpaceModelRGB");
    EXPECT_EQ(colorSpaceString(g), "kCGColorSpaceModelMonochrome");
    EXPECT_TRUE(canProvideRGBComponents(g));
    float onlyAlpha = 0;
    // Null out-pointers are skipped, so alpha alone can be fetched.
    EXPECT_TRUE(redGreenBlueAlpha(g, nullptr, nullptr, nullptr, &onlyAlpha));
    EXPECT_FLOAT_EQ(onlyAlpha, 0.6f);
    // The component array is in RGBA order even for a grey: 0.4 at index 0 and alpha 0.6 at index
    // 3.
    auto array = arrayFromRGBAComponents(g);
    EXPECT_FLOAT_EQ(array[0], 0.4f);
    EXPECT_FLOAT_EQ(array[3], 0.6f);
}

TEST(ColourHelpers, Arithmetic) {
    Color light = rgb(0.8, 0.6, 0.9, 0.9);
    // Sums are clamped per component: 0.8 + 0.5 caps at 1, and 0.6 - 0.7 floors at 0.
    // colorByAdding leaves alpha 0.9 alone.
    expectRGBA(colorByAddingRedGreenBlueAlpha(light, 0.5, 0.5, 0.5, 0.5), 1, 1, 1, 1);  // never above 1
    expectRGBA(colorByAdding(light, -0.7f), 0.1f, 0, 0.2f, 0.9f);                     // nor below 0
    // Darkening to a value takes the smaller value per channel, and lightening takes the larger;
    // the four-value forms apply this to alpha too.
    expectRGBA(colorByDarkeningTo(Color::whiteColor(), 0.5), 0.5, 0.5, 0.5, 1);
    expectRGBA(colorByLighteningTo(Color::blackColor(), 0.25), 0.25, 0.25, 0.25, 1);
    expectRGBA(colorByMultiplyingBy(rgb(0.5, 1, 0.2, 0.8), 0.5), 0.25, 0.5, 0.1f, 0.8f);
    // 0.8 * 2 = 1.6 is clamped to 1, and alpha is scaled here: 0.9 * 0.5 = 0.45. The single-factor
    // multiply above left alpha at 0.8.
    expectRGBA(colorByMultiplyingByRedGreenBlueAlpha(light, 2, 0.5, 1, 0.5), 1, 0.3f, 0.9f, 0.45f);
    expectRGBA(colorByLighteningToRedGreenBlueAlpha(light, 0.9f, 0.1f, 1, 0), 0.9f, 0.6f, 1, 0.9f);
    expectRGBA(colorByDarkeningToRedGreenBlueAlpha(light, 0.9f, 0.1f, 1, 0), 0.8f, 0.1f, 0.9f, 0);

    Color other = grey(0.5, 0.1);  // its alpha is not used
    // Against grey 0.5 the products are 0.4, 0.3 and 0.45; the sums clamp to 1; lightening keeps
    // light's larger values; darkening brings each down to 0.5. Alpha stays 0.9 throughout.
    expectRGBA(colorByMultiplyingByColor(light, other), 0.4f, 0.3f, 0.45f, 0.9f);
    expectRGBA(colorByAddingColor(light, other), 1, 1, 1, 0.9f);
    expectRGBA(colorByLighteningToColor(light, other), 0.8f, 0.6f, 0.9f, 0.9f);
    expectRGBA(colorByDarkeningToColor(light, other), 0.5f, 0.5f, 0.5f, 0.9f);

    // The luminance of pure red is its red weight, 0.2126, returned as a grey that keeps alpha
    // 0.5.
    Color lum = colorByLuminanceMapping(rgb(1, 0, 0, 0.5));
    EXPECT_EQ(lum.colorSpaceModel(), platform::ColorSpaceModel::Monochrome);
    EXPECT_NEAR(white(lum), 0.2126f, 1e-5);
    EXPECT_NEAR(lum.alpha(), 0.5, 1e-6);
    EXPECT_EQ(rgbHex(rgb(1, 1, 1)), 0xFFFFFFu);
}

// Fifty draws, each RGB and opaque, with red, green and blue each between 0 and 1.
TEST(ColourHelpers, RandomColoursAreOpaqueAndInRange) {
    for (int i = 0; i < 50; ++i) {
        Color c = randomColor();
        EXPECT_EQ(c.colorSpaceModel(), platform::ColorSpaceModel::RGB);
        EXPECT_EQ(c.alpha(), 1);
        for (int k = 0; k < 3; ++k) {
            EXPECT_GE(c.components()[std::size_t(k)], 0);
            EXPECT_LE(c.components()[std::size_t(k)], 1);
        }
    }
}

}  // namespace
