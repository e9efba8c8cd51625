// The checks every reader of XML from outside makes before parsing, on what they are given
// at the edges: an empty text (which may point nowhere) is neither refused nor read.
#include "platform/foundation/xml_input_limits.h"

#include <gtest/gtest.h>

#include <string>

TEST(XMLInputLimitsTest, AnEmptyTextPassesTheChecks) {
    EXPECT_FALSE(platform::xmlHasTagWithTooManyAttributes(std::string_view()));
    EXPECT_FALSE(platform::xmlInputRefusal(std::string_view()));
    EXPECT_FALSE(platform::xmlInputRefusal(std::string()));
}
