#include "platform/ui/html_whole_read.h"

#include <gtest/gtest.h>
#include <libxml/tree.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/ui/html_parser_input.h"
#include "platform/ui/html_tree.h"
#include "tests/support/html_whole_read_check.h"
#include "tests/support/source_path.h"

namespace {

namespace fs = std::filesystem;

using testsupport::shownTreeFault;

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct KeptPage {
    std::string name;
    std::string utf8;  // as the page read takes it
};

// Every page the project keeps: the example's, the tests' fixtures (real pages written by
// others among them) and the page fuzz targets' seeds (whose first byte picks how the page
// is given: for the page fuzz target, the encoding named).
std::vector<KeptPage> keptPages() {
    fs::path source = sourcePath("");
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

}  // namespace

TEST(HTMLWholeReadTest, EveryKeptPageShowsTheWholeReadsTree) {
    std::vector<KeptPage> pages = keptPages();
    EXPECT_GT(pages.size(), 40u);  // the folders were found
    for (const KeptPage& page : pages)
        if (auto fault = shownTreeFault(page.utf8)) ADD_FAILURE() << page.name << ": " << *fault;
}

// libxml2 reads its input a few kilobytes at a time when it is handed the text in pieces,
// and some of its readers do not wait for the next piece (a numeric reference in an
// attribute value ended the tag there, and the rest of the page went under a second html
// element): every construct, placed across each byte around the ends of those reads and of
// a page of memory, shows the tree the whole text read at once makes.
TEST(HTMLWholeReadTest, EveryConstructAcrossTheEndsOfTheParsersReadsShowsTheWholeReadsTree) {
    const std::string longValue(300, 'v');
    struct Construct {
        const char* what;
        std::string before;  // markup that opens what the construct stands in
        std::string construct;
        std::string after;
    };
    const Construct constructs[] = {
        {"a decimal reference in a long quoted value", "<img alt=\"" + longValue + " it", "&#39;", "s here\">"},
        {"a hexadecimal reference in a long quoted value", "<img alt=\"" + longValue + " it", "&#x27;", "s here\">"},
        {"a quote's reference in a long single-quoted value", "<img alt='" + longValue + " say ", "&#34;", "hi&#34;'>"},
        {"a decimal reference in a long unquoted value", "<img alt=" + longValue, "&#39;", "s>"},
        {"a named reference in a long quoted value", "<a title=\"" + longValue + " fish ", "&amp;", " chips\">x</a>"},
        {"a named reference without its semicolon in a value", "<a href=\"/?" + longValue + "&a=1", "&copy", "=2\">x</a>"},
        {"a decimal reference in a short value", "<a title=\"", "&#8217;", "\">x</a>"},
        {"a hexadecimal reference in text", "<p>it", "&#x2019;", "s</p>"},
        {"a named reference in text", "<p>caf", "&eacute;", "</p>"},
        {"JSON in a data attribute", "<div data-config='{\"title\":\"", "&quot;Fish &amp; chips&quot;", "\",\"n\":2}'>x</div>"},
        {"a character of two bytes in text", "<p>caf", "\xC3\xA9", "</p>"},
        {"a character of three bytes in a value", "<img alt=\"" + longValue, "\xE2\x82\xAC", "5\">"},
        {"a character of four bytes in text", "<p>", "\xF0\x9F\x98\x80", "</p>"},
        {"a script's end tag", "<script>var a = '<p>';", "</script>", ""},
        {"a style's end tag", "<style>p { color: red }", "</style>", ""},
        {"a comment", "<p>a</p>", "<!-- a comment -->", ""},
        {"a tag's name", "", "<blockquote>", "quoted</blockquote>"},
        {"an end tag", "<em>x", "</em>", ""},
        {"a value's closing quote", "<img alt=\"" + longValue, "\"", " id=i>"},
        {"a value's opening quote", "<img alt=", "'", longValue + "'>"},
        {"a document type", "", "<!DOCTYPE html>", ""},
    };
    for (std::size_t end : {std::size_t(4000), std::size_t(8000), std::size_t(65536)})
        for (const Construct& c : constructs)
            // From the construct whole before the end to the construct whole after it.
            for (std::size_t into = 0; into <= c.construct.size() + 1; ++into) {
                std::string page = "<title>T</title><p>";
                std::size_t at = end - into;  // where the construct starts
                std::size_t fill = at - page.size() - 4 - c.before.size();
                page.append(fill, 'x');
                page += "</p>" + c.before;
                ASSERT_EQ(page.size(), at);
                page += c.construct + c.after + "<p id=after>after</p>";
                if (auto fault = shownTreeFault(page))
                    ADD_FAILURE() << c.what << " starting " << into << " bytes before byte " << end << ": " << *fault;
            }
}

// Told to stop, the read ends within a few of the parser's callbacks of the look, and the
// tree holds what was read, closed as the end of the text would close it.
TEST(HTMLWholeReadTest, StopsWhenToldAndKeepsWhatItRead) {
    std::string html = "<title>T</title><p>first</p>";
    for (int i = 0; i < 20000; ++i) html += "<p>more</p>";
    int asked = 0;
    platform::html::WholeRead read = platform::html::readWhole(html, [&] { return ++asked < 3; });
    ASSERT_TRUE(read.doc);
    EXPECT_TRUE(read.stopped);
    EXPECT_EQ(asked, 3);
    const xmlNode* body = platform::html::findFirst(read.doc, [](const xmlNode* n) { return platform::html::isElement(n, "body"); });
    std::size_t paragraphs = 0;
    for (const xmlNode* p = body ? body->children : nullptr; p; p = p->next) ++paragraphs;
    xmlFreeDoc(read.doc);
    EXPECT_GT(paragraphs, 0u);
    EXPECT_LT(paragraphs, 100u);  // of 20,001

    asked = 0;
    read = platform::html::readWhole(html, [&] { return ++asked > 0; });
    EXPECT_FALSE(read.stopped);
    EXPECT_GT(asked, 20000 / 32);  // asked all along
    xmlFreeDoc(read.doc);
}
