// The AdMob web view on real pages: where followed links go, the commands a page's script
// sends as "admob:" navigations (and whose page may send them), the "loaded" event, visit
// reports, the mail roads, the in-app browser's action sheet and the load-error alert.
#include "platform/foundation/link_hosts.h"
#include "platform/foundation/log.h"
#include "platform/foundation/strings.h"
#include "platform/foundation/url_escape.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/mail_compose_view_controller.h"
#include "platform/ui/script_context.h"
#include "platform/ui/script_limits.h"
#include "src/ads/admob/admob_video_view_controller.h"
#include "tests/src/ads/admob/admob_web_pages_test.h"
#include "tests/support/links_out_run.h"
#include "tests/support/processor_time.h"

namespace admob_test {
namespace {

// A page that hears the SDK's events and sends commands from its script: send('log?...')
// navigates to "admob://log?...".
constexpr const char* kBridgePage =
    "<html><head><title>Varnex Offer</title><script>"
    "var heard = [];"
    "var admob = {onEvent: function(name, arg) { heard.push([name, arg]); }};"
    "function send(command) { location = 'admob://' + command; }"
    "function click() { return JSON.stringify({a: 'app', u: 'vnx://from-the-ad'}); }"
    "</script></head><body>offer</body></html>";

class AdMobWebViewTest : public WebPagesTest {
protected:
    AdMobWebViewTest() {
        serve("/bridge.html", kBridgePage);
        other.route("/bridge.html", testsupport::HTTPServerResponse::text(200, kBridgePage, "text/html"));
        platform::Settings::setHostValue(platform::kVideoSiteHostSetting.name, "vids.test");
        for (const char* scheme : {"vnx", "http", "itms", "mailto"}) application->setCanOpenScheme(scheme, true);
    }

    // A full-screen landing page of `banner` showing `path` of the AdMob server, loaded.
    std::shared_ptr<AdMobWebViewController> landingPage(const std::shared_ptr<AdMobView>& banner, const std::string& path,
                                                        const std::string& extra = "") {
        opener = openerFor(banner, R"({"a":"screen","u":")" + page(path) + "\"" + extra + "}");
        opener->open();
        auto screen = onlyPage<AdMobWebViewController>(*opener);
        EXPECT_TRUE(screen && waitForLoad(*screen->webView()));
        return screen;
    }
    // Runs the loop until the application has opened more than `count` URLs.
    bool openedMoreThan(std::size_t count) {
        return platform::RunLoop::main().runUntil([&] { return application->openedURLs().size() > count; }, 10);
    }
    static std::string run(AdMobWebView& web, const std::string& script) {
        return web.stringByEvaluatingJavaScriptFromString(script);
    }

    std::shared_ptr<platform::Application> application = platform::Application::sharedApplication();
    testsupport::LoopbackHTTPServer other;
    std::shared_ptr<AdMobOpener> opener;
};

TEST_F(AdMobWebViewTest, FollowedLinksGoWhereTheirKindSays) {
    struct Case {
        std::string link;
        bool loadsInPlace;
        std::string leavesFor;  // the URL opened outside the application, if any
    } cases[] = {
        {"file:///etc/hosts", false, ""},
        {"about:blank", true, ""},
        {"http://news.test/story.html", true, ""},
        {"https://news.test/clip.m4v", true, ""},  // the newer movie player plays it in the page
        {"http://vids.test/about", true, ""},
        {"vnx://open/thing", false, "vnx://open/thing"},
        {"http://www.vids.test/watch?v=1", false, "http://www.vids.test/watch?v=1"},
        {"http://vids.test/v/2", false, "http://vids.test/v/2"},
        {"itms://store.example/app/1", false, "itms://store.example/app/1"},
    };
    auto banner = placedBanner(textAdReply(admob));
    auto screen = landingPage(banner, "/landing.html");
    auto& web = *screen->webView();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        std::size_t opened = application->openedURLs().size();
        EXPECT_EQ(web.clickLink(c.link), c.loadsInPlace);
        if (c.leavesFor.empty()) {
            settle();
            EXPECT_EQ(application->openedURLs().size(), opened);
        } else {
            ASSERT_TRUE(openedMoreThan(opened));
            EXPECT_EQ(application->openedURLs().back(), c.leavesFor);
        }
        web.stopLoading();
    }
}

