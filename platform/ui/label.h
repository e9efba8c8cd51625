// Label: a read-only text in a font and colour, on one or more lines, aligned left,
// centred or right, wrapped or truncated by its line-break mode, and centred vertically
// in its bounds, all by the measuring model of text_layout.h.
//
// Defaults as on the phone: system font of 17 points, black text, white opaque
// background, one line, tail truncation, no touches.
//
// Main thread only.
#pragma once

#include <optional>
#include <string>

#include "platform/ui/font.h"
#include "platform/ui/text_layout.h"
#include "platform/ui/view.h"

namespace platform {

class Label : public View {
public:
    explicit Label(Rect frame = {});

    const std::string& text() const { return text_; }
    void setText(std::string text);
    const Font& font() const { return font_; }
    void setFont(Font font);
    const Color& textColor() const { return textColor_; }
    void setTextColor(Color color);
    const std::optional<Color>& highlightedTextColor() const { return highlightedTextColor_; }
    void setHighlightedTextColor(std::optional<Color> color);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a);
    LineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(LineBreakMode mode);
    // 0: as many as fit.
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int n);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool on);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool on);
    const std::optional<Color>& shadowColor() const { return shadowColor_; }
    void setShadowColor(std::optional<Color> c) { shadowColor_ = std::move(c); setNeedsDisplay(); }
    Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(Size s) { shadowOffset_ = s; setNeedsDisplay(); }
    bool adjustsFontSizeToFitWidth() const { return adjustsFontSize_; }
    void setAdjustsFontSizeToFitWidth(bool on) { adjustsFontSize_ = on; setNeedsDisplay(); }
    double minimumFontSize() const { return minimumFontSize_; }
    void setMinimumFontSize(double s) { minimumFontSize_ = s; setNeedsDisplay(); }

    // The lines as they are shown in the current bounds.
    TextLayout textLayout() const;
    // The font actually drawn (smaller when it adjusts to fit).
    Font effectiveFont() const;

    Size sizeThatFits(Size size) const override;
    void drawRect(const Rect& rect) override;
    std::string kindName() const override { return "Label"; }
    void describeAttributes(std::vector<std::string>& out) const override;

private:
    std::string text_;
    Font font_ = Font::systemFontOfSize(17);
    Color textColor_ = Color::blackColor();
    std::optional<Color> highlightedTextColor_;
    TextAlignment alignment_ = TextAlignment::Left;
    LineBreakMode lineBreakMode_ = LineBreakMode::TailTruncation;
    int numberOfLines_ = 1;
    bool highlighted_ = false;
    bool enabled_ = true;
    std::optional<Color> shadowColor_;
    Size shadowOffset_{0, -1};
    bool adjustsFontSize_ = false;
    double minimumFontSize_ = 0;
};

// "\"…\"" with quotes and newlines escaped, as the screen dump prints texts.
std::string quoted(const std::string& text);

}  // namespace platform
