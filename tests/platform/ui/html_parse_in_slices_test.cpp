#include "platform/ui/html_parse_in_slices.h"

#include <gtest/gtest.h>
#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>

#include <string>

namespace {

constexpr int kOptions = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;

// The tree as text, or "(none)".
std::string written(xmlDocPtr doc) {
    if (!doc) return "(none)";
    xmlChar* text = nullptr;
    int length = 0;
    htmlDocDumpMemory(doc, &text, &length);
    std::string out(reinterpret_cast<const char*>(text), std::size_t(length));
    xmlFree(text);
    xmlFreeDoc(doc);
    return out;
}

}  // namespace

// Slices end inside characters, tags, comments, scripts and before a meta element that
// names the encoding: the tree is the one the whole text read at once makes.
TEST(HTMLParseInSlicesTest, TheTreeDoesNotDependOnWhereSlicesEnd) {
    struct Case {
        const char* what;
        std::string html;
        const char* encoding;
    };
    const Case cases[] = {
        {"a page", "<!DOCTYPE html><title>T</title><p class='a b' id=x>one<br>two<!-- c --><script>if (a < b) x = '</p>';"
                   "</script><table><tr><td>cell</table></p>", nullptr},
        {"characters of several bytes", "<p title=\"caf\xC3\xA9 \xE2\x82\xAC\">\xF0\x9F\x98\x80 na\xC3\xAFve</p>", "UTF-8"},
        {"a meta element naming a code page", "<meta charset=windows-1251><title>\xCF\xF0\xE8\xE2\xE5\xF2</title>", nullptr},
        {"a code page named up front", "<p>\xE9t\xE9</p>", "ISO-8859-1"},
        {"an unclosed comment", "<p>a<!-- never closed <b>", nullptr},
        {"an unclosed tag", "<p>a<b c=\"d", nullptr},
    };
    for (const Case& c : cases) {
        // What the parser makes of the whole text read at once.
        std::string whole = written(htmlReadMemory(c.html.data(), int(c.html.size()), nullptr, c.encoding, kOptions));
        for (std::size_t slice : {std::size_t(1), std::size_t(2), std::size_t(3), std::size_t(7), platform::html::kParseSliceBytes})
            EXPECT_EQ(written(platform::html::parseInSlices(c.html, c.encoding, kOptions, nullptr, slice)), whole)
                << c.what << ", slices of " << slice;
    }
}

TEST(HTMLParseInSlicesTest, StopsWhenToldAndKeepsWhatItRead) {
    std::string html = "<title>T</title><p>first</p>";
    int asked = 0;
    for (int i = 0; i < 1000; ++i) html += "<p>more</p>";
    std::string tree = written(platform::html::parseInSlices(html, "UTF-8", kOptions, [&] { return ++asked < 3; }, 32));
    EXPECT_EQ(asked, 3);
    EXPECT_NE(tree.find("<title>T</title>"), std::string::npos);
    EXPECT_NE(tree.find("first"), std::string::npos);
    EXPECT_LT(tree.size(), 400u);  // of 11 kB
}