TEST_F(AdMobWebViewTest, MovieLinksArePlayedOnlyWithoutTheNewerMoviePlayer) {
    // An application built against a system before 3.2 has the old player only.
    platform::Value info = platform::testing::TempHome::defaultInfo();
    info.set("DTSDKName", "iphoneos3.1.3");
    home.writeInfoPlist(info);
    home.relaunch();
    ASSERT_FALSE(AdMobVideoViewController::hasNewMovieAPI());
    auto web = AdMobWebView::create({0, 0, 320, 460});
    web->loadHTMLStringBaseURL("<a href='clip.m4v'>clip</a>", platform::URL::URLWithString("http://news.test/"));
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !web->isLoading(); }, 10));
    EXPECT_FALSE(web->clickLink("http://news.test/clip.m4v"));
    EXPECT_FALSE(web->clickLink("http://news.test/CLIP.3GP"));
    EXPECT_TRUE(web->clickLink("http://news.test/page.html"));
    auto movie = web->openerForLinkInitWithJSON("http://news.test/clip.m4v", std::nullopt);
    EXPECT_EQ(movie->urlArray(), std::vector<std::string>{"http://news.test/clip.m4v"});
    EXPECT_EQ(movie->movieControls(), 0);
    EXPECT_EQ(movie->allowedOrientations(), 1);
    EXPECT_EQ(movie->videoPlayerDisplayCount(), 1);
}

TEST_F(AdMobWebViewTest, AMailtoLinkFillsTheMailSheetOverTheLandingPage) {
    auto banner = placedBanner(textAdReply(admob));
    auto screen = landingPage(banner, "/landing.html");
    EXPECT_FALSE(screen->webView()->clickLink(
        "mailto:ads%40news.test?subject=Hello%20there&cc=a@x.test,b@x.test&body=Say%20hi"));
    auto sheet = std::dynamic_pointer_cast<platform::MailComposeViewController>(screen->modalViewController());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->toRecipients(), std::vector<std::string>{"ads@news.test"});
    EXPECT_EQ(sheet->subject(), "Hello there");
    EXPECT_EQ(sheet->ccRecipients(), (std::vector<std::string>{"a@x.test", "b@x.test"}));
    EXPECT_TRUE(sheet->bccRecipients().empty());
    EXPECT_EQ(sheet->messageBody(), "Say hi");
    sheet->finishWithResult(platform::MailComposeResult::Sent);
    clock.advance(1);
    EXPECT_FALSE(screen->modalViewController());
    EXPECT_TRUE(application->openedURLs().empty());
}

TEST_F(AdMobWebViewTest, TheBrowsersActionSheetLeavesForThePageOrMailsItsLink) {
    auto banner = placedBanner(textAdReply(admob));
    auto openBrowser = [&] {
        opener = openerFor(banner, R"({"a":"url","u":")" + page("/landing.html") + "\"}");
        opener->open();
        auto browser = onlyPage<AdMobBrowserController>(*opener);
        EXPECT_TRUE(browser && waitForLoad(*browser->webView()));
        return browser;
    };
    auto choose = [&](AdMobBrowserController& browser, const std::string& button) {
        browser.systemAction();
        auto sheets = platform::ActionSheet::visibleActionSheets();
        ASSERT_EQ(sheets.size(), 1u);
        EXPECT_TRUE(sheets.front()->clickButtonWithTitle(button));
    };

    auto browser = openBrowser();
    choose(*browser, "Launch Safari");
    ASSERT_TRUE(openedMoreThan(0));
    EXPECT_EQ(application->openedURLs().back(), page("/landing.html"));

    platform::MailComposeViewController::setCanSendMail(true);
    choose(*browser, "Email link");
    auto sheet = std::dynamic_pointer_cast<platform::MailComposeViewController>(browser->modalViewController());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->subject(), "Varnex Offer");
    EXPECT_EQ(sheet->messageBody(), page("/landing.html"));
    sheet->finishWithResult(platform::MailComposeResult::Cancelled);
    clock.advance(1);
    EXPECT_FALSE(browser->modalViewController());

    // Without mail on the device the mail application gets the link.
    platform::MailComposeViewController::setCanSendMail(false);
    choose(*browser, "Email link");
    ASSERT_TRUE(openedMoreThan(1));
    EXPECT_EQ(application->openedURLs().back(),
              "mailto:?subject=Varnex%20Offer&body=" + AdMobURLDownload::encodeURL(page("/landing.html")));
    browser->relinquishScreen();
}

