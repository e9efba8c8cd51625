// Composing and limiting a tweet, counted in UTF-16 units as the platform's strings are.
#include <gtest/gtest.h>

#include "platform/foundation/concatenated.h"
#include "platform/foundation/strings.h"
#include "src/share/screen/tweet_text.h"

namespace {

// Repeats piece the given number of times; zero gives "".
std::string repeat(const std::string& piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// link30 is 19 + 11 = 30 characters and link140 is 19 + 121 = 140, which already fills the limit,
// so no cut of the title can help and it is kept whole. With the leading "a", 105 units end just
// after the 52nd clef; without it the 105th unit is the first half of the 53rd, so 104 are kept.
TEST(TweetTextTest, TitleAndLinkFitTheLimit) {
    const std::string link30 = "http://example.org/" + std::string(11, 'a');
    const std::string link140 = "http://example.org/" + std::string(121, 'a');
    const std::string clef = "\xF0\x9D\x84\x9E";  // one character, two UTF-16 units
    struct Case {
        std::string title, link;
        std::string text;
    } cases[] = {
        {"Short", "http://x.y/z", "Short: http://x.y/z"},
        {std::string(105, 't'), link30, std::string(105, 't') + ": " + link30},
        {std::string(200, 't'), link30, std::string(105, 't') + "...: " + link30},
        {std::string(200, 't'), link140, std::string(200, 't') + ": " + link140},  // the title is kept whole
        // A cut that would fall inside a pair keeps one unit fewer.
        {platform::concatenated("a", repeat(clef, 60)), link30, platform::concatenated("a", repeat(clef, 52), "...: ", link30)},
        {repeat(clef, 60), link30, repeat(clef, 52) + "...: " + link30},
    };
    for (const auto& c : cases) {
        std::string text = composeTweet(c.title, c.link);
        EXPECT_EQ(text, c.text) << c.title;
        EXPECT_TRUE(platform::isValidUTF8(text));
    }
    // 105 + "..." + ": " + 30 comes to exactly 140 UTF-16 units.
    EXPECT_EQ(platform::utf16Length(composeTweet(std::string(200, 't'), link30)), 140u);
}

// 139 x's and a clef make 141 units, with the 140th being half a pair, so only the 139 x's are
// kept; the two-byte é counts as a single unit.
TEST(TweetTextTest, TheLimitKeepsTheFirst140UnitsWithoutSplittingAPair) {
    EXPECT_EQ(limitTweet(std::string(141, 'x')), std::string(140, 'x'));
    EXPECT_EQ(limitTweet(std::string(140, 'x')), std::string(140, 'x'));
    std::string pairAtTheEdge = std::string(139, 'x') + "\xF0\x9D\x84\x9E";
    EXPECT_EQ(limitTweet(pairAtTheEdge), std::string(139, 'x'));
    EXPECT_EQ(prefixOfUTF16Units("\xC3\xA9t\xC3\xA9", 2), "\xC3\xA9t");
}

}  // namespace
