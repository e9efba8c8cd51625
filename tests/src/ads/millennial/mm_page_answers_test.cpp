// The readers of a Millennial page's answers: colours, booleans, numbers, pairs and URLs.
#include "src/ads/millennial/mm_page_answers.h"

#include <gtest/gtest.h>

namespace millennial {
namespace {

// One colour case is an answer, the channels it should read as, and whether it should fall back to
// black. When it falls back, the four channel fields are not compared.
struct ColorCase {
    const char* answer;
    double red, green, blue, alpha;
    bool greyScaleBlack;  // the platform's black: no answer the page could be read from
};

class PageColorTest : public ::testing::TestWithParam<ColorCase> {};

// Fallback cases are compared with blackColor itself, not with a colour built from 0, 0, 0 and 1.
TEST_P(PageColorTest, ReadsTheAnswer) {
    const ColorCase& c = GetParam();
    platform::Color color = readPageColor(c.answer);
    if (c.greyScaleBlack) {
        EXPECT_EQ(color, platform::Color::blackColor()) << c.answer;
        return;
    }
    EXPECT_EQ(color, platform::Color::colorWithRedGreenBlueAlpha(c.red, c.green, c.blue, c.alpha)) << c.answer;
}

// Worked hex case: "FF8000" gives red 0xFF/255 = 1, green 0x80 = 128, so 128/255 ≈ 0.502, and blue
// 0. Alpha is always 1 for hex answers.
INSTANTIATE_TEST_SUITE_P(
    Answers, PageColorTest,
    ::testing::Values(ColorCase{"0.2,0.4,0.6", 0.2, 0.4, 0.6, 1, false},
                      ColorCase{"0.2, 0.4, 0.6, 0.5", 0.2, 0.4, 0.6, 0.5, false},
                      ColorCase{"FF8000", 1, 128 / 255.0, 0, 1, false},
                      ColorCase{"#FF8000", 1, 128 / 255.0, 0, 1, false},
                      ColorCase{"#ff8000", 1, 128 / 255.0, 0, 1, false},
                      ColorCase{" ff8000\n", 1, 128 / 255.0, 0, 1, false},
                      ColorCase{"F80A", 0, 0, 0, 1, true},       // four hex digits
                      ColorCase{"#F80", 0, 0, 0, 1, true},
                      ColorCase{"FF80ZZ", 0, 0, 0, 1, true},     // not hexadecimal
                      ColorCase{"##FF8000", 0, 0, 0, 1, true},   // one "#" is dropped, not two
                      ColorCase{"1,2", 0, 0, 0, 1, true},        // two parts
                      ColorCase{"0.1,0.2,0.3,0.4,0.5", 0, 0, 0, 1, true},  // five parts
                      ColorCase{"", 0, 0, 0, 1, true}));

// Both readers get the same answers. "YES" and "t" read as true but as the number 0. "  7.5px"
// reads as 7.5 despite the leading spaces and trailing unit. "-2" reads as true and as -2. The
// empty answer is false and 0.
TEST(PageAnswerTest, BooleansAndNumbersFollowThePlatformsReadings) {
    struct Case {
        const char* answer;
        bool boolean;
        double number;
    };
    for (const Case& c : {Case{"true", true, 0}, Case{"YES", true, 0}, Case{"t", true, 0}, Case{"1", true, 1},
                          Case{"  7.5px", true, 7.5}, Case{"false", false, 0}, Case{"0", false, 0},
                          Case{"no", false, 0}, Case{"", false, 0}, Case{"-2", true, -2}}) {
        EXPECT_EQ(readPageBoolean(c.answer), c.boolean) << c.answer;
        EXPECT_DOUBLE_EQ(readPageNumber(c.answer), c.number) << c.answer;
    }
    // readPageInteger truncates rather than rounds: "53.9" gives 53.
    EXPECT_EQ(readPageInteger("53.9"), 53);
}

TEST(PageAnswerTest, PairsReadTwoNumbersAndAMissingOneAsZero) {
    EXPECT_EQ(readPagePair("300,200"), std::make_pair(300.0, 200.0));
    EXPECT_EQ(readPagePair(" 0, 40"), std::make_pair(0.0, 40.0));
    // Parts past the second are ignored.
    EXPECT_EQ(readPagePair("300,200,9"), std::make_pair(300.0, 200.0));
    EXPECT_EQ(readPagePair("300"), std::make_pair(300.0, 0.0));  // one part: no reading past the end
    // Parts that are not numbers read as 0.
    EXPECT_EQ(readPagePair("a,b"), std::make_pair(0.0, 0.0));
}

// An empty answer yields no URL. The space in the path is percent-escaped to %20, and the rest of
// the address is kept as given.
TEST(PageAnswerTest, URLsAreEscapedBeforeTheyAreMade) {
    EXPECT_FALSE(readPageURL("").has_value());
    auto url = readPageURL("http://127.0.0.1/landing page?x=1");
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->absoluteString(), "http://127.0.0.1/landing%20page?x=1");
}

}  // namespace
}  // namespace millennial
