// Font: a typeface name and a point size. Text is measured by one deterministic model
// (text_layout.h), not by the glyphs of a real font, so measurements are the same on every
// machine; rendering to pixels uses a Debian font scaled to the measured widths.
//
// A plain value. Any thread.
//
//   auto f = platform::Font::boldSystemFontOfSize(15);
//   double h = f.lineHeight();   // 18
#pragma once

#include <string>

namespace platform {

class Font {
public:
    // The system font of 17 points (the label default).
    Font() = default;
    Font(std::string name, double pointSize);

    static Font systemFontOfSize(double size);
    static Font boldSystemFontOfSize(double size);
    static Font italicSystemFontOfSize(double size);
    // Any name is accepted; a name containing "Bold" is drawn bold.
    static Font fontWithNameSize(const std::string& name, double size);

    static double systemFontSize() { return 14; }
    static double smallSystemFontSize() { return 12; }
    static double labelFontSize() { return 17; }
    static double buttonFontSize() { return 18; }

    Font fontWithSize(double size) const { return Font(name_, size); }

    const std::string& fontName() const { return name_; }
    std::string familyName() const;
    double pointSize() const { return size_; }
    bool isBold() const;
    bool isItalic() const;

    // The measuring model (see text_layout.h).
    double advance() const { return size_ * 0.5; }   // per character
    double lineHeight() const;                       // ceil(1.2 x size)
    double ascender() const { return size_ * 0.95; }
    double descender() const { return -size_ * 0.25; }

    bool operator==(const Font&) const = default;
    // "Helvetica-Bold 15"
    std::string description() const;

private:
    std::string name_ = "Helvetica";
    double size_ = 17;
};

}  // namespace platform
