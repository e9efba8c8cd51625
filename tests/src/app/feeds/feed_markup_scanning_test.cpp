// The markup scanners of the feed parsers find exactly what their regular expressions find:
// each is run beside the expression it stands for, on texts chosen at the edges of the
// expression's meaning (line ends beyond ASCII, blanks beyond ASCII, case, unclosed tags).
#include <gtest/gtest.h>
#include <unicode/uregex.h>

#include <string>
#include <vector>

#include "src/app/feeds/feed_markup_scanning.h"
#include "src/formats/regex_string.h"

namespace {

// Texts every scanner is tried on; each holds something at least one of them looks at.
const std::vector<std::string>& texts() {
    // Built once on the first call, so every test below walks the same texts in the same order;
    // each text is judged against the expression's own result, so a new edge case only needs
    // adding here.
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
    };
    return all;
}

std::vector<std::string> asStrings(const std::vector<std::string_view>& views) {
    return {views.begin(), views.end()};
}

// [^>]* crosses '<' and line ends, so each tag runs from a '<' to the nearest '>' after it: "<<b>>
// <a<b>c>" becomes " >  c>", and the unclosed "<b tag" stays as text.
TEST(FeedMarkupScanning, TagsAsTheTagPatternFindsThem) {
    for (const auto& text : texts())
        EXPECT_EQ(replaceTagsWithBlanks(text), stringByReplacingOccurrencesOfRegexWithString(text, "<[^>]*>", " "))
            << text;
}

// A reference is '&', a possibly empty run of '#', ASCII letters or digits, then ';': in "&x &;
// &&amp;" the "&x" is skipped, while "&;" and the "&amp;" after the doubled '&' are both found, in
// order.
TEST(FeedMarkupScanning, ReferencesAsTheReferencePatternFindsThem) {
    for (const auto& text : texts())
        EXPECT_EQ(asStrings(characterReferences(text)), componentsMatchedByRegex(text, "&[#a-zA-Z0-9]*;")) << text;
}

// The lazy .*? may pass a '>' and a later tag, so "<img src=/unquoted.png> <img src='/later.png'>"
// yields "/later.png", and the closing quote need not match the opening one.
TEST(FeedMarkupScanning, ImageSourceAsTheImagePatternFindsIt) {
    for (const auto& text : texts()) {
        auto found = firstImageSource(text);
        auto expected = stringByMatchingCapture(text, "<img.*?src=[\"'](.*?)[\"']", 1);
        EXPECT_EQ(found ? std::optional<std::string>(*found) : std::nullopt, expected) << text;
    }
}

// Case-insensitive, with \s as ICU's Unicode white space; a blank must follow img and the last
// kept character may not be '/', so "<img/>" and "<img src=\"c.gif\"/>" stay, while "<IMG
// src='b.png' alt=x >" becomes "<img src='b.png' alt=x />".
TEST(FeedMarkupScanning, SelfClosingImageTagsAsTheImageTagPatternWritesThem) {
    for (const auto& text : texts())
        EXPECT_EQ(withSelfClosingImageTags(text),
                  stringByReplacingOccurrencesOfRegexWithStringOptionsRangeError(
                      text, "<img\\s+([^>]*[^/>\\s])\\s*>", "<img $1 />", UREGEX_CASE_INSENSITIVE, kWholeStringRange,
                      nullptr))
            << text;
}

}  // namespace
