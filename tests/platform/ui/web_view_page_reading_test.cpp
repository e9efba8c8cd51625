// How a web view reads a page's bytes into its tree: the encoding it takes (the reply's
// charset, else the page's own declaration as written, else UTF-8 where the bytes are
// UTF-8, else windows-1252), that the parser never switches to an encoding the page names
// in a way the look before parsing does not read, and that the end tag of a script or a
// style read across two of the parser's slices ends it as it does anywhere else. Real pages
// from a loopback server and from files, and real scripts.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/foundation/string_encoding.h"
#include "platform/net/url_request.h"
#include "platform/ui/script_limits.h"
#include "tests/platform/ui/web_view_fixture.h"
#include "tests/support/net/loopback_http_server.h"
#include "tests/support/processor_time.h"

namespace platform {
namespace {

using testsupport::HTTPServerResponse;
using testsupport::LoopbackHTTPServer;

// `text` as a JavaScript string literal.
std::string jsString(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\\' || c == '\'') out += '\\';
        out += c;
    }
    return out + "'";
}

class WebViewPageReadingTest : public WebViewTest {
protected:
    // The page's title and text as the view shows `body`, served without a charset, and as
    // a file.
    std::pair<std::string, std::string> shownFromServer(LoopbackHTTPServer& server, const std::string& body) {
        std::string path = "/" + std::to_string(++pages) + ".html";
        server.route(path, HTTPServerResponse::text(200, body, "text/html"));
        web->loadRequest(URLRequest(url(server.url(path))));
        settle();
        return {web->page().title(), web->page().text()};
    }
    std::pair<std::string, std::string> shownFromFile(const std::string& body) {
        std::string path = home.home() + "/" + std::to_string(++pages) + ".html";
        std::ofstream(path, std::ios::binary) << body;
        web->loadRequest(URLRequest(URL::fileURLWithPath(path)));
        settle();
        return {web->page().title(), web->page().text()};
    }

    int pages = 0;
    testing::LogCapture logged;
};

TEST_F(WebViewPageReadingTest, APageThatNamesNoEncodingIsReadAsUTF8WhereItIsUTF8) {
    struct Case {
        const char* what;
        std::string html;
        const char* title;  // UTF-8
    };
    const Case cases[] = {
        {"UTF-8 named nowhere", "<title>N\xC3\xA4yh\xC3\xA4 caf\xC3\xA9</title><p>\xE2\x82\xAC 5</p>",
         "N\xC3\xA4yh\xC3\xA4 caf\xC3\xA9"},
        {"a code page its meta element names", "<meta charset=windows-1251><title>\xCF\xF0\xE8\xE2\xE5\xF2</title>",
         "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        {"UTF-8 its meta element names", "<meta http-equiv=Content-Type content='text/html; charset=utf-8'>"
                                         "<title>caf\xC3\xA9</title>", "caf\xC3\xA9"},
        {"bytes that are not UTF-8, named nowhere", "<title>caf\xE9 \x93x\x94</title>",
         "caf\xC3\xA9 \xE2\x80\x9Cx\xE2\x80\x9D"},
        {"a broken byte in a page named UTF-8", "<meta charset=utf-8><title>caf\xE9!</title>", "caf\xEF\xBF\xBD!"},
    };
    LoopbackHTTPServer server;
    for (const Case& c : cases) {
        EXPECT_EQ(shownFromServer(server, c.html).first, c.title) << c.what << ", served";
        EXPECT_EQ(shownFromFile(c.html).first, c.title) << c.what << ", from a file";
    }
    EXPECT_EQ(shownFromServer(server, cases[0].html).second, "\xE2\x82\xAC 5");
}

