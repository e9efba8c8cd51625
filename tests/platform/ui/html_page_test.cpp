#include "platform/ui/html_page.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/log.h"
#include "platform/ui/html_whole_read.h"

namespace platform {
namespace {

std::string utf16le(const std::string& ascii) {
    std::string out;
    for (char c : ascii) out += {c, '\0'};
    return out;
}

const char* kPage = R"(<!DOCTYPE html>
<html><head><title>
  Morning   news </title><style>p { color: red }</style><script>var x = "<p>not text</p>";</script></head>
<body>
  <h1>Headline</h1>
  <p id="lead">First <b>bold</b> words &amp; more</p>
  <div id="play-button-container" style="Display : None"><a href="play://now">Play</a></div>
  <p hidden>secret</p>
  <p>See <a href=" story.html ">the  story</a> and <a href="http://example.org/x">more</a></p>
  <div id="pin">  1234 </div>
</body></html>)";

TEST(HTMLPage, AnswersTheTitleAndInnerHTMLById) {
    auto page = HTMLPage::parse(kPage);
    EXPECT_EQ(page.title(), "Morning news");
    EXPECT_EQ(page.innerHTMLOfElementWithId("lead"), "First <b>bold</b> words &amp; more");
    EXPECT_EQ(page.innerHTMLOfElementWithId("pin"), "  1234 ");
    EXPECT_EQ(page.innerHTMLOfElementWithId("absent"), std::nullopt);
}

TEST(HTMLPage, ListsTheJavaScriptScriptsInDocumentOrder) {
    auto page = HTMLPage::parse(R"(<head><script>var a = "<p>";</script><script src=" lib.js "></script>
        <script type="text/template"><b>data</b></script></head>
        <body><script type="text/javascript; charset=utf-8">b()</script><script type="module">c()</script></body>)");
    auto scripts = page.scripts();
    ASSERT_EQ(scripts.size(), 3u);
    EXPECT_EQ(scripts[0].text, "var a = \"<p>\";");
    EXPECT_FALSE(scripts[0].src);
    EXPECT_EQ(scripts[1].src, "lib.js");
    EXPECT_EQ(scripts[2].text, "b()");
}

TEST(HTMLPage, TextIsTheVisibleBodyOneLinePerBlock) {
    auto page = HTMLPage::parse(kPage);
    EXPECT_EQ(page.text(), "Headline\nFirst bold words & more\nSee the story and more\n1234");
}

TEST(HTMLPage, ListsLinksAndBaseAsWritten) {
    auto page = HTMLPage::parse("<base href=' http://example.com/news/ '><a href='a.html'>A <i>one</i></a><a>none</a>"
                                "<a href=''>empty</a>");
    EXPECT_EQ(page.baseHref(), "http://example.com/news/");
    auto links = page.links();
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].href, "a.html");
    EXPECT_EQ(links[0].text, "A one");
    EXPECT_EQ(links[1].href, "");
}

TEST(HTMLPage, FormsSendTheirDefaultFields) {
    auto page = HTMLPage::parse(R"(
        <form id="first" action="/one"><input name="a" value="1"></form>
        <form id="login" action="/session" method="Post">
          <input type="text" name="user" value="ann">
          <input type="password" name="pass">
          <input type="checkbox" name="keep" checked>
          <input type="checkbox" name="spam" value="yes">
          <input type="radio" name="plan" value="small"><input type="radio" name="plan" value="big" checked>
          <input type="hidden" name="token" value="t 1">
          <input type="submit" name="go" value="Sign in">
          <input name="off" value="x" disabled>
          <textarea name="note">hello
there</textarea>
          <select name="lang"><option value="en">English<option value="de" selected>German</select>
          <select name="size"><option>S<option>M</select>
          <input type="submit"><input type="submit" value="Later" disabled><button> Ask  me </button>
          <button type="button">Not a submit</button>
        </form>
        <form id="" action="/nameless"><input name="z" value="0"></form>)");
    auto form = page.formWithId("login");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->action, "/session");
    EXPECT_EQ(form->method, "POST");
    std::vector<std::pair<std::string, std::string>> expected{
        {"user", "ann"}, {"pass", ""},   {"keep", "on"}, {"plan", "big"}, {"token", "t 1"},
        {"note", "hello\nthere"}, {"lang", "de"}, {"size", "S"}};
    EXPECT_EQ(form->fields, expected);
    // The submit buttons a reader can press, with the field each adds.
    std::vector<std::pair<std::string, std::string>> submits;
    for (const auto& button : form->submitButtons)
        submits.emplace_back(button.title, button.field ? button.field->first + "=" + button.field->second : "");
    EXPECT_EQ(submits, (std::vector<std::pair<std::string, std::string>>{{"Sign in", "go=Sign in"}, {"Submit", ""}, {"Ask me", ""}}));
    ASSERT_EQ(page.forms().size(), 3u);
    EXPECT_EQ(page.forms()[1].fields, expected);
    EXPECT_FALSE(page.formWithId("")) << "an empty id names no form";
    EXPECT_EQ(page.formWithId("first")->method, "GET");
    EXPECT_FALSE(page.formWithId("missing"));
}