TEST_F(AdMobWebViewTest, OpenRunsAClickActionOnlyFromTheAdsOwnPage) {
    auto banner = placedBanner(textAdReply(admob));
    auto screen = landingPage(banner, "/bridge.html");
    auto& web = *screen->webView();
    // The reader taps the ad's link, which asks to leave for another app.
    web.clickLink("admob://open?vars=" + platform::escapedURLComponent("click()"));
    ASSERT_TRUE(openedMoreThan(0));
    EXPECT_EQ(application->openedURLs().back(), "vnx://from-the-ad");
    EXPECT_EQ(web.request()->url().absoluteString(), page("/bridge.html"));

    // The reader follows a link to another site, whose page tries the same.
    ASSERT_TRUE(web.clickLink(other.url("/bridge.html")));
    ASSERT_TRUE(waitForLoad(web));
    ASSERT_EQ(web.request()->url().absoluteString(), other.url("/bridge.html"));
    platform::testing::LogCapture log;
    run(web, "send('open?vars=' + encodeURIComponent('click()'))");
    settle();
    EXPECT_EQ(application->openedURLs().size(), 1u);
    EXPECT_TRUE(log.contains("Refused the command \"open\"")) << platform::join(log.lines(), "\n");

    // "launch" runs the link rules for any page: an application link the reader taps leaves.
    web.clickLink("admob://launch?url=" + platform::escapedURLComponent("vnx://launched"));
    ASSERT_TRUE(openedMoreThan(1));
    EXPECT_EQ(application->openedURLs().back(), "vnx://launched");
    EXPECT_EQ(web.request()->url().absoluteString(), other.url("/bridge.html"));
}

TEST_F(AdMobWebViewTest, AnErrorQuotingAMegabyteOfVarsLogsAFewHundredBytesOfItWithItsLength) {
    // Sent by the page's script, whose entry the command is carried out in: the megabyte the
    // evaluated script builds costs a sanitized build a good part of a second of the thread,
    // past a page's budget, so the page gets one that leaves the outcome to the logging alone.
    // (A megabyte command itself is refused at the page's gate.)
    platform::testing::PageScriptLimits roomy({.cpuSeconds = 10, .accountSeconds = 20});
    auto banner = placedBanner(textAdReply(admob));
    auto screen = landingPage(banner, "/bridge.html");
    platform::testing::LogCapture log;
    run(*screen->webView(), "send('open?vars=' + encodeURIComponent('throw new ReferenceError(\\'x\\'.repeat(1 << 20))'))");
    settle();
    std::size_t logged = 0;
    std::string error;
    for (const auto& line : log.lines()) {
        logged += line.size();
        if (line.find("ReferenceError") != std::string::npos) error = line;
    }
    EXPECT_EQ(error.rfind("JavaScript error in evaluated script: ReferenceError: xxx", 0), 0u) << error.substr(0, 200);
    EXPECT_NE(error.find(" (1048592 bytes)"), std::string::npos) << error.substr(0, 200);
    EXPECT_LT(logged, 4096u);
}

TEST_F(AdMobWebViewTest, LaunchOfAWebLinkShowsItInTheBrowser) {
    auto banner = placedBanner(textAdReply(admob));
    auto screen = landingPage(banner, "/bridge.html");
    std::string command = "admob://launch?url=" + AdMobURLDownload::encodeURL(page("/landing.html"));
    run(*screen->webView(), "send('launch?url=' + encodeURIComponent('" + page("/landing.html") + "'))");
    auto launcher = screen->webView()->openerForLinkInitWithJSON(command, std::nullopt);
    ASSERT_EQ(launcher->controllers().size(), 1u);
    auto browser = std::dynamic_pointer_cast<AdMobBrowserController>(launcher->controllers().front());
    ASSERT_TRUE(browser);
    ASSERT_TRUE(waitForLoad(*browser->webView()));
    EXPECT_EQ(browser->webView()->request()->url().absoluteString(), page("/landing.html"));
    // The page that sent it stays where it was.
    EXPECT_EQ(screen->webView()->request()->url().absoluteString(), page("/bridge.html"));
    browser->relinquishScreen();
    clock.advance(1);
}

// A page that launches itself: each launch shows it in a new browser, whose page launches
// it again. Every browser's load is the work of the page that asked, so the chain ends as one
// page's would: refused past the openers a page may make, or stopped for its share.
TEST_F(AdMobWebViewTest, APageThatKeepsLaunchingItselfInTheBrowserIsStoppedAsOnePage) {
    serve("/launcher.html", "<html><body><script>"
                            "location = 'admob://launch?url=' + encodeURIComponent(location.href);</script></body></html>");
    auto banner = placedBanner(textAdReply(admob));
    platform::testing::LogCapture log;
    double start = testsupport::threadProcessorSeconds();
    opener = openerFor(banner, R"({"a":"screen","u":")" + page("/launcher.html") + "\"}");
    opener->open();
    // Unstopped, it goes on for ever: a bound on the wait, not a race.
    EXPECT_TRUE(platform::RunLoop::main().runUntil(
        [&] { return log.contains("JavaScript stopped in ") || log.contains("the page has opened enough"); }, 60));
    EXPECT_LT(testsupport::threadProcessorSeconds() - start, 5 * platform::ScriptLimits::forPages().accountSeconds);

    // The thread is free again: the clock moving on starts nothing.
    settle();
    double stopped = testsupport::threadProcessorSeconds();
    clock.advance(5);
    platform::RunLoop::main().runUntil([] { return false; }, 0.2);
    EXPECT_LT(testsupport::threadProcessorSeconds() - stopped, 0.5);
    if (auto screen = onlyPage<AdMobWebViewController>(*opener)) screen->relinquishScreen();
    clock.advance(1);
}

