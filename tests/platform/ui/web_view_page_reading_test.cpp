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
#include "platform/ui/html_parse_in_slices.h"
#include "platform/ui/script_limits.h"
#include "tests/platform/ui/web_view_fixture.h"
#include "tests/support/net/loopback_http_server.h"
#include "tests/support/processor_time.h"

namespace platform {
namespace {

using testsupport::HTTPServerResponse;
using testsupport::LoopbackHTTPServer;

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

// The parser reads the markup a slice at a time (html_parse_in_slices.h): an end tag of a
// script or a style that a slice ends inside of ends the element all the same, in a page
// and in a fragment a script sets.
TEST_F(WebViewPageReadingTest, AnEndTagAcrossTheEndOfASliceEndsItsElement) {
    testing::PageScriptLimits roomy({.cpuSeconds = 10, .accountSeconds = 1e6});
    LoopbackHTTPServer server;
    const std::size_t slice = html::kParseSliceBytes;
    for (const std::string element : {"script", "style"})
        for (std::size_t into = 1; into < element.size() + 3; ++into) {
            std::string what = "</" + element + "> with a slice ending " + std::to_string(into) + " bytes into it";
            // A page whose end tag starts `into` bytes before the end of the app's first slice.
            std::string page = "<title>T</title><p>";
            std::string opening = "<" + element + ">var a = 1;";
            page.append(slice - into - page.size() - opening.size() - 4, 'x');
            page += "</p>" + opening + "</" + element + "><p id=after>after</p>";
            server.route("/" + std::to_string(into) + element, HTTPServerResponse::text(200, page, "text/html"));
            web->loadRequest(URLRequest(url(server.url("/" + std::to_string(into) + element))));
            settle();
            EXPECT_EQ(eval("document.getElementById('after').innerHTML"), "after") << what << ", in a page";

            // The same in a fragment set as inner HTML (read after the "<html><body>" it is
            // parsed in).
            web->loadHTMLStringBaseURL("<div id=d></div>", url("http://example.com/page.html"));
            settle();
            std::size_t fill = slice - into - 12 - 3 - opening.size() - 4;
            eval("document.getElementById('d').innerHTML = '<p>' + 'x'.repeat(" + std::to_string(fill) + ") + '</p>" +
                 opening + "</" + element + "><p id=after>after</p>'");
            EXPECT_EQ(eval("document.getElementById('after').innerHTML"), "after") << what << ", in a fragment";
        }
}

}  // namespace
}  // namespace platform
