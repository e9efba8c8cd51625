#include "platform/ui/label.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/ui/current_context.h"
#include "platform/ui/graphics_context.h"
#include "platform/ui/string_drawing.h"

namespace platform {

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') out += "\\n";
        else out += c;
    }
    return out + "\"";
}

Label::Label(Rect frame) : View(frame) {
    setBackgroundColor(Color::whiteColor());
    setUserInteractionEnabled(false);
    setContentMode(ViewContentMode::Redraw);
}

void Label::setText(std::string text) {
    if (text == text_) return;
    text_ = std::move(text);
    setNeedsDisplay();
}

void Label::setFont(Font font) {
    font_ = std::move(font);
    setNeedsDisplay();
}

void Label::setTextColor(Color color) {
    textColor_ = color;
    setNeedsDisplay();
}

void Label::setHighlightedTextColor(std::optional<Color> color) {
    highlightedTextColor_ = std::move(color);
    setNeedsDisplay();
}

void Label::setTextAlignment(TextAlignment a) {
    alignment_ = a;
    setNeedsDisplay();
}

void Label::setLineBreakMode(LineBreakMode mode) {
    lineBreakMode_ = mode;
    setNeedsDisplay();
}

void Label::setNumberOfLines(int n) {
    numberOfLines_ = n < 0 ? 0 : n;
    setNeedsDisplay();
}

void Label::setHighlighted(bool on) {
    highlighted_ = on;
    setNeedsDisplay();
}

void Label::setEnabled(bool on) {
    enabled_ = on;
    setNeedsDisplay();
}

Font Label::effectiveFont() const {
    if (!adjustsFontSize_ || numberOfLines_ != 1 || bounds().size.width <= 0) return font_;
    double floor = minimumFontSize_ > 0 ? minimumFontSize_ : 1;
    // The size steps down a point at a time until the text fits, stopping at the floor. The
    // text widens with the size, so the first step that fits is found by halving the range of
    // steps: a font of a million points is settled in a few dozen measures, not a million.
    // Past 2^52 points a step of one no longer changes the size, so larger ones start there.
    double start = std::min(font_.pointSize(), 0x1p52);
    auto sizeAfter = [&](std::uint64_t steps) { return std::max(floor, start - double(steps)); };
    auto fitsAfter = [&](std::uint64_t steps) {
        return textWidth(text_, font_.fontWithSize(sizeAfter(steps))) <= bounds().size.width;
    };
    if (!(font_.pointSize() > floor) || textWidth(text_, font_) <= bounds().size.width) return font_;
    if (!(start > floor)) return font_.fontWithSize(floor);
    // The last step reaches the floor, which is kept whether the text fits or not.
    std::uint64_t low = 1, high = std::uint64_t(std::ceil(start - floor));
    while (low < high) {
        std::uint64_t middle = low + (high - low) / 2;
        if (fitsAfter(middle)) high = middle;
        else low = middle + 1;
    }
    return font_.fontWithSize(sizeAfter(low));
}

TextLayout Label::textLayout() const {
    Font f = effectiveFont();
    Size b = bounds().size;
    return layoutText(text_, f, b.width, b.height, numberOfLines_, lineBreakMode_);
}

Size Label::sizeThatFits(Size size) const {
    double width = numberOfLines_ == 1 ? 0 : size.width;
    return layoutText(text_, font_, width, 0, numberOfLines_, lineBreakMode_).size;
}

void Label::drawRect(const Rect&) {
    auto ctx = GraphicsGetCurrentContext();
    if (!ctx || text_.empty()) return;
    Font f = effectiveFont();
    auto layout = textLayout();
    Rect b = bounds();
    double top = b.origin.y + (b.size.height - layout.size.height) / 2;
    Rect area(b.origin.x, top, b.size.width, layout.size.height);
    if (shadowColor_) {
        ctx->setFillColor(*shadowColor_);
        drawTextLayout(*ctx, layout, area.offset(shadowOffset_.width, shadowOffset_.height), f, alignment_);
    }
    Color color = highlighted_ && highlightedTextColor_ ? *highlightedTextColor_ : textColor_;
    if (!enabled_) color = color.colorWithAlphaComponent(color.alpha() * 0.44);
    ctx->setFillColor(color);
    drawTextLayout(*ctx, layout, area, f, alignment_);
}

void Label::describeAttributes(std::vector<std::string>& out) const { out.push_back("text=" + quoted(text_)); }

}  // namespace platform
