// String drawing: measuring and drawing text with a font, as the phone's string additions
// do, by the model of text_layout.h. Drawing goes into the current graphics context
// (current_context.h) in its fill colour; without a context it only measures.
//
//   platform::Size s = platform::sizeWithFontConstrainedToSizeLineBreakMode(
//       title, platform::Font::boldSystemFontOfSize(15), {280, 1000}, platform::LineBreakMode::WordWrap);
//   platform::drawInRectWithFontLineBreakModeAlignment(updated, rect, font, LineBreakMode::TailTruncation,
//                                                       TextAlignment::Left);
//
// Any thread (each has its own current context).
#pragma once

#include <string>

#include "platform/ui/font.h"
#include "platform/ui/geometry.h"
#include "platform/ui/text_layout.h"

namespace platform {

class GraphicsContext;

// One line.
Size sizeWithFont(const std::string& text, const Font& font);
Size sizeWithFontForWidthLineBreakMode(const std::string& text, const Font& font, double width, LineBreakMode mode);
// Wrapped into a box; the height allows whole lines only.
Size sizeWithFontConstrainedToSize(const std::string& text, const Font& font, Size size);
Size sizeWithFontConstrainedToSizeLineBreakMode(const std::string& text, const Font& font, Size size, LineBreakMode mode);

Size drawAtPointWithFont(const std::string& text, Point point, const Font& font);
Size drawAtPointForWidthWithFontLineBreakMode(const std::string& text, Point point, double width, const Font& font,
                                              LineBreakMode mode);
Size drawInRectWithFont(const std::string& text, const Rect& rect, const Font& font);
Size drawInRectWithFontLineBreakModeAlignment(const std::string& text, const Rect& rect, const Font& font,
                                              LineBreakMode mode, TextAlignment alignment);

// Draws laid-out lines from the top of `rect`, each aligned within its width.
void drawTextLayout(GraphicsContext& context, const TextLayout& layout, const Rect& rect, const Font& font,
                    TextAlignment alignment);

}  // namespace platform
