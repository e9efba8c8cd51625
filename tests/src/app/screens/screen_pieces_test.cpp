// The pure pieces behind the entry page and the web page screen: the story page's
// template, where links from feeds may go, the share sheet's items and texts, and the
// page-mobilizer address.
#include <gtest/gtest.h>

#include "platform/foundation/settings.h"
#include "src/app/model/entry.h"
#include "src/app/screens/entry/content_link.h"
#include "src/app/screens/entry/entry_page_html.h"
#include "src/app/screens/entry/html_text.h"
#include "src/app/screens/entry/page_mobilizer.h"
#include "src/app/screens/share/share_sheet.h"
#include "tests/src/app/app_test.h"

namespace {

using platform::Value;

// The seven %@ placeholders stand, in order, for the colour, the header, the title, author, date,
// play-button image and body, as the first test's expectation shows. "%%" is expected to come out
// as a single "%".
constexpr const char* kTemplate =
    "<h1 style=\"color:#%@\">%@%@</h1><p>%@ | %@</p><img src=\"%@\"><div>%@</div><p>100%% done</p>";

// The title and author come out HTML-escaped, while the content is inserted as is. A "%@" inside
// the content survives, so filled-in values are not filled a second time. The summary is ignored
// when content is present.
TEST(EntryPageHTML, FillsTheSevenPlaceholdersEscapingTheEntrysTexts) {
    Entry entry;
    entry.setTitle("Park & <Ride> \"now\"");
    entry.setAuthor("Ada <ada@example.com>");
    entry.setUpdated("Mon, 04 Jan 2010 09:30:00 GMT");
    entry.setContent("<p>Body <b>bold</b> %@</p>");
    entry.setSummary("never shown");
    EXPECT_EQ(entryPageHTML(kTemplate, entry, "1D3F66", "<style>p{}</style>", "file://localhost/b/play-button.jpg"),
              "<h1 style=\"color:#1D3F66\"><style>p{}</style>Park &amp; &lt;Ride&gt; &quot;now&quot;</h1>"
              "<p>Ada &lt;ada@example.com&gt; | Mon, 04 Jan 2010 09:30:00 GMT</p>"
              "<img src=\"file://localhost/b/play-button.jpg\"><div><p>Body <b>bold</b> %@</p></div><p>100% done</p>");
}

// Each case sets content and summary, either of which may be missing or empty, and gives the body
// that should result.
TEST(EntryPageHTML, BodyIsContentElseSummaryElseTheTitleAsText) {
    struct Case {
        std::optional<std::string> content, summary;
        std::string body;
    } cases[] = {
        {"<p>c</p>", "<p>s</p>", "<p>c</p>"},
        {"", "<p>s</p>", "<p>s</p>"},           // an empty content counts as missing
        {std::nullopt, "<p>s</p>", "<p>s</p>"},
        {"", "", "A &amp; B"},
        {std::nullopt, std::nullopt, "A &amp; B"},
    };
    for (const auto& c : cases) {
        Entry entry;
        entry.setTitle("A & B");
        entry.setContent(c.content);
        entry.setSummary(c.summary);
        // "[%@]" checks that the first placeholder, the colour, is empty here, with extra
        // placeholders absent.
        EXPECT_EQ(entryPageHTML("[%@]", entry, "", "", ""), "[]");
        // With empty colour, header and image and no author or date, only the escaped title and
        // the chosen body remain.
        EXPECT_EQ(entryPageHTML("%@%@%@%@%@%@%@", entry, "", "", ""), "A &amp; B" + c.body) << c.body;
    }
}

TEST(EntryPageHTML, MissingAuthorAndDateFillInEmpty) {
    Entry entry;
    // An entry with nothing set yields the colour followed by six empty fields, so a missing title
    // and body become empty strings.
    EXPECT_EQ(entryPageHTML("%@|%@|%@|%@|%@|%@|%@", entry, "000000", "", ""), "000000||||||");
}

TEST(HTMLText, PlaceholdersBeyondTheValuesAndStrayPercentSigns) {
    // Placeholders beyond the given values become empty.
    EXPECT_EQ(fillPlaceholders("a%@b%@c", {"1"}), "a1bc");
    // "%%" becomes "%", so "%%@" gives a literal "%@" and uses no value. Other percent signs, such
    // as "%d", "50%" and a trailing "%", stay as they are, so "x" is never inserted.
    EXPECT_EQ(fillPlaceholders("50% %d %%@ %", {"x"}), "50% %d %@ %");
    // Single quotes are escaped too, as &#39;.
    EXPECT_EQ(htmlEscaped("<a href='x'>&</a>"), "&lt;a href=&#39;x&#39;&gt;&amp;&lt;/a&gt;");
}

// Surrounding whitespace is trimmed and the scheme is compared case-insensitively. Anything not
// starting with one of the accepted schemes is refused, including relative paths, the empty string
// and a scheme preceded by a digit.
TEST(ContentLink, OnlyWebAddressesOpenInTheAppAndOnlyMailPhoneAndTextGoToTheSystem) {
    struct Case {
        const char* url;
        ContentLinkKind kind;
    } cases[] = {
        {"http://example.com/a", ContentLinkKind::WebPage},
        {"HTTPS://example.com/", ContentLinkKind::WebPage},
        {"  http://example.com/ \n", ContentLinkKind::WebPage},
        {"mailto:desk@example.com", ContentLinkKind::System},
        {"tel:+15551234", ContentLinkKind::System},
        {"SMS:+4930123", ContentLinkKind::System},
        {"file:///etc/passwd", ContentLinkKind::Refused},
        {"javascript:alert(1)", ContentLinkKind::Refused},
        {"JavaScript:alert(1)", ContentLinkKind::Refused},
        {"data:text/html,<b>x</b>", ContentLinkKind::Refused},
        {"ftp://example.com/", ContentLinkKind::Refused},
        {"/relative/path", ContentLinkKind::Refused},
        {"", ContentLinkKind::Refused},
        {"1http://x", ContentLinkKind::Refused},
    };
    for (const auto& c : cases) EXPECT_EQ(classifyContentLink(c.url), c.kind) << c.url;
}

class ShareSheetTest : public app_test::AppTest {
protected:
    void TearDown() override {
        // The share-screen factory is reset so that one installed by a test does not change the
        // items another test sees.
        ShareScreens::setFactory({});
        app_test::AppTest::TearDown();
    }
};

TEST_F(ShareSheetTest, ItemsFollowTheSwitchesAndTheShareScreensAreOfferedOnlyOnceInstalled) {
    ShareOptions all{true, true, true, true};
    // With no factory installed, the Twitter and Facebook items are left out even though every
    // switch is on.
    EXPECT_EQ(shareSheetItems(true, all, false),
              (std::vector<std::string>{"View in Browser", "Send in Email", "Add to Favorites"}));
    ShareScreens::setFactory([](const ShareScreenRequest&) { return std::make_shared<platform::ViewController>(); });
    // The switches in ShareOptions are ordered twitter, facebook, email, favorite; the third case,
    // with only facebook on, shows this. `saved` turns the favorites item into "Remove from
    // Favorites", and `web` off drops "View in Browser".
    struct Case {
        bool web;
        ShareOptions options;
        bool saved;
        std::vector<std::string> items;
    } cases[] = {
        {true, all, false, {"View in Browser", "Share on Twitter", "Share on Facebook", "Send in Email", "Add to Favorites"}},
        {false, all, true, {"Share on Twitter", "Share on Facebook", "Send in Email", "Remove from Favorites"}},
        {true, {false, true, false, false}, false, {"View in Browser", "Share on Facebook"}},
        {false, {}, false, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(shareSheetItems(c.web, c.options, c.saved), c.items);
}

TEST_F(ShareSheetTest, SwitchesComeFromTheConfigurationAndAreAllOffWithoutOne) {
    // The string "YES" and true both count as on. The number 0 counts as off, as does a missing
    // key such as share_facebook.
    auto options = ShareOptions::fromConfiguration(Value::dictionary(
        {{"configuration", Value::dictionary({{"share_twitter", "YES"}, {"share_email", true}, {"favorites_tab", 0}})}}));
    EXPECT_TRUE(options.twitter);
    EXPECT_FALSE(options.facebook);
    EXPECT_TRUE(options.email);
    EXPECT_FALSE(options.favorite);
    // A null Value, with no configuration at all, leaves every switch off.
    auto none = ShareOptions::fromConfiguration(Value());
    EXPECT_FALSE(none.twitter || none.facebook || none.email || none.favorite);
}

TEST(FacebookShareDescription, CutsAtTheLastBlankOfTheFirst150Characters) {
    std::string exactly150(150, 'x');
    // One blank at index 20 of exactly 150 characters: the text is kept whole, because nothing
    // goes past the limit.
    exactly150[20] = ' ';
    std::string words;  // "word word ..." of 151 characters and more
    while (words.size() < 151) words += "word ";
    // Repeating "word " and cutting at 151 puts blanks at indexes 4, 9 and so on up to 149. The
    // last blank within the first 150 characters is at 149, so 149 characters plus "..." remain.
    words.resize(151);
    // 200 characters with no blank give an empty description rather than a hard cut.
    std::string noBlank(200, 'y');
    // A blank at position 150 itself lies outside the first 150 characters.
    std::string blankAt150 = std::string(140, 'a') + " " + std::string(9, 'b') + " tail";
    // A missing text yields an empty string. blankAt150 has blanks at indexes 140 and 150, and
    // only the one at 140 counts, leaving 140 letters plus "...".
    struct Case {
        std::optional<std::string> text;
        std::string expected;
    } cases[] = {
        {std::nullopt, ""},
        {"short text", "short text"},
        {exactly150, exactly150},
        {words, words.substr(0, 149) + "..."},
        {noBlank, ""},
        {blankAt150, std::string(140, 'a') + "..."},
    };
    for (const auto& c : cases) EXPECT_EQ(facebookShareDescription(c.text), c.expected);
    // Characters are counted as the platform counts them (UTF-16 units), never split.
    std::string accents;
    for (int i = 0; i < 40; ++i) accents += "\xC3\xA9t\xC3\xA9 ";  // "été " x 40 = 160 characters
    // Each "été " is 4 characters but 6 bytes, so the blanks sit at characters 3, 7, and so on,
    // and the last one below 150 is at 147. Dropping the final three groups (18 bytes) and the
    // blank of the one before from the 240 bytes leaves 221 bytes, which is exactly 147 characters
    // with no accent split.
    EXPECT_EQ(facebookShareDescription(accents), accents.substr(0, accents.size() - 3 * 6 - 1) + "...");
}

TEST_F(ShareSheetTest, FacebookRequestCarriesTheSettingsKeysAndTheEntrysPicture) {
    Entry entry;
    entry.setTitle("T");
    entry.setThumbnail("http://127.0.0.1/t.png");
    entry.setFormattedDescription("plain words");
    // The request takes the entry's thumbnail as its picture and its formatted description as its
    // text.
    auto request = facebookShareRequest(&entry, "http://127.0.0.1/story");
    EXPECT_EQ(request.serviceType, ShareServiceType::Facebook);
    EXPECT_EQ(request.apiKey, "b809474b3d9ac2f0ca14dfa2b296394f");
    EXPECT_EQ(request.apiSecret, "3ec6943eea4707b97ab944d3a0057ff6");
    EXPECT_EQ(request.thumbnailURL, "http://127.0.0.1/t.png");
    EXPECT_EQ(request.description, "plain words");
    // A host value for the application key setting replaces the key in later requests. It is
    // removed again so later tests see the default.
    platform::Settings::setHostValue(kFacebookApplicationKeySetting.name, "other-key");
    EXPECT_EQ(facebookShareRequest(&entry, "u").apiKey, "other-key");
    platform::Settings::removeHostValue(kFacebookApplicationKeySetting.name);
}

TEST(ShareMailBody, EscapesTheTitleAndTheLinkAndNamesTheApplication) {
    // The title and link are HTML-escaped, ampersands and quotes included. The link appears
    // escaped both in the href and as the link text, and the application name is inserted as
    // given.
    EXPECT_EQ(shareMailBody("Fish & <Chips>", "http://x/?a=1&b=\"2\"", "Varnex Daily", false),
              "I thought you would find this interesting:<br /><br />Fish &amp; &lt;Chips&gt; - "
              "<a href=\"http://x/?a=1&amp;b=&quot;2&quot;\">http://x/?a=1&amp;b=&quot;2&quot;</a><br /><br />"
              "Shared from Varnex Daily, an iPhone app.");
    // The last argument appends the made-with link to the closing sentence.
    EXPECT_EQ(shareMailBody("T", "http://x/", "App", true),
              "I thought you would find this interesting:<br /><br />T - <a href=\"http://x/\">http://x/</a><br /><br />"
              "Shared from App, an iPhone app made with <a href=\"http://www.corvalo.example/\">Corvalo</a>.");
}

TEST(PageMobilizer, TrimsUnescapesAndEscapesOnce) {
    struct Case {
        const char* url;
        const char* embedded;
    } cases[] = {
        {"http://example.com/a b", "http://example.com/a%20b"},
        {"  http://example.com/a%20b \n", "http://example.com/a%20b"},
        {"http://example.com/%C3%A9t%C3%A9?x=1", "http://example.com/%C3%A9t%C3%A9?x=1"},
        {"http://example.com/100%", "http://example.com/100%25"},  // a stray "%" cannot be unescaped
        {"%20http://example.com/%20", "http://example.com/"},       // blanks unescaped at the ends go too
    };
    // Surrounding whitespace is trimmed, and the address is unescaped and then escaped once, so an
    // already escaped address is not escaped twice. A stray "%" that cannot be unescaped becomes
    // %25, and blanks that unescaping produces at the ends are trimmed as well.
    for (const auto& c : cases)
        EXPECT_EQ(mobilizedURL(c.url), std::string("http://mobilizer.example.com/gwt/x?u=") + c.embedded +
                                           "&btnGo=Go&source=wax&ie=UTF-8&oe=UTF-8")
            << c.url;
}

}  // namespace
