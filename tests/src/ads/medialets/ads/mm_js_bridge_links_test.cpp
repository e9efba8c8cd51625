// The links an HTML ad's page follows: where each one goes and what it counts.
#include <gtest/gtest.h>

#include "platform/foundation/link_hosts.h"
#include "platform/foundation/log.h"
#include "platform/foundation/settings.h"
#include "platform/ui/application.h"
#include "tests/src/ads/medialets/ads/mm_html_ad_test.h"
#include "tests/support/links_out_run.h"
#include "tests/support/processor_time.h"

using platform::Value;

class MMJSBridgeLinksTest : public MMHTMLAdTest {
protected:
    MMJSBridgeLinksTest() {
        MedialetsAdPages::installed().showEmbeddedBrowser = [this](const std::string& url, auto&&...) {
            browser.push_back(url);
            return false;
        };
        MedialetsAdPages::installed().createAndPlayVideo = [this](MedialetsAdViewController&, const std::string& url) {
            videos.push_back(url);
        };
    }
    // The real doors again, for the tests that follow in this process.
    ~MMJSBridgeLinksTest() override { MedialetsAdPages::installed() = installedPages; }

    const MedialetsAdPages installedPages = MedialetsAdPages::installed();

    // The event's counters with their counts, as "key=n", in key order.
    static std::vector<std::string> counters(const MedialetsEvent& event) {
        std::vector<std::string> out;
        for (const auto& [key, number] : event.numbers())
            if (key.rfind("MMAdClickThru_", 0) == 0 || key.rfind("MMPlayVideo_", 0) == 0)
                out.push_back(key + "=" + std::to_string(number.intValue()));
        return out;
    }

    // Shows ad-5 and follows its page's link to the ad's second page, whose macros are filled.
    auto showAd5SecondPage() {
        auto controller = showHTMLAd("ad-5");
        auto& web = *controller->webView();
        EXPECT_FALSE(web.clickLink("more.html"));
        settle(web);
        EXPECT_EQ(pageText(web, "macro"), "more of ad-5");
        return controller;
    }

    std::vector<std::string> browser;
    std::vector<std::string> videos;
};

