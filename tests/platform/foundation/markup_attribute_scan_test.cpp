#include "platform/foundation/markup_attribute_scan.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// " a0 a1 … a<n-1>": n distinct attribute names, each preceded by `separator`.
std::string names(std::size_t n, const std::string& separator = " ", const std::string& prefix = "a") {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += separator + prefix + std::to_string(i);
    return out;
}

std::string utf16le(const std::string& ascii) {
    std::string out;
    for (char c : ascii) out += {c, '\0'};
    return out;
}

constexpr std::size_t kMany = platform::kMostAttributesInOneTag + 1;

}  // namespace

TEST(MarkupAttributeScanTest, FindsTheMostAttributesAnyReadingGivesOneTag) {
    struct Case {
        const char* what;
        std::string markup;
        std::size_t most;
    };
    const Case cases[] = {
        {"empty", "", 0},
        {"text only", "no tags here, 1 < 2 and 3 > 2", 0},
        {"a real page", R"(<!DOCTYPE html><html lang=en><head><meta charset="utf-8"><title>x</title></head>)"
                        R"(<body class='a b'><a href="/x?a=1&b=2" id=top rel="noopener noreferrer">x</a><br/></body>)",
         3},
        {"quoted values hold blanks and '>'", R"(<a title="x y > z" alt='p q > r' b>)", 3},
        {"unquoted values end at a blank", "<a href=x/y?z=1 b=c\"d e>", 3},
        {"values without blanks between them", R"(<a b="1"c="2"d='3'e=4>)", 4},
        {"inline graphics: a long value is one attribute",
         "<svg><path d=\"M 0 0" + names(2000, " L ") + "\" fill=none/></svg>", 2},
        {"the crowded tag", "<p" + names(kMany) + ">", kMany},
        {"names in any case and language", "<e" + names(kMany, " ", "\xC3\xA9") + "/>", kMany},
        {"attributes spread over lines", "<p" + names(kMany, "\n\t") + "\n>", kMany},
        {"an end tag's attributes count too", "</p" + names(kMany) + ">", kMany},
        {"after a comment", "<!-- <p> -->" "<p" + names(kMany) + ">", kMany},
        // A parser that ends the comment, section or value earlier reads the tag as markup.
        {"inside a comment", "<!-- <p" + names(kMany) + "> -->", kMany},
        {"inside a CDATA section", "<r><![CDATA[<p" + names(kMany) + ">]]></r>", kMany},
        {"inside a quoted value", "<a title=\"<p" + names(kMany) + ">\">", kMany},
        {"inside a comment never closed, with a quote", "<!-- \"<p" + names(kMany) + ">", kMany},
        // A name the forgiving parser does not read: it skips the rest up to a blank,
        // quote and all, and reads the quoted words as attributes.
        {"a quote after a stray character", "<a b!c=\"x" + names(kMany) + "\">", kMany + 1},
        {"a quote after a stray first character", "<a !c=\"x" + names(kMany) + "\">", kMany},
        // The forgiving parser reads 100 bytes of a name at a time.
        {"one long name", "<a " + std::string(100 * kMany, 'q') + ">", kMany},
        {"UTF-16 text", utf16le("<p" + names(kMany) + ">"), kMany},
        {"an unclosed tag", "<p" + names(kMany), kMany},
    };
    for (const Case& c : cases) {
        auto scan = platform::scanMarkupTags(c.markup);
        EXPECT_EQ(scan.mostAttributesInOneTag, c.most) << c.what;
        EXPECT_EQ(platform::hasTagWithTooManyAttributes(c.markup), c.most > platform::kMostAttributesInOneTag) << c.what;
        // Read a stretch at a time, wherever stretches end (inside a tag, a quote, between
        // the zero bytes of UTF-16), the answers are the same.
        for (std::size_t stretch : {std::size_t(1), std::size_t(2), std::size_t(3), std::size_t(7), std::size_t(4096)}) {
            platform::MarkupTagScanner scanner(c.markup);
            while (!scanner.done()) scanner.scanNext(stretch);
            EXPECT_EQ(scanner.result().mostAttributesInOneTag, c.most) << c.what << ", stretches of " << stretch;
            EXPECT_EQ(scanner.result().tags, scan.tags) << c.what << ", stretches of " << stretch;
        }
    }
}

TEST(MarkupAttributeScanTest, CountsTagStarts) {
    struct Case {
        std::string markup;
        std::size_t tags;
    };
    const Case cases[] = {
        {"", 0},
        {"<p>a</p><br/><!-- x --><?pi?>< p>a < b", 2},
        {"<a title=\"<b>\">", 2},
        {[] {
             std::string s;
             for (int i = 0; i < 100000; ++i) s += "<p>";
             return s;
         }(),
         100000},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::scanMarkupTags(c.markup).tags, c.tags) << c.markup.substr(0, 40);
}

// Shapes that would cost the square of their length to a scan that went back over what
// it read; these finish because the scan reads each byte once.
TEST(MarkupAttributeScanTest, EndsOnMarkupThatOpensATagAtEveryByte) {
    const std::size_t n = 1 << 20;
    std::string opens;
    while (opens.size() < n) opens += "<a \"";
    // Every '<' opens a tag; a reading that takes each quote for the start of a name never
    // ends the first tag, which gains an attribute at every quote.
    auto scan = platform::scanMarkupTags(opens);
    EXPECT_EQ(scan.tags, n / 4);
    EXPECT_EQ(scan.mostAttributesInOneTag, n / 4);
    EXPECT_EQ(platform::scanMarkupTags(std::string(n, '<')).tags, 0U);
    EXPECT_EQ(platform::scanMarkupTags("<" + std::string(n, '\0') + "p>").tags, 1U);
}
