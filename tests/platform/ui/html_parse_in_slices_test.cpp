#include "platform/ui/html_parse_in_slices.h"

#include <gtest/gtest.h>
#include <libxml/tree.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/ui/html_parser_input.h"
#include "platform/ui/html_tree.h"
#include "tests/support/html_sliced_parse_check.h"

namespace {

namespace fs = std::filesystem;

using testsupport::slicedParseFault;

// The slice sizes a page is read in: each size to 64 bytes, a page of memory and the app's
// own. A page longer than kLongPageBytes is read in a spread of them: the parser's reads of
// a few kilobytes, not slices that short, end what it is handed there, and each read of a
// long page costs the sanitized build tens of milliseconds.
constexpr std::size_t kLongPageBytes = std::size_t(16) << 10;

std::vector<std::size_t> sliceSizes(std::size_t pageBytes = 0) {
    std::vector<std::size_t> sizes;
    for (std::size_t size = 1; size <= 64; ++size)
        if (pageBytes <= kLongPageBytes || size == 1 || size == 7 || size == 64) sizes.push_back(size);
    sizes.push_back(4096);
    sizes.push_back(platform::html::kParseSliceBytes);
    return sizes;
}

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct KeptPage {
    std::string name;
    std::string utf8;  // as the page parse reads it
};

// Every page the project keeps: the example's, the tests' fixtures and the page fuzz
// targets' seeds (whose first byte picks how the page is given: for the page fuzz target,
// the encoding named).
std::vector<KeptPage> keptPages() {
    const char* root = std::getenv("VARNEX_SOURCE_DIR");
    fs::path source = root ? root : ".";
    std::vector<KeptPage> pages;
    auto add = [&](const fs::path& path, std::string bytes, const std::string& encoding) {
        platform::html::ParserInput input = platform::html::parserInputFor(bytes, encoding);
        pages.push_back({path.lexically_relative(source).string(), std::string(input.bytes(bytes))});
    };
    auto isPage = [](const fs::path& path) { return path.extension() == ".html" || path.extension() == ".htm"; };
    for (const char* folder : {"examples", "tests"})
        for (const auto& entry : fs::recursive_directory_iterator(source / folder))
            if (entry.is_regular_file() && isPage(entry.path())) add(entry.path(), fileText(entry.path()), "");
    const char* pageFuzzEncodings[] = {"UTF-8", "", "ISO-8859-1", "UTF-16"};
    for (const char* target : {"html_page_fuzz", "web_view_account_fuzz"})
        for (const auto& entry : fs::directory_iterator(source / "fuzz" / "corpus" / target)) {
            std::string bytes = fileText(entry.path());
            if (bytes.empty()) continue;
            std::string encoding = std::string(target) == "html_page_fuzz" ? pageFuzzEncodings[std::uint8_t(bytes[0]) % 4] : "";
            add(entry.path(), bytes.substr(1), encoding);
        }
    return pages;
}

// One tag of `count` distinct attributes.
std::string tagOfAttributes(int count) {
    std::string tag = "<p";
    for (int i = 0; i < count; ++i) tag += " a" + std::to_string(i);
    return tag + ">x</p>";
}

}  // namespace

TEST(HTMLParseInSlicesTest, EveryKeptPageGivesTheWholeParsesTreeAtEverySliceSize) {
    std::vector<KeptPage> pages = keptPages();
    EXPECT_GT(pages.size(), 40u);  // the folders were found
    for (const KeptPage& page : pages) {
        testsupport::WholeParse whole(page.utf8);
        for (std::size_t slice : sliceSizes(page.utf8.size()))
            if (auto fault = slicedParseFault(page.utf8, whole, slice)) {
                ADD_FAILURE() << page.name << ", slices of " << slice << ": " << *fault;
                break;
            }
    }
}