TEST_F(MMJSBridgeLinksTest, EachLinkGoesWhereItsKindGoesAndIsCounted) {
    auto app = platform::Application::sharedApplication();
    app->setCanOpenScheme("game", true);
    struct Case {
        const char* link;
        std::vector<std::string> counted;
        std::vector<std::string> opened;   // by the application, leaving it
        std::vector<std::string> browsed;  // in the in-ad browser
        bool loads;
    };
    const Case cases[] = {
        {"http://music.example.com/album/1", {"MMAdClickThru_MusicStore=1"}, {"http://music.example.com/album/1"}, {}, false},
        {"http://apps.example.com/app/2", {"MMAdClickThru_AppStore=1"}, {"http://apps.example.com/app/2"}, {}, false},
        {"http://www.video.example.com/watch?v=3", {"MMAdClickThru_YouTube=1"}, {"http://www.video.example.com/watch?v=3"}, {}, false},
        {"http://MAPS.example.com/?q=here", {"MMAdClickThru_GoogleMaps=1"}, {"http://MAPS.example.com/?q=here"}, {}, false},
        {"mailto:ads@example.com", {"MMAdClickThru_Email=1"}, {"mailto:ads@example.com"}, {}, false},
        {"sms:5551234", {"MMAdClickThru_SMS=1"}, {"sms:5551234"}, {}, false},
        {"tel:5551234", {"MMAdClickThru_Phone=1"}, {"tel:5551234"}, {}, false},
        {"TEL:5551234", {"MMAdClickThru_Phone=1"}, {"TEL:5551234"}, {}, false},
        {"http://example.com/offer", {"MMAdClickThru_Browser=1"}, {}, {"http://example.com/offer"}, false},
        {"game://level/4", {"MMAdClickThru_ExternalApp=1"}, {"game://level/4"}, {}, false},
        // Nobody opens it: the page may try to load it itself.
        {"unknownapp://x", {}, {}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        auto controller = showHTMLAd();
        auto& web = *controller->webView();
        std::size_t openedBefore = app->openedURLs().size();
        browser.clear();
        EXPECT_EQ(web.clickLink(c.link), c.loads);
        EXPECT_EQ(counters(*controller->event()), c.counted);
        EXPECT_EQ(std::vector<std::string>(app->openedURLs().begin() + long(openedBefore), app->openedURLs().end()), c.opened);
        EXPECT_EQ(browser, c.browsed);
        web.stopLoading();
        adView->setAdVC(nullptr);
    }
}

TEST_F(MMJSBridgeLinksTest, TheHostsComeFromTheSettings) {
    platform::Settings::setHostValue(platform::kMusicStoreHostSetting.name, "tunes.example.org");
    auto controller = showHTMLAd();
    EXPECT_FALSE(controller->webView()->clickLink("http://TUNES.example.org/x"));
    EXPECT_EQ(counters(*controller->event()), std::vector<std::string>{"MMAdClickThru_MusicStore=1"});
}

TEST_F(MMJSBridgeLinksTest, AVideoLinkOrCallPlaysAFileOfTheAdOrARemoteVideo) {
    auto controller = showHTMLAd();
    auto& web = *controller->webView();
    std::string folder = *controller->getPath();
    EXPECT_FALSE(web.clickLink("video:clip.mp4"));
    EXPECT_FALSE(web.clickLink("video:http://example.com/v.mp4"));
    EXPECT_FALSE(web.clickLink("video:../ad-2/clip.mp4"));
    EXPECT_EQ(videos, (std::vector<std::string>{platform::URL::fileURLWithPath(folder + "/clip.mp4").absoluteString(),
                                                "http://example.com/v.mp4"}));
    EXPECT_EQ(controller->event()->numberForKey("MMPlayVideo_clip.mp4").intValue(), 1);
    EXPECT_EQ(controller->event()->numberForKey("MMPlayVideo_http://example.com/v.mp4").intValue(), 1);

    // The page's own call: counted under its key (else its address), and held to the ad's folder alike.
    videos.clear();
    web.stringByEvaluatingJavaScriptFromString(
        "Device.playVideo('clip.mp4', 'intro'); Device.playVideo('http://example.com/w.mp4');"
        "Device.playVideo('../ad-2/clip.mp4', 'escape');");
    EXPECT_EQ(videos, (std::vector<std::string>{platform::URL::fileURLWithPath(folder + "/clip.mp4").absoluteString(),
                                                "http://example.com/w.mp4"}));
    for (const char* key : {"MMPlayVideo_intro", "MMPlayVideo_http://example.com/w.mp4", "MMPlayVideo_escape"})
        EXPECT_EQ(controller->event()->numberForKey(key).intValue(), 1) << key;
}

TEST_F(MMJSBridgeLinksTest, TheHostMayVetoALinkThatNoRuleTakes) {
    std::vector<std::string> dismissed;
    MedialetsAdPages::installed().dismissEmbeddedBrowser = [&](MedialetsAdViewController&) { dismissed.push_back("browser"); };
    auto app = platform::Application::sharedApplication();
    app->setCanOpenScheme("game", true);
    auto controller = showHTMLAd();
    vetoingDelegate->answer = false;
    EXPECT_FALSE(controller->webView()->clickLink("game://level/1"));
    EXPECT_EQ(counters(*controller->event()), std::vector<std::string>{"MMAdClickThru_CustomApp=1"});
    EXPECT_TRUE(app->openedURLs().empty());
    EXPECT_EQ(dismissed.size(), 1u);
}

TEST_F(MMJSBridgeLinksTest, ThePageMovesThroughItsHistoryByTheBridge) {
    auto controller = showAd5SecondPage();
    ASSERT_FALSE(HasFailure());
    auto& web = *controller->webView();

    pageRuns(web, "location = 'mmbridge:goback'");
    settle(web);
    EXPECT_EQ(pageText(web, "macro"), "ad-5");
    EXPECT_EQ(web.stringByEvaluatingJavaScriptFromString("String(Device.available)"), "true");  // its bridge is back
    pageRuns(web, "Device.exec('goforward')");
    settle(web);
    EXPECT_EQ(pageText(web, "macro"), "more of ad-5");
}

// Two pages of an ad that send each other back and forth through the bridge: each move is
// the work of the page that asked for it, so the pair is stopped as one page would be.
TEST_F(MMJSBridgeLinksTest, PagesSendingEachOtherBackAndForthAreStoppedAsOnePage) {
    auto controller = showHTMLAd("ad-7", "pingpong");
    ASSERT_TRUE(controller);
    auto& web = *controller->webView();
    platform::testing::LogCapture logged;
    double start = testsupport::threadProcessorSeconds();
    web.clickLink("pong.html");
    // Unstopped, they go on for ever: a bound on the wait, not a race.
    EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return logged.contains("JavaScript stopped in "); }, 60));
    EXPECT_LT(testsupport::threadProcessorSeconds() - start, 5 * platform::ScriptLimits::forPages().accountSeconds);
}

TEST_F(MMJSBridgeLinksTest, AnAdPageLinkLoadsWithItsMacrosFilled) {
    auto controller = showAd5SecondPage();
    auto& web = *controller->webView();
    EXPECT_EQ(web.documentURL()->path(), *controller->getPath());

    // A page beside the ad's folder is not the ad's to show.
    std::string other = *seedHTMLAd("ad-6", "device")->path();
    EXPECT_FALSE(web.clickLink(platform::URL::fileURLWithPath(other + "/more.html").absoluteString()));
    settle(web);
    EXPECT_EQ(pageText(web, "macro"), "more of ad-5");
}

