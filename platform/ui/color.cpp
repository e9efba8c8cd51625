/*
 * Builds immutable colour values in one of two layouts in a four-slot array. Monochrome keeps
 * white and alpha in the first two slots with the rest zero; RGB uses all four. Every factory and
 * the alpha setter clamp components to 0..1. The accessors choose slots by model.
 */
#include "platform/ui/color.h"

#include <algorithm>

#include "platform/foundation/format.h"

namespace platform {

namespace {
// For example, 1.2 becomes 1 and -0.1 becomes 0.
double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
}  // namespace

Color Color::colorWithRedGreenBlueAlpha(double r, double g, double b, double a) {
    Color c;
    c.model_ = ColorSpaceModel::RGB;
    c.c_ = {clamp01(r), clamp01(g), clamp01(b), clamp01(a)};
    return c;
}

Color Color::colorWithWhiteAlpha(double w, double a) {
    Color c;
    c.model_ = ColorSpaceModel::Monochrome;
    // The unused slots are zeroed so the defaulted operator== compares two monochrome colours by
    // white and alpha alone.
    c.c_ = {clamp01(w), clamp01(a), 0, 0};
    return c;
}

Color Color::blackColor() { return colorWithWhiteAlpha(0, 1); }
Color Color::darkGrayColor() { return colorWithWhiteAlpha(1.0 / 3, 1); }
Color Color::lightGrayColor() { return colorWithWhiteAlpha(2.0 / 3, 1); }
Color Color::whiteColor() { return colorWithWhiteAlpha(1, 1); }
Color Color::grayColor() { return colorWithWhiteAlpha(0.5, 1); }
Color Color::redColor() { return colorWithRedGreenBlueAlpha(1, 0, 0, 1); }
Color Color::greenColor() { return colorWithRedGreenBlueAlpha(0, 1, 0, 1); }
Color Color::blueColor() { return colorWithRedGreenBlueAlpha(0, 0, 1, 1); }
Color Color::cyanColor() { return colorWithRedGreenBlueAlpha(0, 1, 1, 1); }
Color Color::yellowColor() { return colorWithRedGreenBlueAlpha(1, 1, 0, 1); }
Color Color::magentaColor() { return colorWithRedGreenBlueAlpha(1, 0, 1, 1); }
Color Color::orangeColor() { return colorWithRedGreenBlueAlpha(1, 0.5, 0, 1); }
Color Color::purpleColor() { return colorWithRedGreenBlueAlpha(0.5, 0, 0.5, 1); }
Color Color::brownColor() { return colorWithRedGreenBlueAlpha(0.6, 0.4, 0.2, 1); }
Color Color::clearColor() { return colorWithWhiteAlpha(0, 0); }
// Given as 8-bit channel values scaled by 1/255.
Color Color::groupTableViewBackgroundColor() { return colorWithRedGreenBlueAlpha(197 / 255.0, 204 / 255.0, 212 / 255.0, 1); }
Color Color::darkTextColor() { return colorWithWhiteAlpha(0, 1); }
Color Color::lightTextColor() { return colorWithWhiteAlpha(1, 0.6); }

double Color::alpha() const { return model_ == ColorSpaceModel::Monochrome ? c_[1] : c_[3]; }

std::array<double, 4> Color::rgba() const {
    // A monochrome colour maps to RGB by repeating white; for example, white 0.5 alpha 1 gives
    // 0.5, 0.5, 0.5, 1.
    if (model_ == ColorSpaceModel::Monochrome) return {c_[0], c_[0], c_[0], c_[1]};
    return c_;
}

// The model is kept; only the alpha slot of that model changes, clamped like the factories.
Color Color::colorWithAlphaComponent(double a) const {
    Color c = *this;
    if (model_ == ColorSpaceModel::Monochrome) c.c_[1] = clamp01(a);
    else c.c_[3] = clamp01(a);
    return c;
}

std::string Color::description() const {
    // %g drops trailing zeros, so opaque mid-grey prints as "white 0.5 1".
    if (model_ == ColorSpaceModel::Monochrome) return format("white %g %g", c_[0], c_[1]);
    return format("rgb %g %g %g %g", c_[0], c_[1], c_[2], c_[3]);
}

}  // namespace platform
