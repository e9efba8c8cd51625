/*
 * Checks that rectFromString and sizeFromString read the brace text forms, putting 0 for any
 * number that is missing or unreadable and giving the zero value for text they cannot read. It
 * also checks that a rectangle's description reads back to the same rectangle.
 */
#include <gtest/gtest.h>

#include "platform/ui/geometry_text.h"

using platform::Rect;
using platform::Size;

TEST(GeometryTextTest, RectanglesAndSizesReadBackFromTheirTextForms) {
    // A missing height gives 0, text that breaks the form after the origin drops the size, and nan
    // or inf become 0.
    const std::pair<const char*, Rect> rects[] = {
        {"{{10, 20}, {300, 250}}", Rect(10, 20, 300, 250)},
        {"{{-1.5,2},{3e2, 4}}", Rect(-1.5, 2, 300, 4)},
        {"{{1, 2}, {3}}", Rect(1, 2, 3, 0)},
        {"{{1, 2}, x {3, 4}}", Rect(1, 2, 0, 0)},
        {"", Rect()},
        {"{{nan, inf}, {1, 2}}", Rect(0, 0, 1, 2)},
    };
    for (const auto& [text, rect] : rects) EXPECT_EQ(platform::rectFromString(text), rect) << text;
    Rect described(0.5, 1, 320, 50);
    EXPECT_EQ(platform::rectFromString(described.description()), described);

    EXPECT_EQ(platform::sizeFromString("{200, 70}"), (Size{200, 70}));
    EXPECT_EQ(platform::sizeFromString("{200}"), (Size{200, 0}));
    EXPECT_EQ(platform::sizeFromString("size"), (Size{}));
}
