/*
 * Checks the ad view's work with pages. Host key-value pairs are normalised into $$_key_$$ macros,
 * and built-in and host macros are filled into page text. It also covers medialets:launchAd links
 * from a host web view, scripts run in a web view, and decoded bridge URL arguments. The fixture
 * adds a helper that loads a small host page and one that feeds a link click to
 * adInterrogatorInWebViewNavigationType, where true means the ad view took the link. Launch-link
 * tests first register the web view as the locator of slot "article" at 320x50, so a link can be
 * tied to that slot.
 */
#include <gtest/gtest.h>

#include "platform/foundation/format.h"
#include "platform/foundation/log.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/url.h"
#include "platform/ui/page_message_gate.h"
#include "platform/ui/web_view.h"
#include "src/ads/medialets/ads/mm_bridge_arguments.h"
#include "tests/src/ads/medialets/ads/medialets_ad_view_test.h"
#include "tests/support/processor_time.h"

using platform::Value;

class MedialetsAdViewPagesTest : public MedialetsAdViewTest {
protected:
    // Pumps the run loop until loading stops, bounded at 5, so later checks read the settled
    // document.
    std::shared_ptr<platform::WebView> loadedWebView(platform::Rect frame) {
        auto web = std::make_shared<platform::WebView>(frame);
        web->loadHTMLStringBaseURL("<html><body><p>host page</p></body></html>", std::nullopt);
        platform::RunLoop::current().runUntil([&] { return !web->isLoading(); }, 5);
        return web;
    }

    bool followLink(const std::string& link, const std::shared_ptr<platform::WebView>& web) {
        auto url = platform::URL::URLWithString(link);
        EXPECT_TRUE(url) << link;
        // A false answer leaves the link for the host to follow.
        return adView->adInterrogatorInWebViewNavigationType(platform::URLRequest(*url), web,
                                                            platform::WebViewNavigationType::LinkClicked);
    }
};

TEST_F(MedialetsAdViewPagesTest, HostKeysAreNormalisedToTheMacroForm) {
    struct Case {
        const char* key;
        const char* normalised;
    };
    // A missing "$$_" prefix or "_$$" suffix is added, an already full key is kept, and null input
    // gives null.
    for (const Case& c : {Case{"city", "$$_city_$$"}, Case{"$$_zip", "$$_zip_$$"}, Case{"lang_$$", "$$_lang_$$"},
                          Case{"$$_full_$$", "$$_full_$$"}}) {
        SCOPED_TRACE(c.key);
        Value normalised = MedialetsAdView::prepareKeyValuePairs(Value::dictionary({{c.key, "v"}}));
        ASSERT_EQ(normalised.count(), 1u);
        EXPECT_EQ(normalised[c.normalised], Value("v"));
    }
    EXPECT_TRUE(MedialetsAdView::prepareKeyValuePairs(Value()).isNull());
}

TEST_F(MedialetsAdViewPagesTest, APageFindsAHostKeyOnlyInItsNormalisedForm) {
    seedAd("ad-1");
    ASSERT_TRUE(adView->prepareWithSlotTypeSlotNameKeywordsAndBlockKeywordsKeyValuePairsLoadNow(
        3, std::string("home"), {}, {}, Value::dictionary({{"city", "Paris"}}), true));
    // The host key was given as "city", but the page only finds it written as $$_city_$$.
    EXPECT_EQ(adView->updateURLWithKeyValuePairs("city=$$_city_$$"), "city=Paris");
}

TEST_F(MedialetsAdViewPagesTest, TheBuiltInMacrosAreFilledAndNoLocationGivesZeros) {
    auto ad = seedAd("ad-1");
    ASSERT_TRUE(prepare());
    std::string page =
        "$$_ADID_$$|$$_DEVICEID_$$|$$_SDKVER_$$|$$_ADHEIGHT_$$|$$_ADWIDTH_$$|$$_RANDOM_$$|$$_LAT_$$|$$_LON_$$|"
        "$$_OSVER_$$|$$_SCREENRES_$$|$$_APPRES_$$|$$_APPVER_$$|$$_APPID_$$";
    // Height 50 and width 320 come from the slot's frame, and with no location both coordinates
    // print as 0.000000. RANDOM is the ad's own randomValue, so the expected text reads it back.
    std::string expected = platform::format(
        "ad-1|%@|%@|50|320|%u|0.000000|0.000000|%@|320x480|320x480|%@|%@", manager()->md5DeviceID(),
        MedialetsAnalyticsManager::version(), adView->adVC()->ad()->randomValue, manager()->systemVersion(),
        manager()->appVersion().value_or("?"), manager()->appIdentifier().value_or("?"));
    EXPECT_EQ(adView->updateURLWithKeyValuePairs(page), expected);
}

TEST_F(MedialetsAdViewPagesTest, ALaunchAdLinkForAnAdOfAnotherSizeShowsTheAlternateHTML) {
    auto web = loadedWebView(platform::Rect(0, 0, 320, 50));
    MMCachedAdDatabase::sharedInstance()->incrementWebViewLocatingForAdSlotID(
        "article", "", 3, platform::Size{320, 50}, Value(), Value(), MedialetsAdServer::identifierForWebView(*web));
    seedAd("square", Value::dictionary({{"width", 300}, {"height", 250}}));

    // The square does not fit the 320x50 slot. The link is still taken, but the decoded alternate
    // HTML replaces the page and no controller is installed.
    EXPECT_TRUE(followLink("medialets:launchAd?adID=square&alternate=%3Cp%3Eplain%3C%2Fp%3E", web));
    platform::RunLoop::current().runUntil([&] { return !web->isLoading(); }, 5);
    EXPECT_EQ(web->documentHTML(), "<p>plain</p>");
    EXPECT_FALSE(adView->adVC());
}

