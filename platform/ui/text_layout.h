// Text layout: the one deterministic model by which every text is measured, wrapped,
// truncated and placed, for labels, text drawing and the screen dump alike.
//
// The model:
//   - every character (Unicode code point) advances font.advance() = 0.5 x point size;
//   - a line is font.lineHeight() = ceil(1.2 x point size) high;
//   - a measured width is rounded up to a whole point;
//   - word wrap breaks lines at spaces (the spaces at a break are dropped); a word wider
//     than the line is broken between characters; "\n" always ends a line;
//   - character wrap breaks between any two characters;
//   - clip keeps each line's first characters that fit;
//   - truncation (head, middle and tail alike are shortened at the tail here) ends the
//     last line that fits with "…" (one character) when more text would follow;
//   - a maximum of 0 lines means as many as the height allows (unbounded without a height).
//
// Any thread.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/font.h"
#include "platform/ui/geometry.h"

namespace platform {

enum class LineBreakMode { WordWrap = 0, CharacterWrap = 1, Clip = 2, HeadTruncation = 3, TailTruncation = 4, MiddleTruncation = 5 };
enum class TextAlignment { Left = 0, Center = 1, Right = 2 };

struct TextLayout {
    std::vector<std::string> lines;
    std::vector<double> lineWidths;  // whole points
    Size size;                       // widest line by lines x line height
    bool truncated = false;
};

// Width of `text` on one line (newlines count as characters), rounded up.
double textWidth(const std::string& text, const Font& font);
// Number of code points.
std::size_t characterCount(const std::string& text);

// Lays `text` out in a box `maxWidth` wide and `maxHeight` high (<= 0: unbounded), with at
// most `maxLines` lines (0: no limit).
TextLayout layoutText(const std::string& text, const Font& font, double maxWidth, double maxHeight,
                      int maxLines, LineBreakMode mode);

}  // namespace platform