TEST_F(AdMobWebViewTest, LogAndUnknownCommandsAreRefusedWithoutEffect) {
    auto banner = placedBanner(textAdReply(admob));
    auto screen = landingPage(banner, "/bridge.html");
    host->events.clear();
    auto& web = *screen->webView();
    run(web, "send('log?string=' + encodeURIComponent('anything at all'))");
    run(web, "send('whatever?x=1')");
    settle();
    clock.advance(1);
    EXPECT_FALSE(web.isLoading());
    EXPECT_EQ(web.request()->url().absoluteString(), page("/bridge.html"));
    EXPECT_TRUE(application->openedURLs().empty());
    EXPECT_TRUE(host->events.empty());
    EXPECT_EQ(AdMobModalHelper::onScreenModalViewController(), screen);
}

TEST_F(AdMobWebViewTest, TheCanvasPageClosesItselfWithCloseCanvas) {
    serve("/static/iphone/canvas.html",
          "<html><head><script>var admob = {onEvent: function(n, a) {}};"
          "function cb(url, title) { location = 'admob://closecanvas'; }</script></head></html>");
    auto banner = placedBanner(textAdReply(admob));
    opener = openerFor(banner, R"({"a":"canvas","u":"http://127.0.0.1:9/offer"})");
    opener->open();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return host->events.size() >= 3; }, 10));
    clock.advance(1);
    EXPECT_EQ(host->events, (Events{"host will present", "host did present", "host will dismiss", "host did dismiss"}));
    EXPECT_EQ(AdMobModalHelper::onScreenModalViewController(), nullptr);
}

TEST_F(AdMobWebViewTest, AFinishedPageHearsLoadedAndIsReportedOnceAsAVisitWithItsTitle) {
    auto banner = placedBanner(textAdReply(admob));
    auto screen = landingPage(banner, "/bridge.html", R"(,"stats":{"id":"s42","url":"ads.example"})");
    auto& web = *screen->webView();
    ASSERT_EQ(run(web, "heard[0][0]"), "loaded");
    auto loaded = CJSONDeserializer::deserializer()->deserialize(
        platform::dataFromString(run(web, "JSON.stringify(heard[0][1])")));
    ASSERT_TRUE(loaded);
    const platform::Value& info = *loaded;
    EXPECT_EQ(info["sdkVersion"].stringValue(), "20100614");
    EXPECT_EQ(info["ua"].stringValue(), AdMobURLDownload::userAgent());
    EXPECT_EQ(info["portrait"].stringValue(), "true");
    EXPECT_EQ(info["width"].doubleValue(), web.bounds().size.width);
    EXPECT_EQ(info["height"].doubleValue(), web.bounds().size.height);
    EXPECT_EQ(info["isu"].isNull(), !AdMobURLDownload::hashedISU());

    auto visits = [&] {
        std::vector<std::string> bodies;
        for (auto& request : admob.server().requests())
            if (request.method == "POST" && request.path == "/ad_source.php") bodies.push_back(request.body);
        return bodies;
    };
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !visits().empty(); }, 10));
    EXPECT_NE(visits().front().find("title=Varnex%20Offer"), std::string::npos) << visits().front();
    // The same page again is not reported again.
    web.reload();
    ASSERT_TRUE(waitForLoad(web));
    settle();
    EXPECT_EQ(visits().size(), 1u);
}

TEST_F(AdMobWebViewTest, APageThatDoesNotListenIsToldItsEventsWithoutAScriptError) {
    serve("/plain.html", "<html><head><title>Elsewhere</title></head><body>an advertiser's page</body></html>");
    platform::testing::LogCapture log;
    auto banner = placedBanner(textAdReply(admob));
    auto screen = landingPage(banner, "/plain.html");  // told it will appear while it still loads
    ASSERT_TRUE(screen);
    screen->relinquishScreen();
    clock.advance(1);
    settle();
    EXPECT_FALSE(log.contains("JavaScript error")) << platform::join(log.lines(), "\n");
}