TEST(HTMLPage, AnyBytesGiveAPageNeverACrash) {
    const std::string inputs[] = {"", std::string("\0\xff\xfe<\x01", 5), "<<<>>>&&&#;", "<title>unterminated",
                                  std::string(100000, '<') + "div"};
    for (auto& in : inputs) {
        auto page = HTMLPage::parse(in);
        (void)page.title();
        (void)page.text();
        (void)page.links();
        (void)page.scripts();
    }
    EXPECT_EQ(HTMLPage::parse("<title>unterminated").title(), "unterminated");
    // Nesting far deeper than any page is walked without recursion.
    std::string deep;
    for (int i = 0; i < 20000; ++i) deep += "<div>";
    deep += "<p id=x>end</p>";
    auto page = HTMLPage::parse(deep);
    (void)page.text();
    (void)page.innerHTMLOfElementWithId("x");
}

// The look before the read is weighed as the read is, as it goes: a page told to stop while
// its markup is looked at shows nothing; one told to stop while it is read shows what was
// read; one that goes on is asked between the slices of the look and again as it is read.
TEST(HTMLPage, IsAskedWhetherToGoOnAsItIsLookedAtAndRead) {
    std::string html = "<title>T</title>";
    while (html.size() < 4 * html::kScanSliceBytes + 10) html += "<p class='x'>more text</p>";
    html += "<p id=last>last</p>";
    const int slices = 5;
    int asked = 0;
    auto stopped = HTMLPage::parse(html, "UTF-8", [&] { return ++asked < 1; });
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(stopped.title(), "");
    asked = 0;
    auto stoppedReading = HTMLPage::parse(html, "UTF-8", [&] { return ++asked < slices + 2; });
    EXPECT_EQ(stoppedReading.title(), "T");
    EXPECT_FALSE(stoppedReading.innerHTMLOfElementWithId("last"));
    asked = 0;
    auto read = HTMLPage::parse(html, "UTF-8", [&] { return ++asked > 0; });
    EXPECT_EQ(read.title(), "T");
    EXPECT_TRUE(read.innerHTMLOfElementWithId("last"));
    EXPECT_GT(asked, 10 * slices);
}

TEST(HTMLPage, DeclaredEncodingsAreHonoured) {
    // "café" in Latin-1, declared by the page, and given by the caller.
    std::string latin1 = "<meta charset=\"iso-8859-1\"><title>caf\xe9</title>";
    EXPECT_EQ(HTMLPage::parse(latin1, "").title(), "caf\xc3\xa9");
    EXPECT_EQ(HTMLPage::parse("<title>caf\xe9</title>", "ISO-8859-1").title(), "caf\xc3\xa9");
    EXPECT_EQ(HTMLPage::parse("<title>caf\xc3\xa9</title>").title(), "caf\xc3\xa9");
    // UTF-7 is no encoding of the web's: a page naming it is read as the bytes are.
    EXPECT_EQ(HTMLPage::parse("<meta charset=\"utf-7\"><title>+AOk-t+AOk-</title>", "").title(), "+AOk-t+AOk-");
    // Encodings that spell markup in other bytes are read as the caller or the mark says.
    EXPECT_EQ(HTMLPage::parse(utf16le("<title>T</title>"), "UTF-16LE").title(), "T");
    EXPECT_EQ(HTMLPage::parse("\xFF\xFE" + utf16le("<title>T</title>"), "").title(), "T");
}

// A tag of more attributes than any real page holds costs the parser the square of their
// number; a page of nothing but tags, many times its size in nodes. Both are refused before
// parsing, in whatever encoding the page spells them.
TEST(HTMLPage, MarkupThatCostsTheParserTooMuchIsRefusedBeforeParsing) {
    std::string names;
    for (int i = 0; i < 600; ++i) names += " a" + std::to_string(i);
    std::string tags;
    for (int i = 0; i < 400000; ++i) tags += "<p>";
    struct Case {
        const char* what;
        std::string html;
        std::string encoding;
        const char* logged;  // nullptr: parsed
    };
    const Case cases[] = {
        {"a crowded tag", "<title>T</title><p" + names + ">", "UTF-8", "a tag holds more than 512 attributes"},
        {"in UTF-16, named by its byte-order mark",
         "\xFF\xFE" + utf16le("<title>T</title><p x=") + "\x22\x4E" + utf16le(names + ">"), "",
         "a tag holds more than 512 attributes"},
        // U+4E22 is the bytes 22 4E: a quote to a reader of bytes, none to the parser.
        {"in UTF-16, named by the caller", utf16le("<title>T</title><p x=") + "\x22\x4E" + utf16le(names + ">"),
         "UTF-16LE", "a tag holds more than 512 attributes"},
        {"tags far beyond the page's size in nodes", "<title>T</title>" + tags, "UTF-8", "page too large"},
        {"a real page", "<title>T</title><p" + names.substr(0, 500) + ">" + tags.substr(0, 30000), "UTF-8", nullptr},
    };
    for (const Case& c : cases) {
        testing::LogCapture logged;
        auto page = HTMLPage::parse(c.html, c.encoding);
        EXPECT_EQ(page.title(), c.logged ? "" : "T") << c.what;
        if (c.logged) EXPECT_TRUE(logged.contains(std::string("Page refused before parsing: ") + c.logged)) << c.what;
        else EXPECT_TRUE(logged.lines().empty()) << c.what;
    }
}

}  // namespace
}  // namespace platform
