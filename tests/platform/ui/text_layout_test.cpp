/*
 * Checks text measurement and line breaking against fixed metrics: each character is half the font
 * size wide, and lines are 18 points for bold 15 and 12 points for plain 10. Parameterized cases
 * cover word and character wrapping, hard newlines, tail truncation and clipping. Two further
 * tests cover a height limit, and heights too large to count as lines.
 */
#include "platform/ui/text_layout.h"

#include <gtest/gtest.h>

#include <limits>

namespace platform {
namespace {

TEST(TextLayout, MeasuresByTheDocumentedModel) {
    Font f = Font::boldSystemFontOfSize(15);
    EXPECT_EQ(f.lineHeight(), 18);
    EXPECT_EQ(textWidth("Hello", f), 38);  // 5 x 7.5 = 37.5, rounded up
    // Each é is two UTF-8 bytes but one character: 3 x 7.5 = 22.5, rounded up to 23.
    EXPECT_EQ(textWidth("\xC3\xA9t\xC3\xA9", f), 23);  // three characters, not five bytes
}

struct WrapCase {
    const char* text;
    double width;
    int maxLines;
    LineBreakMode mode;
    std::vector<std::string> lines;
};

class Wrap : public ::testing::TestWithParam<WrapCase> {};

TEST_P(Wrap, BreaksLinesAsDocumented) {
    const auto& c = GetParam();
    Font f = Font::systemFontOfSize(10);  // 5 points a character, lines of 12
    // Width 50 holds exactly 10 characters. The cases with a height of 0 and maxLines of 0 wrap
    // all of the text, with no limit on the lines.
    auto layout = layoutText(c.text, f, c.width, 0, c.maxLines, c.mode);
    EXPECT_EQ(layout.lines, c.lines);
    // The height is 12 points for each line laid out.
    EXPECT_EQ(layout.size.height, 12.0 * c.lines.size());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Wrap,
    ::testing::Values(
        WrapCase{"one two three", 50, 0, LineBreakMode::WordWrap, {"one two", "three"}},
        WrapCase{"abcdefghijkl", 25, 0, LineBreakMode::WordWrap, {"abcde", "fghij", "kl"}},
        WrapCase{"line\nnext", 500, 0, LineBreakMode::WordWrap, {"line", "next"}},
        WrapCase{"abcdefghij", 30, 0, LineBreakMode::CharacterWrap, {"abcdef", "ghij"}},
        WrapCase{"one two three four", 50, 1, LineBreakMode::TailTruncation, {"one two t\xE2\x80\xA6"}},
        WrapCase{"one two three four five", 50, 2, LineBreakMode::TailTruncation, {"one two", "three fou\xE2\x80\xA6"}},
        WrapCase{"one two three four", 50, 2, LineBreakMode::TailTruncation, {"one two", "three four"}},
        WrapCase{"one two three four", 50, 1, LineBreakMode::Clip, {"one two th"}},
        WrapCase{"short", 50, 1, LineBreakMode::TailTruncation, {"short"}}));

TEST(TextLayout, HeightLimitsTheLines) {
    Font f = Font::systemFontOfSize(10);
    // Width 5 holds one character per line. Height 30 holds two 12-point lines (24), so the rest
    // is cut and the layout is marked truncated.
    auto layout = layoutText("a b c d e f", f, 5, 30, 0, LineBreakMode::WordWrap);
    EXPECT_EQ(layout.lines.size(), 2u);
    EXPECT_TRUE(layout.truncated);
}

TEST(TextLayout, AHeightOfMoreLinesThanCanBeCountedLimitsNothing) {
    Font f = Font::systemFontOfSize(10);
    // A height of 1e300 or infinity still leaves all three one-letter lines untruncated.
    for (double height : {1e300, std::numeric_limits<double>::infinity()}) {
        auto layout = layoutText("a b c", f, 5, height, 0, LineBreakMode::WordWrap);
        EXPECT_EQ(layout.lines.size(), 3u) << height;
        EXPECT_FALSE(layout.truncated) << height;
    }
}

}  // namespace
}  // namespace platform
