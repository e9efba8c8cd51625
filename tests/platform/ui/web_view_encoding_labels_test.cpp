// The encoding a web view reads a served page in, as browsers decide it: labels read by the
// web's table (so "ISO-8859-1" over windows-1252 bytes shows the euro sign, "GB2312" over
// GBK shows 镕), a byte-order mark before the reply's charset, a meta element naming UTF-16
// in single bytes read as UTF-8, and bytes that do not decode shown as U+FFFD; the scripts a
// page fetches are read the same way.
#include <gtest/gtest.h>

#include <string>

#include "platform/net/url_request.h"
#include "tests/platform/ui/web_view_fixture.h"
#include "tests/support/legacy_encoding_cases.h"
#include "tests/support/net/loopback_http_server.h"

namespace platform {
namespace {

using testsupport::HTTPServerResponse;
using testsupport::LoopbackHTTPServer;

class WebViewEncodingLabelsTest : public WebViewTest {
protected:
    std::string titleServed(const std::string& body, const std::string& contentType) {
        std::string path = "/" + std::to_string(++pages) + ".html";
        server.route(path, HTTPServerResponse::text(200, body, contentType));
        web->loadRequest(URLRequest(url(server.url(path))));
        settle();
        return web->page().title();
    }

    LoopbackHTTPServer server;
    int pages = 0;
};

TEST_F(WebViewEncodingLabelsTest, LegacyLabelsReadTheEncodingsTheWebMeansByThem) {
    for (const auto& row : testsupport::labelledLegacyTexts()) {
        SCOPED_TRACE(std::string(row.label) + " over " + row.writtenIn);
        auto inMeta = testsupport::iconvFromUTF8("<meta charset=\"" + std::string(row.label) + "\"><title>" +
                                                     row.text + "</title><p>x</p>",
                                                 row.writtenIn);
        auto plain = testsupport::iconvFromUTF8("<title>" + row.text + "</title><p>x</p>", row.writtenIn);
        ASSERT_TRUE(inMeta && plain);
        EXPECT_EQ(titleServed(*inMeta, "text/html"), row.shown) << "named by the page";
        EXPECT_EQ(titleServed(*plain, "text/html; charset=" + std::string(row.label)), row.shown)
            << "named by the reply";
    }
}

TEST_F(WebViewEncodingLabelsTest, MarksMetaElementsAndBrokenBytesAsBrowsersReadThem) {
    const std::string text = "N\u00e4yh\u00e4 caf\u00e9";
    struct Case {
        const char* what;
        std::string body;
        const char* contentType;
        std::string title;  // UTF-8
    };
    const Case cases[] = {
        {"a meta naming UTF-16 over single bytes", "<meta charset=\"utf-16\"><title>" + text + "</title>",
         "text/html", text},
        {"a meta naming UTF-16LE over single bytes",
         "<meta http-equiv=Content-Type content='text/html; charset=UTF-16LE'><title>" + text + "</title>",
         "text/html", text},
        {"a meta naming UTF-16BE over single bytes", "<meta charset=utf-16be><title>" + text + "</title>",
         "text/html", text},
        {"a UTF-8 mark against charset=ISO-8859-1", "\xEF\xBB\xBF<title>" + text + "</title>",
         "text/html; charset=ISO-8859-1", text},
        {"a UTF-8 mark against charset=windows-1252", "\xEF\xBB\xBF<title>" + text + "</title>",
         "text/html; charset=windows-1252", text},
        // 0xFF starts no EUC-JP character: U+FFFD, not the U+001A of a code page.
        {"bytes that are no EUC-JP character", "<meta charset=euc-jp><title>x\xFFy</title>", "text/html",
         "x\uFFFDy"},
        // A meta in a comment is no meta: the UTF-8 page's own one decides.
        {"a commented-out meta before the page's own",
         "<!-- <meta charset=\"ISO-8859-1\"> --><meta charset=\"utf-8\"><title>Gr\u00fc\u00dfe caf\u00e9</title>",
         "text/html", "Gr\u00fc\u00dfe caf\u00e9"},
        // UTF-7 is no encoding of the web's: the name is passed over.
        {"a meta naming UTF-7", "<meta charset=utf-7><title>+AOk-</title>", "text/html", "+AOk-"},
    };
    for (const Case& c : cases) EXPECT_EQ(titleServed(c.body, c.contentType), c.title) << c.what;
}

// A script a page fetches is read as the page would be: its mark first, then its reply's
// charset by the web's labels, and bytes that do not decode as U+FFFD rather than the script
// left unrun.
TEST_F(WebViewEncodingLabelsTest, FetchedScriptsAreReadAsTheWebReadsTheirLabels) {
    const std::string shown = "\u20ac5 caf\u00e9";
    const std::string write = "document.getElementById('t').textContent = '";
    struct Case {
        const char* what;
        std::string script;
        const char* contentType;
        std::string text;  // UTF-8
    };
    const Case cases[] = {
        {"windows-1252 bytes called ISO-8859-1", write + "\x80" "5 caf\xE9';", "application/javascript; charset=ISO-8859-1",
         shown},
        {"a UTF-8 mark against charset=windows-1252", "\xEF\xBB\xBF" + write + shown + "';",
         "application/javascript; charset=windows-1252", shown},
        {"a broken byte in UTF-8", write + "5 caf\xE9';", "application/javascript; charset=utf-8", "5 caf\uFFFD"},
        {"UTF-8 without a label", write + shown + "';", "application/javascript", shown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = "/" + std::to_string(++pages) + ".js";
        server.route(path, HTTPServerResponse::text(200, c.script, c.contentType));
        titleServed("<title>s</title><p id=t>unset</p><script src=\"" + path + "\"></script>", "text/html");
        EXPECT_EQ(eval("document.getElementById('t').textContent"), c.text);
    }
}

}  // namespace
}  // namespace platform