TEST_F(MedialetsAdViewPagesTest, ALaunchAdLinkForAFittingAdInstallsItInTheWebViewsSlot) {
    auto web = loadedWebView(platform::Rect(0, 0, 320, 50));
    MMCachedAdDatabase::sharedInstance()->incrementWebViewLocatingForAdSlotID(
        "article", "", 3, platform::Size{320, 50}, Value(), Value(), MedialetsAdServer::identifierForWebView(*web));
    seedAd("banner");

    // A fitting ad is installed under the web view's slot key, and the host page is left
    // unchanged.
    EXPECT_TRUE(followLink("medialets:launchAd?adID=banner&alternate=x", web));
    ASSERT_TRUE(adView->adVC());
    EXPECT_EQ(adView->adVC()->ad()->adID, "banner");
    EXPECT_EQ(adView->adSlotKey(), "article");
    EXPECT_EQ(web->documentHTML(), "<html><body><p>host page</p></body></html>");
}

TEST_F(MedialetsAdViewPagesTest, OtherLinksAreLeftToTheHost) {
    auto web = loadedWebView(platform::Rect(0, 0, 320, 50));
    // A plain http link and a medialets link other than launchAd are not claimed.
    EXPECT_FALSE(followLink("http://127.0.0.1:1/page", web));
    EXPECT_FALSE(followLink("medialets:closeAd?adID=a", web));
}

// A host web view's delegate that hands every link to the ad view, as a host application does.
class LaunchingHost : public platform::WebViewDelegate {
public:
    explicit LaunchingHost(std::weak_ptr<MedialetsAdView> ad) : ad_(std::move(ad)) {}
    // Returns false to stop the web view's own load when the ad view took the link; once the ad
    // view is gone the weak pointer fails to lock and links load normally.
    bool webViewShouldStartLoadWithRequestNavigationType(platform::WebView& web, const platform::URLRequest& request,
                                                         platform::WebViewNavigationType type) override {
        auto ad = ad_.lock();
        auto view = platform::pointerCast<platform::WebView>(web.selfView());
        return !(ad && ad->adInterrogatorInWebViewNavigationType(request, view, type));
    }

private:
    std::weak_ptr<MedialetsAdView> ad_;
};

// A host page's launch links are its messages: they pass its gate, where one longer than a
// message is refused before it is read.
TEST_F(MedialetsAdViewPagesTest, AHostPagesLaunchLinksPassItsGate) {
    auto web = loadedWebView(platform::Rect(0, 0, 320, 50));
    auto host = std::make_shared<LaunchingHost>(adView);
    web->setDelegate(host);
    platform::testing::LogCapture log;
    // The first address has an adID as long as the gate's limit, so it is refused and never logged
    // as an adID. The second passes, and because ad "missing" is not cached, its alternate HTML is
    // shown.
    web->stringByEvaluatingJavaScriptFromString(
        "location = 'medialets:launchAd?adID=long' + 'x'.repeat(" + std::to_string(platform::PageMessageGate::kMessageBytes) +
        ");"
        "location = 'medialets:launchAd?adID=missing&alternate=%3Cp%3Eplain%3C%2Fp%3E';");
    platform::RunLoop::current().runUntil([&] { return !web->isLoading(); }, 5);
    EXPECT_EQ(testsupport::linesContaining(log.lines(), "adID: long"), 0u);
    EXPECT_TRUE(log.contains("Address not followed, too long"));
    EXPECT_EQ(web->documentHTML(), "<p>plain</p>");
}

TEST_F(MedialetsAdViewPagesTest, ScriptsRunAsAStringLiteralAndAnswerJSON) {
    auto web = loadedWebView(platform::Rect(0, 0, 320, 50));
    struct Case {
        const char* script;
        const char* answer;
    };
    // String answers come back JSON-escaped, and a thrown value is returned as its JSON. A script
    // that tries to close the literal answers {} and raises no alert.
    for (const Case& c : {Case{"1 + 1", "2"}, Case{"'say \"hi\"'", "\"say \\\"hi\\\"\""},
                          Case{"document.getElementsByTagName('p').length", "1"}, Case{"throw 'bad'", "\"bad\""},
                          Case{"'a'); alert('x'); ('", "{}"}}) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(adView->runJSInWebView(c.script, *web), c.answer);
    }
    EXPECT_TRUE(web->alerts().empty());
}

TEST_F(MedialetsAdViewPagesTest, BridgeArgumentsAreDecodedAndTrimmed) {
    // With no query the result is null. Values are percent-decoded and trimmed of spaces, a key
    // without "=" maps to "", and the bad escape "100%" is kept as written.
    EXPECT_TRUE(medialetsBridgeArguments("mmbridge:close").isNull());
    Value arguments = medialetsBridgeArguments("mmbridge:launchAd?adID=%20ad-7%20&flag&alternate=%3Cb%3E&bad=100%");
    EXPECT_EQ(arguments, Value::dictionary({{"adID", "ad-7"}, {"flag", ""}, {"alternate", "<b>"}, {"bad", "100%"}}));
}
