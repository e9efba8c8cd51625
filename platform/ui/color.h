// Color: an immutable colour in one of the two colour-space models the screens use,
// monochrome (white, alpha) or RGB (red, green, blue, alpha), components 0..1.
//
// A plain value. Where the platform lets a colour be absent ("no background colour"),
// the interfaces take std::optional<Color>.
//
//   auto tint = platform::Color::colorWithRedGreenBlueAlpha(226 / 255.0, 231 / 255.0, 237 / 255.0, 0.5);
//   auto grey = platform::Color::darkGrayColor();
//
// Any thread.
#pragma once

#include <array>
#include <string>

namespace platform {

// The platform's colour-space model numbers.
enum class ColorSpaceModel { Unknown = -1, Monochrome = 0, RGB = 1, CMYK = 2, Lab = 3, DeviceN = 4, Indexed = 5, Pattern = 6 };

class Color {
public:
    // Opaque black.
    Color() = default;

    static Color colorWithRedGreenBlueAlpha(double red, double green, double blue, double alpha);
    static Color colorWithWhiteAlpha(double white, double alpha);

    // The platform's named colours.
    static Color blackColor();
    static Color darkGrayColor();    // white 1/3
    static Color lightGrayColor();   // white 2/3
    static Color whiteColor();
    static Color grayColor();        // white 1/2
    static Color redColor();
    static Color greenColor();
    static Color blueColor();
    static Color cyanColor();
    static Color yellowColor();
    static Color magentaColor();
    static Color orangeColor();      // 1, 0.5, 0
    static Color purpleColor();      // 0.5, 0, 0.5
    static Color brownColor();       // 0.6, 0.4, 0.2
    static Color clearColor();       // white 0, alpha 0
    static Color groupTableViewBackgroundColor();
    static Color darkTextColor();
    static Color lightTextColor();

    ColorSpaceModel colorSpaceModel() const { return model_; }
    // The components of the model in order: white, alpha or red, green, blue, alpha.
    int numberOfComponents() const { return model_ == ColorSpaceModel::Monochrome ? 2 : 4; }
    const std::array<double, 4>& components() const { return c_; }

    double alpha() const;
    // Red, green, blue, alpha in RGB terms (a monochrome colour gives its white three times).
    std::array<double, 4> rgba() const;

    Color colorWithAlphaComponent(double alpha) const;

    bool operator==(const Color&) const = default;
    // "rgb 1 0.5 0 1" / "white 0.5 1".
    std::string description() const;

private:
    ColorSpaceModel model_ = ColorSpaceModel::Monochrome;
    std::array<double, 4> c_{0, 1, 0, 0};
};

}  // namespace platform
