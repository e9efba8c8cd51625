// The text scanners of the feed parsers find exactly what their regular expressions find:
// each is run beside the expression it stands for, on texts chosen at the edges of the
// expression's meaning (line ends beyond ASCII, blanks beyond ASCII, case, unclosed tags).
#include <gtest/gtest.h>
#include <unicode/uregex.h>

#include <string>
#include <vector>

#include "src/app/feeds/feed_text_scanning.h"
#include "src/formats/regex_string.h"

namespace {

// Texts every scanner is tried on; each holds something at least one of them looks at.
const std::vector<std::string>& texts() {
    // Built once on first call and returned by reference, so every test walks the same list; the
    // texts with line separators, next-line and blanks beyond ASCII sit where the regular
    // expressions' '.' and '\s' decide the outcome.
    static const std::vector<std::string> all = {
        "",
        "plain text, no markup at all",
        "<p>Tom <b>&amp;</b> Jerry</p>",
        "a < b and c > d",
        "unclosed <b tag",
        "<<b>> <a<b>c>",
        "tag > then < open",
        "Tom &amp; Jerry &#8211; &x &; &&amp; &a b; &#x2F; &Zz9;end &",
        "&amp;lt; &lt &gt;&gt;",
        "<p><img alt='' src=\"/a.jpg\"></p>",
        "<img src='/b.png'><img src=\"/c.png\">",
        "<imgsrc='/joined.png'>",
        "<img src=/unquoted.png> <img src='/later.png'>",
        "<img src='/unclosed.png> and more",
        "<img src=\"/mixed.png' >",
        "<img data-src=src='/x.png' src=\"/y.png\">",
        "<img src=src='/z.png'>",
        "<img\xE2\x80\xA8src='/after-line-separator.png'>",
        "<img src='/line-separator\xE2\x80\xA9inside.png'>",
        "<img src='/next-line\xC2\x85inside.png'> <img src='/same-line.png'>",
        "<img src='/vertical\x0Btab.png'>\x0C<img src='/form-feed.png'>",
        "<img src='/caf\xC3\xA9.png' alt='\xE2\x80\x9Cq\xE2\x80\x9D'>",
        "<IMG SRC='/upper.png'>",
        "<IMG  src='b.png' alt=x >",
        "<img src=\"c.gif\"/>",
        "<img src=\"d.gif\" / >",
        "<img>",
        "<img   >",
        "<img/>",
        "<img\x09src='tab.png'\x0B>",
        "<img\xC2\xA0src='nbsp.png'\xE3\x80\x80>",
        "<img\xE2\x80\x8Asrc='hair.png'\xE2\x80\xAF\xE2\x81\x9F>",
        "<img\xC2\x85src='nel.png'>",
        "<img\xE1\x9A\x80x=1>",
        "<img x=\xE2\x80\x8B>",
        "<img a/<img b><img c/>",
        "<img a <img b/ > <ImG c>",
        "<img x/<img y/<img z/",
        "<img\xC3\xA9>",
        "text <iMg src='m.png' > &eacute; <img\n src='n.png'\r\n>",
        "<img alt=x\n<img src='/second-line.png'>",
        "<img src='/cut\n.png'> <img src='/same-line-as-the-cut.png'>\n<img src='/third.png'>",
        "<img src=\"/never-closed.png",
        "<img alt=1>\n<img alt=2>",
        "<img src='/a.png'\xE2\x80\xA8> <img src='/b.png'>",
        "51.5 -0.12",
        "  51.5\t\t-0.12\n",
        "51.5\xC2\xA0\xE2\x80\x83-0.12\xE3\x80\x80",
        "51.5\xC2\xA9-0.12\xE2\x80\x8B" "7",
        " ",
    };
    return all;
}

// The scanners return views into the text while the regex helpers return owned strings; copying
// the views lets EXPECT_EQ compare the two vectors element by element.
std::vector<std::string> asStrings(const std::vector<std::string_view>& views) {
    return {views.begin(), views.end()};
}

// A tag runs from a '<' to the nearest '>', so "<<b>>" becomes " >" and the unclosed "<b tag" is
// left untouched.
TEST(FeedTextScanning, TagsAsTheTagPatternFindsThem) {
    for (const auto& text : texts())
        EXPECT_EQ(replaceTagsWithBlanks(text), stringByReplacingOccurrencesOfRegexWithString(text, "<[^>]*>", " "))
            << text;
}

// The pattern allows an empty name, so "&;" counts, while "&a b;" does not; in "&&amp;" only
// "&amp;" is found, since the first '&' is followed by neither a name character nor ';'.
TEST(FeedTextScanning, ReferencesAsTheReferencePatternFindsThem) {
    for (const auto& text : texts())
        EXPECT_EQ(asStrings(characterReferences(text)), componentsMatchedByRegex(text, "&[#a-zA-Z0-9]*;")) << text;
}

TEST(FeedTextScanning, ImageSourceAsTheImagePatternFindsIt) {
    for (const auto& text : texts()) {
        auto found = firstImageSource(text);
        // The expression is case-sensitive, so "<IMG SRC=" finds nothing; the lazy capture stops
        // at the first quote of either kind ("/mixed.png"), and in "<img src=src='/z.png'>" it
        // gives "/z.png".
        auto expected = stringByMatchingCapture(text, "<img.*?src=[\"'](.*?)[\"']", 1);
        // The found view is copied into a string so it compares with the expected capture; no
        // match on either side is nullopt.
        EXPECT_EQ(found ? std::optional<std::string>(*found) : std::nullopt, expected) << text;
    }
}

// A blank must follow "img", and the last character before '>' must be neither blank nor '/', so
// "<img>" and "<img src=\"c.gif\"/>" stay as they are, while "<IMG  src='b.png' alt=x >" becomes
// "<img src='b.png' alt=x />".
TEST(FeedTextScanning, SelfClosingImageTagsAsTheImageTagPatternWritesThem) {
    for (const auto& text : texts())
        EXPECT_EQ(withSelfClosingImageTags(text),
                  stringByReplacingOccurrencesOfRegexWithStringOptionsRangeError(
                      text, "<img\\s+([^>]*[^/>\\s])\\s*>", "<img $1 />", UREGEX_CASE_INSENSITIVE, kWholeStringRange,
                      nullptr))
            << text;
}

TEST(FeedTextScanning, PiecesAsTheBlanksPatternSplitsThem) {
    for (const auto& text : texts())
        EXPECT_EQ(asStrings(whiteSpaceSeparated(text)), componentsSeparatedByRegex(text, "\\s+")) << text;
}

}  // namespace
