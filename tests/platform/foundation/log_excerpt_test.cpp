/*
 * Tests logExcerpt, which cuts long text at a whole UTF-8 character and appends an ellipsis and
 * the full byte length.
 */
#include "platform/foundation/log_excerpt.h"

#include <gtest/gtest.h>

TEST(LogExcerptTest, LongTextIsCutAtACharacterWithItsLengthNoted) {
    struct Case {
        std::string text;
        std::size_t limit;
        std::string excerpt;
    };
    const Case cases[] = {
        {"short", 5, "short"},
        {"", 0, ""},
        {"abcdef", 4, "abcd\xE2\x80\xA6 (6 bytes)"},
        // "é" is two bytes: a limit inside it keeps the character out whole.
        {"a\xC3\xA9z", 2, "a\xE2\x80\xA6 (4 bytes)"},
        {"a\xC3\xA9z", 3, "a\xC3\xA9\xE2\x80\xA6 (4 bytes)"},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::logExcerpt(c.text, c.limit), c.excerpt) << c.text;
    // The ellipsis is 3 bytes; " (1048576 bytes)" is 16.
    EXPECT_EQ(platform::logExcerpt(std::string(1 << 20, 'x')).size(), platform::kLogExcerptBytes + 3 + 16);
}