// Slices end inside characters, tags, comments, the end tags of scripts and styles, and
// before a meta element that names another encoding: the tree is the one the whole text
// read at once makes.
TEST(HTMLParseInSlicesTest, TheTreeDoesNotDependOnWhereSlicesEnd) {
    std::string scriptAcrossAPageOfMemory = "<title>T</title><p>";
    scriptAcrossAPageOfMemory.append(4096 - 4 - scriptAcrossAPageOfMemory.size() - 20, 'x');
    scriptAcrossAPageOfMemory += "</p><script>var a=1;</script><p id=after>after</p>";
    struct Case {
        const char* what;
        std::string html;
    };
    const Case cases[] = {
        {"a page", "<!DOCTYPE html><title>T</title><p class='a b' id=x>one<br>two<!-- c --><script>if (a < b) x = '</p>';"
                   "</script><table><tr><td>cell</table></p>"},
        {"a script and a style", "<html><body><p>x</p><script>var a = 1;</script><style>p{}</style>"
                                 "<p id=after>after</p></body></html>"},
        {"a script ending across a read", scriptAcrossAPageOfMemory},
        {"characters of several bytes", "<p title=\"caf\xC3\xA9 \xE2\x82\xAC\">\xF0\x9F\x98\x80 na\xC3\xAFve</p>"},
        {"a meta element naming a code page", "<meta charset=windows-1251><title>\xD0\x9F</title>"},
        {"an unclosed comment", "<p>a<!-- never closed <b>"},
        {"an unclosed tag", "<p>a<b c=\"d"},
    };
    for (const Case& c : cases) {
        testsupport::WholeParse whole(c.html);
        for (std::size_t slice : sliceSizes())
            if (auto fault = slicedParseFault(c.html, whole, slice))
                ADD_FAILURE() << c.what << ", slices of " << slice << ": " << *fault;
    }
}

TEST(HTMLParseInSlicesTest, StopsWhenToldAndKeepsWhatItRead) {
    std::string html = "<title>T</title><p>first</p>";
    for (int i = 0; i < 20000; ++i) html += "<p>more</p>";
    int asked = 0;
    platform::html::SlicedParse parsed = platform::html::parseInSlices(html, [&] { return ++asked < 3; }, 32);
    ASSERT_TRUE(parsed.doc);
    EXPECT_EQ(asked, 3);
    const xmlNode* body = platform::html::findFirst(parsed.doc, [](const xmlNode* n) { return platform::html::isElement(n, "body"); });
    std::size_t paragraphs = 0;
    for (const xmlNode* p = body ? body->children : nullptr; p; p = p->next) ++paragraphs;
    xmlFreeDoc(parsed.doc);
    EXPECT_GT(paragraphs, 0u);
    EXPECT_LT(paragraphs, 5000u);  // of 20,001
}

// The parser compares each attribute of a tag with all the earlier ones: past the bound, no
// byte of the tag reaches it, wherever the slices end and whatever looked at the text first.
TEST(HTMLParseInSlicesTest, ATagPastTheAttributeBoundStopsTheParse) {
    std::string padding(5000, 'x');
    struct Case {
        const char* what;
        std::string html;
        bool refused;
    };
    const Case cases[] = {
        {"a crowded tag", "<title>T</title>" + tagOfAttributes(100000), true},
        {"a crowded tag after a few kilobytes", "<title>T</title><p>" + padding + "</p>" + tagOfAttributes(600), true},
        {"a tag at the bound", "<title>T</title>" + tagOfAttributes(int(platform::kMostAttributesInOneTag)), false},
    };
    for (const Case& c : cases)
        for (std::size_t slice : {std::size_t(1), std::size_t(64), platform::html::kParseSliceBytes}) {
            platform::html::SlicedParse parsed = platform::html::parseInSlices(c.html, nullptr, slice);
            EXPECT_EQ(parsed.refusal.has_value(), c.refused) << c.what << ", slices of " << slice;
            EXPECT_EQ(parsed.doc != nullptr, !c.refused) << c.what << ", slices of " << slice;
            if (parsed.refusal) {
                EXPECT_EQ(*parsed.refusal, "a tag holds more than 512 attributes");
            }
            if (parsed.doc) xmlFreeDoc(parsed.doc);
        }
}