// A charset spelled with character references is no name the look before parsing reads:
// the parser must not read one either, and switch to EBCDIC, where the markup that follows
// (a crowded tag here) is in bytes the look never saw as markup.
TEST_F(WebViewPageReadingTest, AnEncodingThePageNamesThroughReferencesIsNotSwitchedTo) {
    std::string tag = "<p id=hidden";
    for (int i = 0; i < 2000; ++i) tag += " a" + std::to_string(i);
    tag += ">x</p>";
    auto ebcdic = encodeString(tag, *encodingForIANACharsetName("IBM037"));
    ASSERT_TRUE(ebcdic);
    std::string hidden(reinterpret_cast<const char*>(ebcdic->data()), ebcdic->size());
    const char* declarations[] = {
        "<meta charset=\"&#73;BM037\">",
        "<meta charset=\"&#x49;BM037\">",
        "<meta charset=\"&#32;IBM037\">",
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=&#73;BM037\">",
    };
    LoopbackHTTPServer server;
    for (const char* declaration : declarations) {
        double start = testsupport::threadProcessorSeconds();
        EXPECT_EQ(shownFromServer(server, "<title>Shown</title>" + std::string(declaration) + hidden).first, "Shown");
        EXPECT_LT(testsupport::threadProcessorSeconds() - start, 3.0) << declaration;
        EXPECT_EQ(eval("String(document.getElementById('hidden'))"), "null") << declaration;
    }
}

// libxml2, handed a text in pieces, reads it a few kilobytes at a time, and some of its
// readers do not wait for the next piece: a numeric reference in a long attribute value
// across the end of one such read ended the tag there and put the rest of the page under a
// second html element, out of sight. The page is read whole, so every construct across
// those places reads as it does anywhere else, in a page (a story page of 13 KB as sites
// serve it, its image's alt text long) and in a fragment a script sets.
TEST_F(WebViewPageReadingTest, AConstructAcrossTheEndOfOneOfTheParsersReadsReadsAsAnywhereElse) {
    testing::PageScriptLimits roomy({.cpuSeconds = 10, .accountSeconds = 1e6});
    LoopbackHTTPServer server;
    const std::string alt = "<img alt=\"" + std::string(300, 'v') + " it";
    const struct {
        const char* what;
        std::string opening;
        std::string construct;
        std::string closing;
    } constructs[] = {
        {"a decimal reference in a long value", alt, "&#39;", "s here\">"},
        {"a hexadecimal reference in a long value", alt, "&#x27;", "s here\">"},
        {"a script's end tag", "<script>var a = 1;", "</script>", ""},
        {"a style's end tag", "<style>p { color: red }", "</style>", ""},
    };
    const std::string rest = "<p id=after>after</p>" + copiesOf(60, "<p>More of the story, a line of it.</p>");
    int pages = 0;
    for (std::size_t end : {std::size_t(4000), std::size_t(8000)})
        for (const auto& c : constructs)
            for (std::size_t into = 1; into < c.construct.size(); ++into) {
                std::string what = std::string(c.what) + ", " + std::to_string(into) + " bytes of it before byte " +
                                   std::to_string(end);
                // Its first `into` bytes before `end`, the rest after.
                std::string page = "<p>first</p><p>";
                page.append(end - into - page.size() - 4 - c.opening.size(), 'x');
                page += "</p>" + c.opening + c.construct + c.closing + rest;
                std::string path = "/" + std::to_string(++pages) + ".html";
                server.route(path, HTTPServerResponse::text(200, page, "text/html"));
                web->loadRequest(URLRequest(url(server.url(path))));
                settle();
                EXPECT_EQ(eval("document.getElementById('after').innerHTML"), "after") << what << ", in a page";
                EXPECT_EQ(eval("document.getElementsByTagName('html').length"), "1") << what << ", in a page";

                // The same in a fragment set as inner HTML (read after the "<html><body>" it
                // is parsed in).
                web->loadHTMLStringBaseURL("<div id=d></div>", url("http://example.com/page.html"));
                settle();
                std::string fragment = page.substr(std::string("<html><body>").size());
                eval("document.getElementById('d').innerHTML = " + jsString(fragment));
                EXPECT_EQ(eval("document.getElementById('after').innerHTML"), "after") << what << ", in a fragment";
            }
}

}  // namespace
}  // namespace platform
