// Titles and descriptions are cleaned in one pass where that gives what converting each
// reference in turn over the whole text gives: both ways, side by side, on texts as feeds
// write them and on texts made at random of the pieces where the two could part.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/foundation/strings.h"
#include "src/app/feeds/feed_text_cleaning.h"
#include "src/app/feeds/feed_text_scanning.h"
#include "src/app/feeds/html_entities_converter.h"

namespace {

const std::vector<std::string>& feedTexts() {
    static const std::vector<std::string> all = {
        "",
        "Story 1: ferries &amp; tugs &ndash; what&#8217;s next",
        "Tom &amp; Jerry &#8211; it&rsquo;s on&hellip;",
        "<p><img src=\"/img/1.jpg\" alt=\"\"> The harbour master said on <b>Monday</b> that the ferry "
        "timetable changes next week.</p>",
        "<p>caf&eacute; &amp; cr&egrave;me</p>\n<p>&nbsp;second&nbsp;paragraph&#160;</p>\r\n\t",
        "  \xE2\x80\x83 Title with blanks beyond ASCII \xC2\xA0",
        "&lt;b&gt;escaped markup&lt;/b&gt; &#60;i&#62;",
        "<IMG  src='b.png' alt=x > &amp; <img src=\"c.gif\"/>",
        "<img alt='&gt;x' src='a.png'   > after",
        "&amp;lt; stays &lt; converted",
        "&amp;lt;",
        "&amp;amp;",
        "&amp;&amp;;&amp;",
        "&amp;#8217;s &#8217;",
        "&am&#8820;p; &amp;",
        "&#8820;&#8821;&shy;",
        "unknown &zwnj; and &amp; known",
        "&; & &x &#; ;&",
        "a < b &amp; c > d",
        "\xE2\x80\x9CQuoted\xE2\x80\x9D &ldquo;twice&rdquo; &laquo;guillemets&raquo;",
    };
    return all;
}

// Pieces whose joins make and unmake references: random texts of them meet the cases
// where one pass and one reference at a time could part.
std::vector<std::string> randomTexts() {
    const char* pieces[] = {"&amp;", "&lt;", "&gt;", "lt;", "amp;", "&", ";", "#", "x", "1", "&#8217;", "&#38;",
                            "&#038;", "&#8820;", "&nbsp;", "&zwnj;", "&ndash;", "<", ">", "<img src='a'>",
                            "<IMG\t", "<b>", " ", "\n", "\t", "\xC3\xA9", "\xC2\xA0", "p", "&#"};
    std::mt19937 random(20261215);
    std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1), length(1, 12);
    std::vector<std::string> texts;
    for (int i = 0; i < 5000; ++i) {
        std::string text;
        for (std::size_t n = length(random); n > 0; --n) text += pieces[piece(random)];
        texts.push_back(std::move(text));
    }
    return texts;
}

// How titles and descriptions were cleaned before the one pass: the converter one reference
// at a time, then tags, line ends and tabs, and the blanks at the ends.
std::string cleanedStepByStep(std::string_view text) {
    std::string converted = HTMLEntitiesConverter().convertEntiesOneAtATime(text);
    if (converted.find('<') != std::string::npos) converted = replaceTagsWithBlanks(converted);
    std::erase_if(converted, [](char c) { return c == '\n' || c == '\r' || c == '\t'; });
    return platform::trimWhitespaceAndNewlines(converted);
}

TEST(FeedTextCleaning, OnePassConvertsAsOneReferenceAtATime) {
    HTMLEntitiesConverter converter;
    std::vector<std::string> texts = randomTexts();
    texts.insert(texts.begin(), feedTexts().begin(), feedTexts().end());
    for (const auto& text : texts) {
        ASSERT_EQ(converter.convertEntiesInString(text), converter.convertEntiesOneAtATime(text)) << text;
        ASSERT_EQ(cleanFeedText(text), cleanedStepByStep(text)) << text;
    }
}

TEST(FeedTextCleaning, TrimmedAsTheBlanksAndLineEndsAreTrimmed) {
    for (const std::string text :
         {"", "x", "http://example.com/a", " x ", "\n\t http://example.com/a \r\n", "\x0B\x0Cx\x0B\x0C", "   ", "\n",
          " \xC2\xA0x", "x\xE3\x80\x80 ", " \xE2\x80\xA8 x \xC2\x85", " caf\xC3\xA9 ", "\x1Fx\x1F", " x\x7F",
          " \x7Fx", "a b", " \xC3\xA9"})
        EXPECT_EQ(trimmedFeedText(text), platform::trimWhitespaceAndNewlines(text)) << text;
}

TEST(FeedTextCleaning, TitlesAndDescriptionsAsTheListShowsThem) {
    EXPECT_EQ(cleanFeedText(feedTexts()[1]), "Story 1: ferries & tugs - what's next");
    EXPECT_EQ(cleanFeedText(feedTexts()[3]),
              "The harbour master said on  Monday  that the ferry timetable changes next week.");
    EXPECT_EQ(cleanFeedText(feedTexts()[4]), "caf\xC3\xA9 & cr&egrave;me   second paragraph");
}

}  // namespace
