// Colour helpers on the UI stand-in's colour type (platform::Color): colours from
// hexadecimal numbers and text, from CSS colour names and from their own "{r, g, b, a}"
// text form; hexadecimal and text output; component access; component-wise arithmetic.
// The entry page writes the configured story-title colour into its HTML with
// hexStringFromColor.
//
// Components are read as single-precision values from 0 to 1. A colour is "RGB-capable"
// when its model is monochrome or RGB (a monochrome colour reports its white value as
// red, green and blue); operations that need components assert it (the platform's
// assertion: platform::AssertionFailure). The colour's model and alpha are the colour
// type's own colorSpaceModel() and alpha().
//
//   auto title = colorWithName("darkslategray");           // std::optional
//   std::string hex = hexStringFromColor(*title);           // "2F4F4F"
//   auto back = colorWithString(*stringFromColor(*title));  // the same colour, to 3 decimals
//
// Any thread: colorWithName's cache (filled as names are asked for, never emptied) is
// guarded by its own lock; everything else keeps no state.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/color.h"

// The 147 CSS colour keywords: ",name#rrggbb" each, lower case, in alphabetical order.
extern const char* const kColorNameTable;

// --- Making colours ----------------------------------------------------------------------------

// Opaque colour from 0xRRGGBB (each byte / 255).
platform::Color colorWithRGBHex(std::uint32_t hex);
// A hexadecimal number scanned from the text (leading blanks and an "0x" prefix allowed);
// nothing when the text does not begin with one.
std::optional<platform::Color> colorWithHexString(std::string_view text);
// The CSS colour of that (lower-case) name, through the process-wide cache; nothing for a
// name not in the table (remembered too).
std::optional<platform::Color> colorWithName(std::string_view name);
// The same lookup without the cache.
std::optional<platform::Color> searchForColorByName(std::string_view name);
// Parses what stringFromColor writes: "{white, alpha}" or "{red, green, blue, alpha}".
std::optional<platform::Color> colorWithString(std::string_view text);
// Opaque colour of three independent random() / 2^31 values.
platform::Color randomColor();

// Whether colorWithName has answered `name` before (for tests).
bool isColorNameCached(std::string_view name);

// --- Reading colours ---------------------------------------------------------------------------

// "kCGColorSpaceModelRGB" and the like; "Not a valid color space" for anything else.
std::string colorSpaceString(const platform::Color& color);
bool canProvideRGBComponents(const platform::Color& color);
float red(const platform::Color& color);
float green(const platform::Color& color);
float blue(const platform::Color& color);
float white(const platform::Color& color);  // monochrome colours only
// Fills the out-arguments that are given; false (nothing filled) for a model that is not RGB-capable.
bool redGreenBlueAlpha(const platform::Color& color, float* red, float* green, float* blue, float* alpha);
// 0xRRGGBB with each component clamped to 0..1, times 255, rounded.
std::uint32_t rgbHex(const platform::Color& color);
// rgbHex as six upper-case hexadecimal digits ("FF8000").
std::string hexStringFromColor(const platform::Color& color);
// "{%0.3f, %0.3f}" (white, alpha) or "{%0.3f, %0.3f, %0.3f, %0.3f}" (red, green, blue, alpha).
std::optional<std::string> stringFromColor(const platform::Color& color);
std::array<float, 4> arrayFromRGBAComponents(const platform::Color& color);

// --- Arithmetic (results are RGB colours, every component clamped to 0..1) ----------------------

// Grey of 0.2126 red + 0.7152 green + 0.0722 blue, same alpha.
platform::Color colorByLuminanceMapping(const platform::Color& color);
platform::Color colorByMultiplyingByRedGreenBlueAlpha(const platform::Color& color, float red, float green, float blue,
                                                      float alpha);
platform::Color colorByAddingRedGreenBlueAlpha(const platform::Color& color, float red, float green, float blue,
                                               float alpha);
// Component-wise maximum.
platform::Color colorByLighteningToRedGreenBlueAlpha(const platform::Color& color, float red, float green, float blue,
                                                     float alpha);
// Component-wise minimum.
platform::Color colorByDarkeningToRedGreenBlueAlpha(const platform::Color& color, float red, float green, float blue,
                                                    float alpha);
// One value for red, green and blue; alpha 1 for multiplying and darkening, 0 for adding and lightening.
platform::Color colorByMultiplyingBy(const platform::Color& color, float f);
platform::Color colorByAdding(const platform::Color& color, float f);
platform::Color colorByLighteningTo(const platform::Color& color, float f);
platform::Color colorByDarkeningTo(const platform::Color& color, float f);
// The other colour's red, green and blue, with the alpha above.
platform::Color colorByMultiplyingByColor(const platform::Color& color, const platform::Color& other);
platform::Color colorByAddingColor(const platform::Color& color, const platform::Color& other);
platform::Color colorByLighteningToColor(const platform::Color& color, const platform::Color& other);
platform::Color colorByDarkeningToColor(const platform::Color& color, const platform::Color& other);
