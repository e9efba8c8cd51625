/*
 * Runs the ad page flow end to end against a loopback HTTP server. SetUp points the script and ad
 * base URLs at that server and routes the load script, an ad document and a redirect to the
 * no-match host, then builds a controller and its view. Each test calls loadGoogleAd and runs the
 * main run loop until the delegate has recorded enough outcomes. It then checks the delegate's
 * record, the worker's state or the web view's DOM. The test clock is advanced by hand to drive
 * refresh timers and timings, and the stop tests watch the log for the script-stop line and
 * measure the thread's processor time.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/foundation/file_system.h"
#include "platform/foundation/log.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/strings.h"
#include "platform/ui/application.h"
#include "src/ads/google/gad_ad_view.h"
#include "src/ads/google/gad_ad_view_controller_private.h"
#include "src/ads/google/gad_notification_center.h"
#include "src/ads/google/gad_double_click_body.h"
#include "src/ads/google/gad_website_view_controller_private.h"
#include "tests/src/ads/google/google_test.h"
#include "tests/support/net/oversized_replies.h"
#include "tests/support/net/loopback_http_server.h"
#include "tests/support/processor_time.h"

namespace {

using platform::Value;
using testsupport::HTTPServerResponse;

// The ad script of the test: it reads the request the page was given and names the ad
// document the request's "adsrc" points at, as the ad server's script names its ad.
constexpr const char* kAdScript =
    "var r = window.google_afma_request || window.googleAfoaRequest;"
    "location.href = 'gmsg://x/loadAdURL?src=' + encodeURIComponent(r.adsrc) + '&style=' + encodeURIComponent(r.adstyle || '');";

// This is what the "/ad" route serves. Its bare <body> tag is what the DoubleClick body fix
// rewrites, which the first test compares against.
constexpr const char* kAdDocument = "<html><body><a href='http://127.0.0.1/click'>Ad</a></body></html>";

// Every route is served by the one server member, and tests that route a path again expect the new
// reply to be the one served. The delegate, clock and makeController come from GoogleAdTest.
class GADAdPageTest : public GoogleAdTest {
protected:
    void SetUp() override {
        // Both base URLs point at the loopback server, so every fetch the load makes lands on the
        // routes set below.
        platform::Settings::setHostValue(kGoogleScriptBaseURLSetting.name, server.url(""));
        platform::Settings::setHostValue(kGoogleAdBaseURLSetting.name, server.url("/"));
        server.route("/pagead/afma_load_ads.js", HTTPServerResponse::text(200, kAdScript, "text/javascript"));
        server.route("/ad", HTTPServerResponse::text(200, kAdDocument, "text/html"));
        // "/none" redirects to the marker host that the worker treats as "no matching ad".
        // DoubleClick reports that as code 5, while AdSense passes the redirect's own error
        // through.
        server.route("/none", HTTPServerResponse::redirect(302, "http://__no_matching_ad__/"));
        ad = makeController();
        // The cast gives null if the view is of another type. The tests use it to reach the web
        // view and the rendered html.
        view = std::dynamic_pointer_cast<GADAdView>(ad->view());
    }
    void waitForOutcome(std::size_t n = 1) {
        // Successes and failures are counted together, so n is the total number of outcomes since
        // SetUp; a second load therefore waits for 2. runUntil also returns after 10 seconds, so
        // callers check the counts themselves.
        platform::RunLoop::main().runUntil([&] { return delegate->successes.size() + delegate->failures.size() >= n; }, 10);
    }
    Value adSense(const std::string& adPath) {
        // These are the four attributes AdSense validation requires, plus "adsrc", which kAdScript
        // reads to name the ad document.
        return Value::dictionary({{"client", "ca-1"}, {"cn", "Co"}, {"an", "App"}, {"msid", "1"}, {"adsrc", server.url(adPath)}});
    }
    Value doubleClick(const std::string& adPath, const std::string& style = "") {
        // DoubleClick needs only the "k" keyname. "adstyle" is set only when non-empty, so
        // otherwise the script's `r.adstyle || ''` sends an empty style.
        Value attributes = Value::dictionary({{"k", "tag"}, {"adsrc", server.url(adPath)}});
        if (!style.empty()) attributes.set("adstyle", style);
        return attributes;
    }

    testsupport::LoopbackHTTPServer server;
    std::shared_ptr<GADAdViewController> ad;
    std::shared_ptr<GADAdView> view;
};

// Right after loadGoogleAd the load waits for its script, so pendingAdAttributes is non-null. Once
// the ad succeeds, the pending attributes are cleared, no ad content remains and the spinner is
// hidden. The success payload is only the fixed html, whose body gains zero margins and a
// margin/padding style.
TEST_F(GADAdPageTest, APendingDoubleClickLoadRendersWhenItsScriptArrivesAndSucceedsWithItsDocument) {
    ad->loadGoogleAd(doubleClick("/ad"));
    EXPECT_FALSE(ad->worker().pendingAdAttributes().isNull());
    waitForOutcome();
    ASSERT_EQ(delegate->successes.size(), 1u) << (delegate->failures.empty() ? "" : delegate->failures[0].description());
    const std::string fixed =
        "<html><body leftmargin='0' topmargin='0' marginwidth='0' marginheight='0' style='margin:0; padding:0;'>"
        "<a href='http://127.0.0.1/click'>Ad</a></body></html>";
    EXPECT_EQ(delegate->successes[0], Value::dictionary({{"html", fixed}}));
    EXPECT_TRUE(ad->worker().pendingAdAttributes().isNull());
    EXPECT_EQ(ad->worker().adContent(), nullptr);
    EXPECT_TRUE(ad->worker().spinner()->isHidden());
}

// The request is assigned to window.google_afma_request in a script placed before kAdScript,
// because kAdScript reads that global. The page is built after a load so the fetched script is
// available to inline.
TEST_F(GADAdPageTest, TheGeneratedPageSetsTheRequestBeforeTheScript) {
    ad->loadGoogleAd(doubleClick("/ad"));
    waitForOutcome();
    std::string page = ad->worker().generateAdHTML(doubleClick("/ad"));
    const std::string prefix = "<html><body><script type='text/javascript'>window.google_afma_request = {\"k\":\"tag\",";
    EXPECT_EQ(page.substr(0, prefix.size()), prefix);
    EXPECT_NE(page.find(std::string(";</script><script type='text/javascript'>") + kAdScript + "</script></body></html>"),
              std::string::npos);
}

// The style ";color:red;" loses its semicolons and is followed by "; " and the fix's own margin
// and padding, giving 'color:red; margin:0; padding:0;'.
TEST_F(GADAdPageTest, TheDoubleClickBodyFixTakesTheStyleWithoutItsPunctuation) {
    ad->loadGoogleAd(doubleClick("/ad", ";color:red;"));
    waitForOutcome();
    ASSERT_EQ(delegate->successes.size(), 1u);
    EXPECT_NE(delegate->successes[0]["html"].stringValue().find("style='color:red; margin:0; padding:0;'"), std::string::npos);
}

// The style value sits in a single-quoted attribute: whatever the page gives, the body
// carries only the fix's own attributes.
TEST_F(GADAdPageTest, TheDoubleClickStyleCannotEndItsAttributeOrTheTag) {
    // Each case pairs an incoming style with what survives: quotes, angle brackets and semicolons
    // are dropped and "; " is appended. For example, "color:red'" keeps "color:red" and becomes
    // "color:red; ", while parentheses and slashes stay.
    struct Case {
        const char* style;
        const char* kept;
    } cases[] = {
        {"x' onmouseover='alert(1", "x onmouseover=alert(1; "},
        {"a'><script>alert(1)</script>", "ascriptalert(1)/script; "},
        {"color:red'", "color:red; "},
    };
    // Every case is checked against fixDoubleClickBody directly, and then the first case is
    // rendered through a real load.
    for (const auto& c : cases) {
        EXPECT_EQ(fixDoubleClickBody("<html><body>", c.style),
                  std::string("<html><body leftmargin='0' topmargin='0' marginwidth='0' marginheight='0' style='") + c.kept +
                      "margin:0; padding:0;'>")
            << c.style;
    }
    ad->loadGoogleAd(doubleClick("/ad", cases[0].style));
    waitForOutcome();
    ASSERT_EQ(delegate->successes.size(), 1u);
    auto web = view->webView();
    // getAttribute returns null for a missing attribute and String() turns that into "null", so
    // onmouseover never became an attribute of the body; its text stays inside style.
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("String(document.body.getAttribute('onmouseover'))"), "null");
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.body.getAttribute('style')"),
              "x onmouseover=alert(1; margin:0; padding:0;");
}

TEST_F(GADAdPageTest, AnAdDocumentPastTheDownloadLimitFailsAsALostConnection) {
    // endlessReply serves more than the download limit. The worker must cut it off, report
    // NSURLErrorDomain -1005 (the lost-connection code) and leave isLoadingAd false.
    server.route("/big", endlessReply().response);
    ad->loadGoogleAd(doubleClick("/big"));
    waitForOutcome();
    ASSERT_EQ(delegate->failures.size(), 1u);
    EXPECT_EQ(delegate->failures[0].domain, "NSURLErrorDomain");
    EXPECT_EQ(delegate->failures[0].code, -1005);
    EXPECT_FALSE(ad->worker().isLoadingAd());
}

// An AdSense success carries an empty dictionary, unlike DoubleClick's {"html": ...} payload.
TEST_F(GADAdPageTest, AnAdSenseLoadSucceedsWithNoResults) {
    ad->loadGoogleAd(adSense("/ad"));
    waitForOutcome();
    ASSERT_EQ(delegate->successes.size(), 1u);
    EXPECT_EQ(delegate->successes[0], Value::dictionary());
}

TEST_F(GADAdPageTest, NoMatchingAdIsCodeFiveForDoubleClickAndTheRawRedirectErrorForAdSense) {
    ad->loadGoogleAd(doubleClick("/none"));
    waitForOutcome();
    ASSERT_EQ(delegate->failures.size(), 1u);
    EXPECT_EQ(delegate->failures[0].domain, "com.google.ads");
    EXPECT_EQ(delegate->failures[0].code, 5);

    // The AdSense load over the same redirect keeps the web load's error code, -1010, rather than
    // mapping it to 5. Only the code is checked here.
    ad->loadGoogleAd(adSense("/none"));
    waitForOutcome(2);
    ASSERT_EQ(delegate->failures.size(), 2u);
    EXPECT_EQ(delegate->failures[1].code, -1010);
}

TEST_F(GADAdPageTest, AScriptThatFailedOnceIsFetchedAgainAtTheNextLoad) {
    // The counter is shared with the route handler, so only the first script fetch answers 500.
    auto attempts = std::make_shared<std::atomic<int>>(0);
    server.route("/pagead/afma_load_ads.js", [attempts](const auto&) {
        if ((*attempts)++ == 0) return HTTPServerResponse::text(500, "down");
        return HTTPServerResponse::text(200, kAdScript, "text/javascript");
    });
    ad->loadGoogleAd(doubleClick("/ad"));
    waitForOutcome();
    ASSERT_EQ(delegate->failures.size(), 1u);
    // A failed script fetch reports code 7, the invalid-request code. The next load must fetch
    // again rather than reuse the failure, so two outcomes give one success.
    EXPECT_EQ(delegate->failures[0].code, 7);

    ad->loadGoogleAd(doubleClick("/ad"));
    waitForOutcome(2);
    EXPECT_EQ(delegate->successes.size(), 1u);
}

// A script cached by an earlier run that is no text (a damaged file) is fetched afresh
// before the page is built; the fetch ends the load as a first download's does.
struct DamagedScriptCase {
    const char* name;
    // This is the reply served for the script after the damaged copy is written. For ServedDamaged
    // it is again bytes that are not text, so that load also fails with code 7.
    HTTPServerResponse refetch;
    bool succeeds;
};

class GADDamagedScript : public GADAdPageTest, public ::testing::WithParamInterface<DamagedScriptCase> {};

TEST_P(GADDamagedScript, IsFetchedAgainBeforeThePageIsBuilt) {
    const std::string scriptURL = server.url("/pagead/afma_load_ads.js");
    // This asks GADCachedFile for the path where it keeps the script URL, creates that directory
    // and writes bytes that are not text there. The load thus finds a damaged cached script.
    const std::string cached = GADCachedFile::initWithDelegateURL({}, *platform::URL::URLWithString(scriptURL))->filePath();
    ASSERT_TRUE(platform::createDirectory(cached.substr(0, cached.rfind('/'))));
    ASSERT_TRUE(platform::writeFileAtomically(cached, std::string("\xff\xfe\x80 not text")));
    server.route("/pagead/afma_load_ads.js", GetParam().refetch);

    ad->loadGoogleAd(doubleClick("/ad"));
    waitForOutcome();
    // The first request must be the script, with no If-Modified-Since header, so it is a full
    // fetch and not a conditional one against the damaged copy.
    ASSERT_EQ(server.requests().at(0).path, "/pagead/afma_load_ads.js");
    EXPECT_FALSE(server.requests()[0].header("If-Modified-Since"));
    EXPECT_EQ(delegate->successes.size(), GetParam().succeeds ? 1u : 0u);
    if (!GetParam().succeeds) {
        ASSERT_EQ(delegate->failures.size(), 1u);
        EXPECT_EQ(delegate->failures[0].code, 7);
    }
    // Whether the refetch succeeded or failed, the load has ended.
    EXPECT_FALSE(ad->worker().isLoadingAd());
}

// Each case's name becomes the suffix of its test name.
INSTANTIATE_TEST_SUITE_P(
    Table, GADDamagedScript,
    ::testing::Values(DamagedScriptCase{"Served", HTTPServerResponse::text(200, kAdScript, "text/javascript"), true},
                      DamagedScriptCase{"Refused", HTTPServerResponse::text(500, "down"), false},
                      DamagedScriptCase{"ServedDamaged", HTTPServerResponse::text(200, "\xff\xfe\x80", "text/javascript"), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GADAdPageTest, ADocumentRedirectedToAPageMessagePostsThatMessage) {
    // The redirect target is a gmsg page message and not a web page. The worker must post it as
    // loadAdURL naming "/ad", which then loads and succeeds with no failure from the redirect.
    server.route("/hop", HTTPServerResponse::redirect(302, "gmsg://x/loadAdURL?src=" + server.url("/ad")));
    ad->loadGoogleAd(doubleClick("/hop"));
    waitForOutcome();
    ASSERT_EQ(delegate->successes.size(), 1u) << (delegate->failures.empty() ? "" : delegate->failures[0].description());
    EXPECT_TRUE(delegate->failures.empty());
}

TEST_F(GADAdPageTest, TheTimeTheLastAdSenseAdTookGoesWithTheNextRequest) {
    // With holdsLoads set, each web view load waits for finishLoad. The test thus controls when
    // the generated page and the ad document end, and can advance the clock in between.
    view->webView()->setHoldsLoads(true);
    auto web = view->webView();
    ad->loadGoogleAd(adSense("/ad"));
    // The generated page, then the ad document it names.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return web->isLoading(); }, 10));
    // runFor(0) lets already-queued main-loop work run before the load is finished.
    platform::RunLoop::main().runFor(0);
    web->finishLoad();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return web->isLoading() && ad->worker().adContent() && ad->worker().adContent()->hasContent(); }, 10));
    // The 0.25 s between the ad document starting and ending is sent in the next request as "prl"
    // in milliseconds, so 0.25 gives "250".
    clock.advance(0.25);
    platform::RunLoop::main().runFor(0);
    web->finishLoad();
    ASSERT_EQ(delegate->successes.size(), 1u);
    EXPECT_EQ(ad->worker().buildRequestDictionary(adSense("/ad"))["prl"], Value("250"));
}

TEST_F(GADAdPageTest, ADocumentAddressThatIsNotWebFailsAsAnInvalidRequest) {
    ad->loadGoogleAd(doubleClick("/ad"));
    waitForOutcome();
    // A loadAdURL posted straight to the GAD notification center with a file: address fails with
    // code 7, because only web addresses are loaded.
    GADNotificationCenter::defaultCenter().post("loadAdURL", ad, Value::dictionary({{"src", "file:///etc/passwd"}}));
    ASSERT_EQ(delegate->failures.size(), 1u);
    EXPECT_EQ(delegate->failures[0].code, 7);
}

TEST_F(GADAdPageTest, RenderingWhileInactiveReportsCodeSixAtEveryRefresh) {
    ad->loadGoogleAd(doubleClick("/ad"));
    waitForOutcome();
    // A 30-second interval is raised to 180, while the 200 used in the next test is kept.
    ad->setAutoRefreshSeconds(30);
    EXPECT_EQ(ad->autoRefreshSeconds(), 180);
    // Once the application resigns active, each refresh at 180-second steps reports code 6 instead
    // of loading. Two steps give two failures.
    platform::NotificationCenter::defaultCenter().post(platform::kApplicationWillResignActiveNotification);
    clock.advance(180);
    clock.advance(180);
    ASSERT_EQ(delegate->failures.size(), 2u);
    EXPECT_EQ(delegate->failures[1].code, 6);
}

TEST_F(GADAdPageTest, RefreshSendsTheArriedRequestButNotWhileExpanded) {
    ad->loadGoogleAd(doubleClick("/ad"));
    waitForOutcome();
    ad->setAutoRefreshSeconds(200);
    // Setting the same interval twice must not restart the timer. The refresh still fires at 200
    // seconds and not at 199, when "ar" is still absent.
    ad->setAutoRefreshSeconds(200);
    clock.advance(199);
    EXPECT_FALSE(ad->currentRequest().contains("ar"));
    clock.advance(1);
    // The refreshed request carries "ar", the interval in seconds, as a string.
    EXPECT_EQ(ad->currentRequest()["ar"], Value("200"));

    // This resize grows the view 100 points at the top. A refresh that falls due then leaves the
    // page html unchanged.
    view->resizeLeftTopRightBottom(0, 100, 0, 0);
    const std::string pageBefore = view->html();
    clock.advance(200);
    EXPECT_EQ(view->html(), pageBefore);
}

TEST_F(GADAdPageTest, ACancelledWebLoadIsNotAFailure) {
    // -999 is the cancelled-load code and is reported as nothing, while -1001, a timeout, becomes
    // one failure.
    ad->worker().webViewDidFailLoadWithError(*view->webView(), platform::Error("NSURLErrorDomain", -999));
    EXPECT_TRUE(delegate->failures.empty());
    ad->worker().webViewDidFailLoadWithError(*view->webView(), platform::Error("NSURLErrorDomain", -1001));
    EXPECT_EQ(delegate->failures.size(), 1u);
}

struct CallbackLinkCase {
    const char* url;
    // This is the dictionary the delegate must receive as its one success.
    Value params;
};

class GADCallbackLinks : public GADAdPageTest, public ::testing::WithParamInterface<CallbackLinkCase> {};

TEST_P(GADCallbackLinks, DecodeIntoAMethodAndItsParameters) {
    auto url = platform::URL::URLWithString(GetParam().url);
    ASSERT_TRUE(url);
    // A callback: link is never loaded (the method returns false); instead its ";"-separated
    // name=value pairs are percent-decoded. A pair without "=" and a pair whose value fails to
    // decode are dropped. A method path with a slash, "load/Succeeded", still gives a success.
    EXPECT_FALSE(ad->worker().webViewShouldStartLoadWithRequestNavigationType(*view->webView(), platform::URLRequest(*url),
                                                                             platform::WebViewNavigationType::Other));
    ASSERT_EQ(delegate->successes.size(), 1u);
    EXPECT_EQ(delegate->successes[0], GetParam().params);
}

INSTANTIATE_TEST_SUITE_P(Table, GADCallbackLinks,
                         ::testing::Values(CallbackLinkCase{"callback:/loadSucceeded;a=1", Value::dictionary({{"a", "1"}})},
                                           CallbackLinkCase{"callback:/load/Succeeded;a=b%3Dc;bare;x=%20y",
                                                            Value::dictionary({{"a", "b=c"}, {"x", " y"}})},
                                           CallbackLinkCase{"callback:/loadSucceeded;bad=%E0%A4;ok=1",
                                                            Value::dictionary({{"ok", "1"}})}));

TEST_F(GADAdPageTest, TheNoMatchMarkerFailsAndOtherPagesLoad) {
    auto marker = platform::URLRequest(*platform::URL::URLWithString("http://__no_matching_ad__/x"));
    // The marker host stops the navigation and fails with code 5, while any other page is allowed
    // to load.
    EXPECT_FALSE(ad->worker().webViewShouldStartLoadWithRequestNavigationType(*view->webView(), marker,
                                                                             platform::WebViewNavigationType::Other));
    ASSERT_EQ(delegate->failures.size(), 1u);
    EXPECT_EQ(delegate->failures[0].code, 5);
    auto page = platform::URLRequest(*platform::URL::URLWithString(server.url("/page")));
    EXPECT_TRUE(ad->worker().webViewShouldStartLoadWithRequestNavigationType(*view->webView(), page,
                                                                            platform::WebViewNavigationType::Other));
}

// A page's messages wait in a bounded queue, and a stopped page's are not run: a page that
// sends thousands of 8 KB "loadAdURL" messages and then spins is stopped, and none of what
// it sent is handled after.
TEST_F(GADAdPageTest, AStoppedPagesWaitingMessagesAreNotRun) {
    std::string spinning;
    // Eight spinning scripts keep the page running after its flood script, until it is stopped.
    for (int i = 0; i < 8; ++i) spinning += "<script>for (;;) {}</script>";
    // The flood script sets location.href 3000 times to loadAdURL messages, each naming a distinct
    // "/ad?N" document and carrying an 8192-character style.
    server.route("/flood", HTTPServerResponse::text(200,
                                                    "<html><body><script>var pad = 'x'.repeat(8192);"
                                                    "for (var i = 0; i < 3000; ++i) location.href = 'gmsg://x/loadAdURL?src=' + "
                                                    "encodeURIComponent('" + server.url("/ad?") + "' + i) + '&style=' + pad;"
                                                    "</script>" + spinning + "</body></html>",
                                                    "text/html"));
    auto adRequests = [&] {
        auto requests = server.requests();
        // This counts requests whose path starts with "/ad", which includes each "/ad?N".
        return std::size_t(std::count_if(requests.begin(), requests.end(), [](const auto& r) { return r.path.rfind("/ad", 0) == 0; }));
    };
    std::size_t handled = 0;
    auto counter = std::make_shared<int>();
    // A second observer counts every loadAdURL posted for this controller; counter is the
    // observer's owner token.
    GADNotificationCenter::defaultCenter().addObserver(counter, "loadAdURL", ad.get(),
                                                        [&](const platform::Notification&) { ++handled; });
    platform::testing::LogCapture logged;
    ad->loadGoogleAd(doubleClick("/flood"));
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return logged.contains("JavaScript stopped in "); }, 60));
    double stopped = testsupport::threadProcessorSeconds();
    std::size_t requestsAtStop = adRequests();
    std::size_t handledAtStop = handled;
    // Advancing the clock and running for half a second gives any queued messages a chance to run
    // after the stop.
    clock.advance(1);
    platform::RunLoop::main().runUntil([] { return false; }, 0.5);
    double after = testsupport::threadProcessorSeconds() - stopped;
    std::printf("after the stop: %zu messages handled, %.2f s of the thread, %zu ad documents asked for\n",
                handled - handledAtStop, after, adRequests() - requestsAtStop);
    // Nothing is handled and no ad document is requested after the stop. Over the whole test, at
    // most one message more than the queue's size is handled, and the thread spends under 0.2 s of
    // processor time after the stop.
    EXPECT_EQ(handled, handledAtStop);
    EXPECT_LE(handled, 1 + platform::PageMessageGate::kQueuedMessages);  // the first named the flood itself
    EXPECT_EQ(adRequests(), requestsAtStop);
    EXPECT_LT(after, 0.2);
}

// An ad document whose page message names the document itself loads it again and again:
// every round is the work of the page that asked, so it is stopped as one page would be.
TEST_F(GADAdPageTest, AnAdDocumentNamingItselfAgainIsStoppedAsOnePage) {
    // Each time this page loads, it names its own address through loadAdURL, so unstopped it
    // reloads itself for ever.
    server.route("/itself", HTTPServerResponse::text(200,
                                                     "<html><body><script>location.href = 'gmsg://x/loadAdURL?src=' + "
                                                     "encodeURIComponent(location.href);</script></body></html>",
                                                     "text/html"));
    platform::testing::LogCapture logged;
    double start = testsupport::threadProcessorSeconds();
    ad->loadGoogleAd(doubleClick("/itself"));
    // Unstopped, it goes on for ever: a bound on the wait, not a race.
    EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return logged.contains("JavaScript stopped in "); }, 60));
    // The processor time until the stop stays below five of the page account's periods. This only
    // holds if the reloads share one account instead of each starting afresh.
    EXPECT_LT(testsupport::threadProcessorSeconds() - start, 5 * platform::ScriptLimits::forPages().accountSeconds);
}

// An ad document that clicks through to the website view, then names itself again: the
// website page's load is the work of the ad page that clicked, so when that page spins
// through the account both are stopped, and the rounds end. On an account of its own, the
// website page would be stopped alone and the ad would click again without end.
TEST_F(GADAdPageTest, AnAdThatKeepsClickingThroughToASpinningWebsiteIsStoppedAsOnePage) {
    std::string spinning;
    // Forty spinning scripts make the website page use up the account.
    for (int i = 0; i < 40; ++i) spinning += "<script>for (;;) {}</script>";
    server.route("/aclk", HTTPServerResponse::text(200, "<html><body>" + spinning + "</body></html>", "text/html"));
    // The clicking page first navigates to "/aclk?round", which opens the website view, and 4 ms
    // later names itself again.
    server.route("/clicking", HTTPServerResponse::text(200,
                                                       "<html><body><script>location.href = '" + server.url("/aclk?round") +
                                                           "'; setTimeout(function () { location.href = 'gmsg://x/loadAdURL?src=' + "
                                                           "encodeURIComponent(location.href); }, 4);</script></body></html>",
                                                       "text/html"));
    // The website action model sends the click to the website view controller instead of leaving
    // the ad page.
    delegate->actionModel = kGADActionModelWebsite;
    platform::testing::LogCapture logged;
    // The stop line must name the ad page, not just the website page.
    const std::string adStopped = "JavaScript stopped in " + server.url("/clicking");
    double start = testsupport::threadProcessorSeconds();
    ad->loadGoogleAd(doubleClick("/clicking"));
    auto loading = [&] {
        auto website = ad->worker().websiteViewController();
        return view->webView()->isLoading() || (website && website->worker().webView()->isLoading());
    };
    auto clicks = [&] {
        auto requests = server.requests();
        return std::size_t(std::count_if(requests.begin(), requests.end(), [](const auto& r) { return r.path == "/aclk"; }));
    };
    // Each round ends with the click made and both pages loaded, and the ad's timer then
    // names the ad again; a bound on the rounds, not a race.
    for (std::size_t round = 1; round <= 30 && !logged.contains(adStopped); ++round) {
        // Each round waits for that round's click and for both web views to go idle, then advances
        // the clock 4 ms to fire the page's timer. Thirty rounds of at most 60 s bound the loop.
        ASSERT_TRUE(platform::RunLoop::main().runUntil(
            [&] { return logged.contains(adStopped) || (clicks() >= round && !loading()); }, 60));
        clock.advance(0.004);
    }
    EXPECT_TRUE(logged.contains(adStopped)) << platform::join(logged.lines(), "\n");
    EXPECT_LT(testsupport::threadProcessorSeconds() - start, 5 * platform::ScriptLimits::forPages().accountSeconds);
}

}  // namespace
