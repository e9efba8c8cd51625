/*
 * Measures and draws strings on top of layoutText, passing kUnbounded (0) for any width or height
 * limit the caller does not give. Single-line helpers pass a line limit of 1 and rect-based ones
 * pass 0. Each draw helper lays the text out, draws it through drawTextLayout into the current
 * graphics context when one exists, and returns the laid-out size.
 */
#include "platform/ui/string_drawing.h"

#include "platform/ui/current_context.h"
#include "platform/ui/graphics_context.h"

namespace platform {

namespace {
constexpr double kUnbounded = 0;
}  // namespace

Size sizeWithFont(const std::string& text, const Font& font) {
    std::string oneLine = text;
    // Newlines become spaces, so the text is measured as a single line.
    for (auto& c : oneLine)
        if (c == '\n') c = ' ';
    return layoutText(oneLine, font, kUnbounded, kUnbounded, 1, LineBreakMode::Clip).size;
}

Size sizeWithFontForWidthLineBreakMode(const std::string& text, const Font& font, double width, LineBreakMode mode) {
    // Only the width is limited, and the layout keeps one line.
    return layoutText(text, font, width, kUnbounded, 1, mode).size;
}

Size sizeWithFontConstrainedToSize(const std::string& text, const Font& font, Size size) {
    return sizeWithFontConstrainedToSizeLineBreakMode(text, font, size, LineBreakMode::WordWrap);
}

Size sizeWithFontConstrainedToSizeLineBreakMode(const std::string& text, const Font& font, Size size, LineBreakMode mode) {
    // Both the width and the height of size limit the layout, with a line limit of 0.
    return layoutText(text, font, size.width, size.height, 0, mode).size;
}

void drawTextLayout(GraphicsContext& ctx, const TextLayout& layout, const Rect& rect, const Font& font, TextAlignment alignment) {
    double y = rect.origin.y;
    for (std::size_t i = 0; i < layout.lines.size(); ++i) {
        // Each line is placed by its own measured width: centring a 60-wide line in a 100-wide
        // rect moves it right by 20.
        double w = layout.lineWidths[i];
        double x = rect.origin.x;
        if (alignment == TextAlignment::Center) x += (rect.size.width - w) / 2;
        else if (alignment == TextAlignment::Right) x += rect.size.width - w;
        ctx.drawTextLine(layout.lines[i], Point{x, y}, font, w);
        // Lines advance by the font's line height whatever the rect's height.
        y += font.lineHeight();
    }
}

Size drawAtPointWithFont(const std::string& text, Point point, const Font& font) {
    auto layout = layoutText(text, font, kUnbounded, kUnbounded, 1, LineBreakMode::Clip);
    // Without a current context nothing is drawn, but the size is still returned.
    if (auto ctx = GraphicsGetCurrentContext()) drawTextLayout(*ctx, layout, Rect(point, layout.size), font, TextAlignment::Left);
    return layout.size;
}

Size drawAtPointForWidthWithFontLineBreakMode(const std::string& text, Point point, double width, const Font& font,
                                              LineBreakMode mode) {
    auto layout = layoutText(text, font, width, kUnbounded, 1, mode);
    // The drawing rect uses the requested width, so alignment works against that width rather than
    // the text's.
    if (auto ctx = GraphicsGetCurrentContext()) drawTextLayout(*ctx, layout, Rect(point, Size{width, layout.size.height}), font, TextAlignment::Left);
    return layout.size;
}

Size drawInRectWithFont(const std::string& text, const Rect& rect, const Font& font) {
    return drawInRectWithFontLineBreakModeAlignment(text, rect, font, LineBreakMode::WordWrap, TextAlignment::Left);
}

Size drawInRectWithFontLineBreakModeAlignment(const std::string& text, const Rect& rect, const Font& font,
                                              LineBreakMode mode, TextAlignment alignment) {
    // The rect's width and height both limit the layout, and the same rect positions the lines.
    auto layout = layoutText(text, font, rect.size.width, rect.size.height, 0, mode);
    if (auto ctx = GraphicsGetCurrentContext()) drawTextLayout(*ctx, layout, rect, font, alignment);
    return layout.size;
}

}  // namespace platform