TEST_F(AdMobWebViewTest, LoadErrorsShowOneAlertWithTheirMessageAndCancelsStaySilent) {
    struct Case {
        const char* domain;
        long code;
        const char* message;  // "" for a silent one
    } cases[] = {
        {"NSURLErrorDomain", -1009, "Couldn't connect to that page."},
        {"NSURLErrorDomain", -2000, "Couldn't connect to that page."},
        {"NSURLErrorDomain", -3002, "That file can't be displayed."},
        {"NSURLErrorDomain", -1100, "That file can't be displayed."},
        {"NSURLErrorDomain", -1202, "That page is not secure."},
        {"NSURLErrorDomain", -1103, "That page is too large to load."},
        {"NSURLErrorDomain", -1002, "That page is not supported."},
        {"NSURLErrorDomain", -1011, "That page could not be loaded."},
        {"NSURLErrorDomain", -999, ""},
        {platform::kWebKitErrorDomain, 102, ""},
        {"NSURLErrorDomain", 102, "That page could not be loaded."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(AdMobWebView::failMessageForError(platform::Error(c.domain, c.code)), c.message);
    }

    // A real failure: nothing listens on the refusing port.
    auto web = AdMobWebView::create({0, 0, 320, 460});
    platform::testing::LogCapture log;
    web->loadRequest(platform::URLRequest(*platform::URL::URLWithString(kRefusingURL)));
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return web->failAlert() != nullptr; }, 10));
    EXPECT_EQ(web->failAlert()->title(), "Problem Loading Page");
    EXPECT_EQ(web->failAlert()->message(), "Couldn't connect to that page.");
    EXPECT_TRUE(log.contains("<AdMob> Warning: Couldn't connect to that page."));

    // Cancelled and interrupted loads say nothing; a second error reuses the one alert.
    auto first = web->failAlert();
    web->setHoldsLoads(true);
    for (const platform::Error& silent :
         {platform::Error("NSURLErrorDomain", -999), platform::Error(platform::kWebKitErrorDomain, 102)}) {
        web->loadHTMLStringBaseURL("<p>x</p>", std::nullopt);
        ASSERT_TRUE(web->failLoad(silent));
        EXPECT_EQ(first->message(), "Couldn't connect to that page.");
    }
    web->loadHTMLStringBaseURL("<p>x</p>", std::nullopt);
    ASSERT_TRUE(web->failLoad(platform::Error("NSURLErrorDomain", -1103)));
    EXPECT_EQ(web->failAlert(), first);
    EXPECT_EQ(first->message(), "That page is too large to load.");
    EXPECT_EQ(platform::AlertView::visibleAlertViews().size(), 1u);
}

}  // namespace
}  // namespace admob_test

namespace admob_test {
namespace {

// A landing page whose timers keep sending links out of the application, by every road the
// view and its openers take (a telephone or message link, a store link with or without its
// redirects, a video-site page, an app's scheme, the "launch" and "open" commands; some of
// 256 KB), leaves for none of them and keeps nothing of them; the reader's tap on such a
// link leaves, once.
TEST_F(AdMobWebViewTest, LinksOutOfTheAppLeaveOnlyOnTheReadersTap) {
    auto banner = placedBanner(textAdReply(admob));
    auto screen = landingPage(banner, "/bridge.html");
    auto& web = *screen->webView();
    platform::testing::LogCapture log;
    run(web, testsupport::linksOutTimerScript(
                 {"'tel:555' + n", "'tel:' + big + n", "'sms:555' + n", "'itms://store.example/app' + n",
                  "'http://itunes.store.example/app/' + n", "'http://click.affiliate.example/' + n",
                  "'http://vids.test/watch?v=' + n", "'vnx://app' + n", "'vnx://app' + big",
                  "'admob://launch?url=' + encodeURIComponent('tel:9' + n)",
                  "'admob://open?vars=' + encodeURIComponent('JSON.stringify({a: \"app\", u: \"vnx://o' + n + '\"})')"}));
    testsupport::expectNothingLeftTheAppWithoutATap(testsupport::runLinksOut(clock, 40));
    EXPECT_TRUE(log.contains("it would leave the app without the reader's tap"));
    EXPECT_TRUE(log.contains("too long"));

    ASSERT_FALSE(web.clickLink("tel:5551234"));
    ASSERT_TRUE(openedMoreThan(0));
    EXPECT_EQ(application->openedURLs(), std::vector<std::string>{"tel:5551234"});
}

}  // namespace
}  // namespace admob_test
