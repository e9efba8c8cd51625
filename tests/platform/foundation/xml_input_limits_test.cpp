// The checks every reader of XML from outside makes before parsing, on what they are given
// at the edges: an empty text (which may point nowhere) is neither refused nor read, and a
// crowded tag is found wherever it starts and ends.
#include "platform/foundation/xml_input_limits.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/markup_attribute_scan.h"
#include "tests/support/xml_input_limit_shapes.h"

TEST(XMLInputLimitsTest, AnEmptyTextPassesTheChecks) {
    EXPECT_FALSE(platform::xmlHasTagWithTooManyAttributes(std::string_view()));
    EXPECT_FALSE(platform::xmlInputRefusal(std::string_view()));
    EXPECT_FALSE(platform::xmlInputRefusal(std::string()));
}

// The look before the full scan reads the text sixteen bytes at a time: a tag past the
// bound is found wherever it starts and ends among those pieces, and tags at the bound pass
// however many follow each other.
TEST(XMLInputLimitsTest, ACrowdedTagIsFoundWhereverItStands) {
    const std::size_t bound = platform::kMostAttributesInOneTag;
    const std::string crowded = testsupport::tagWithAttributes("r", bound + 1);
    const std::string full = testsupport::tagWithAttributes("r", bound);
    struct Case {
        const char* what;
        std::string text;
        bool crowded;
    };
    const std::string after(40, 'y');
    for (std::size_t offset = 0; offset < 40; ++offset) {
        // The look starts at the first '<': the text after it sets where its pieces end.
        const std::string before = "<d>" + std::string(offset, 'x');
        const Case cases[] = {
            {"a crowded tag", before + crowded + "/></d>" + after, true},
            {"a crowded tag at the end", before + crowded, true},
            {"a crowded tag after an '=' in text", before + "a=b" + crowded + "/>" + after, true},
            {"tags at the bound", before + full + "/>" + full + "/>" + full + "/></d>" + after, false},
            {"tags at the bound and text of '='", before + full + "/>" + std::string(bound, '=') + after, false},
        };
        for (const Case& c : cases)
            EXPECT_EQ(platform::xmlHasTagWithTooManyAttributes(c.text), c.crowded) << c.what << ", offset " << offset;
    }
}