TEST_F(MMJSBridgeLinksTest, AFileOutsideTheAdNeverLoadsInItsPage) {
    auto controller = showHTMLAd();
    auto& web = *controller->webView();
    const std::string folder = *controller->getPath();
    ASSERT_TRUE(platform::writeFileAtomically(folder + "/notes.txt", std::string_view("the ad's own notes")));
    const std::string elsewhere = *seedHTMLAd("ad-6", "device")->path();
    ASSERT_TRUE(platform::writeFileAtomically(elsewhere + "/secret.txt", std::string_view("not this ad's")));
    auto fileURL = [](const std::string& path) { return platform::URL::fileURLWithPath(path).absoluteString(); };
    struct Case {
        std::string url;
        bool inside;
    };
    const Case cases[] = {
        {fileURL(folder + "/notes.txt"), true},
        {"file:///etc/passwd", false},
        {"FILE:///etc/passwd", false},
        {"file://localhost/etc/passwd", false},
        {fileURL(elsewhere + "/secret.txt"), false},
        {fileURL(folder + "/../ad-6/secret.txt"), false},
    };
    using Type = platform::WebViewNavigationType;
    for (const Case& c : cases) {
        for (Type type : {Type::LinkClicked, Type::FormSubmitted, Type::BackForward, Type::Reload, Type::Other}) {
            SCOPED_TRACE(c.url + " as navigation " + std::to_string(int(type)));
            log.clear();
            platform::URLRequest request(*platform::URL::URLWithString(c.url));
            EXPECT_EQ(bridge()->webViewShouldStartLoadWithRequest(web, request, type, adView.get(), folder), c.inside);
            EXPECT_EQ(log.contains("MMJSBridge refused a page outside the ad: " + c.url), !c.inside);
        }
    }

    // The page's own link and script: the slot keeps showing the ad.
    const auto shown = web.documentURL();
    EXPECT_FALSE(web.clickLink("file:///etc/passwd"));
    pageRuns(web, "window.location = 'file:///etc/passwd';");
    settle(web);
    EXPECT_EQ(web.documentURL(), shown);
    EXPECT_EQ(pageText(web, "macro"), "ad-1");
}

TEST_F(MMJSBridgeLinksTest, AVideoFileURLPlaysOnlyFromTheAdsFolder) {
    auto controller = showHTMLAd();
    auto& web = *controller->webView();
    const std::string inside = platform::URL::fileURLWithPath(*controller->getPath() + "/clip.mp4").absoluteString();
    EXPECT_FALSE(web.clickLink("video:" + inside));
    EXPECT_FALSE(web.clickLink("video:file:///etc/passwd"));
    pageRuns(web, "Device.playVideo('file:///etc/passwd'); Device.playVideo('FILE:///etc/passwd');"
                  "Device.playVideo('" + inside + "/../../ad-2/clip.mp4');");
    EXPECT_EQ(videos, std::vector<std::string>{inside});
    EXPECT_EQ(linesContaining("MMJSBridge refused a video outside the ad"), 4u);
}

// A page whose timers keep sending links out of the application (the dialler, the messages,
// the mail, a store, maps, a video host, an app the system opens; some of 256 KB) leaves for
// none of them, leaves nothing of them kept and holds the thread no longer than its entries
// do; the reader's tap on such a link leaves, once.
TEST_F(MMJSBridgeLinksTest, LinksOutOfTheAppLeaveOnlyOnTheReadersTap) {
    auto app = platform::Application::sharedApplication();
    app->setCanOpenScheme("game", true);
    auto controller = showHTMLAd();
    auto& web = *controller->webView();
    platform::testing::LogCapture log;
    pageRuns(web, testsupport::linksOutTimerScript({"'tel:555' + n", "'tel:' + big + n", "'sms:555' + n",
                                                    "'mailto:a' + n + '@example.com'", "'http://apps.example.com/app/' + n",
                                                    "'http://maps.example.com/?q=' + big + n",
                                                    "'http://www.video.example.com/watch?v=' + n", "'game:level' + n",
                                                    "'mmbridge:launchYoutube?url=tel:' + n"}));
    testsupport::expectNothingLeftTheAppWithoutATap(testsupport::runLinksOut(clock, 40));
    EXPECT_TRUE(log.contains("it would leave the app without the reader's tap"));
    EXPECT_TRUE(log.contains("too long"));
    EXPECT_TRUE(counters(*controller->event()).empty());

    EXPECT_FALSE(web.clickLink("tel:5551234"));
    EXPECT_EQ(app->openedURLs(), std::vector<std::string>{"tel:5551234"});
    EXPECT_EQ(counters(*controller->event()), std::vector<std::string>{"MMAdClickThru_Phone=1"});
}
