// The Millennial ad view against the loopback ad server: the request, the reply and its
// page, refresh, resizing, taps and conversion tracking.
#include <gtest/gtest.h>

#include "platform/device/device.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/application.h"
#include "platform/ui/view_animation.h"
#include "src/ads/millennial/mm_ad.h"
#include "src/ads/millennial/mm_request_url.h"
#include "tests/src/ads/millennial/millennial_test_fixture.h"
#include "tests/support/net/oversized_replies.h"

namespace millennial_test {
namespace {

using platform::Value;
using testsupport::HTTPServerResponse;

// Everything after the first '?'. With no '?', find returns npos, and npos + 1 wraps to 0, so the
// whole string is returned.
std::string queryOf(const std::string& url) { return url.substr(url.find('?') + 1); }

// ---- The request

struct RequestCase {
    int type;
    platform::Rect frame;
    // The expected end of the URL, starting at "&adtype=" and running to the end.
    const char* expectedTail;  // from "&adtype="
};

class RequestURLTest : public MillennialTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(RequestURLTest, NamesTheTypeAndTheSizeOfTheView) {
    const RequestCase& c = GetParam();
    auto view = makeAd(c.type, "28911", c.frame);
    std::string url = view->buildRequestUrl();
    // Only the tail is compared, so the leading device fields do not affect these cases.
    EXPECT_EQ(url.substr(url.find("&adtype=")), c.expectedTail);
}

INSTANTIATE_TEST_SUITE_P(
    Types, RequestURLTest,
    ::testing::Values(RequestCase{0, {0, 0, 320, 50}, "&adtype=MMBannerAdTop&hswd=320&hsht=50&accelerometer=true"},
                      RequestCase{1, {0, 0, 320, 50}, "&adtype=MMBannerAdTop&hswd=320&hsht=50&accelerometer=true"},
                      RequestCase{2, {0, 0, 320, 50}, "&adtype=MMBannerAdBottom&hswd=320&hsht=50&accelerometer=true"},
                      RequestCase{3, {0, 0, 300, 250.4}, "&adtype=MMBannerAdRectangle&hswd=300&hsht=250&accelerometer=true"},
                      RequestCase{4, {0, 0, 320, 50}, "&adtype=MMFullScreenAdLaunch&hswd=0&hsht=0&accelerometer=true"},
                      RequestCase{5, {5, 5, 320, 480}, "&adtype=MMFullScreenAdTransition&hswd=0&hsht=0&accelerometer=true"},
                      RequestCase{6, {0, 0, 320, 50}, "&adtype=MMBannerAdTop&hswd=320&hsht=50&accelerometer=true"}));

TEST_F(MillennialTest, TheFirstRequestGoesOutAtCreationWithTheDevicesValues) {
    platform::Settings::setHostValue("device_identifier", "0123abcd");
    platform::Settings::setHostValue("device_model", "iPhone");
    platform::Settings::setHostValue("device_system_version", "3.1.3");
    auto view = makeAd();
    // The first request goes out when the view is created, with no refresh or call needed.
    ASSERT_TRUE(waitForRequests(1));
    // Order: placement id, device identifier, library version, then the model and system version
    // joined by a space encoded as %20, then the type and size fields.
    EXPECT_EQ(server.requests()[0].target,
              "/getAd.php5?sdkapid=28911&auid=0123abcd&mmisdk=3.5.8-10.7.1.i&ua=iPhone%203.1.3"
              "&adtype=MMBannerAdBottom&hswd=320&hsht=50&accelerometer=true");
    EXPECT_EQ(view->adType(), 2);
}

TEST_F(MillennialTest, ExtraParametersTestModeAndTheAccelerometerFlag) {
    // The delegate's extras go after the ua field in their given order. Its sdkapid and mode
    // entries do not show up among them, and a second ua is kept.
    recorder->requestDataAnswer = Value::dictionary({{"sdkapid", "evil"}, {"color", "dark blue"}, {"ua", "kept"},
                                                     {"mode", "x"}, {"q", "a&b=c#d+e?f"}, {"n", 3}});
    recorder->testModeAnswer = true;
    recorder->accelerometerAnswer = false;
    auto view = makeAd(2, "28911");
    std::string query = queryOf(view->buildRequestUrl());
    // In q, the characters &, =, #, + and ? are each percent-encoded, and the number 3 is written
    // as "3".
    EXPECT_NE(query.find("&ua=iPhone%203.1.3&color=dark%20blue&ua=kept&q=a%26b%3Dc%23d%2Be%3Ff&n=3&adtype="),
              std::string::npos)
        << query;
    EXPECT_EQ(query.find("evil"), std::string::npos);
    // Test mode adds mode=inapptest after the size fields, and the delegate's false sets
    // accelerometer=false.
    EXPECT_NE(query.find("&hsht=50&mode=inapptest&accelerometer=false"), std::string::npos) << query;
}

TEST_F(MillennialTest, ThePlacementIdComesFromTheArgumentTheInfoPlistOr357) {
    // rfind(prefix, 0) == 0 checks that the query starts with the prefix. The '&' in the id is
    // encoded as %26.
    EXPECT_EQ(queryOf(makeAd(2, "a&b")->buildRequestUrl()).rfind("sdkapid=a%26b&", 0), 0u);
    auto empty = makeAd(2, "");  // the initialiser's later setApid(nil) keeps it empty
    EXPECT_EQ(empty->apid(), "");
    EXPECT_EQ(queryOf(empty->buildRequestUrl()).rfind("sdkapid=&", 0), 0u);

    auto fallback = std::make_shared<MMGenericAdView>(platform::Rect{0, 0, 320, 50});
    fallback->setApid(std::nullopt);
    // With nothing stored and no APID in the info plist, a null id falls back to "357".
    EXPECT_EQ(fallback->apid(), "357");
    fallback->setApid("77");
    fallback->setApid(std::nullopt);  // a stored id stays
    EXPECT_EQ(fallback->apid(), "77");

    Value info = platform::testing::TempHome::defaultInfo();
    info.set("APID", "from-info");
    // After the plist gains an APID entry and the home relaunches, a null id takes the plist's
    // value instead.
    home.writeInfoPlist(info);
    home.relaunch();
    auto fromInfo = std::make_shared<MMGenericAdView>(platform::Rect{0, 0, 320, 50});
    fromInfo->setApid(std::nullopt);
    EXPECT_EQ(fromInfo->apid(), "from-info");
}

TEST_F(MillennialTest, DeviceValuesNameTheDeviceAndItsModelNumber) {
    platform::Settings::setHostValue(platform::kDeviceNameSetting.name, "Ann's phone");
    platform::Settings::setHostValue(platform::kDeviceModelSetting.name, "iPhone");
    platform::Settings::setHostValue(platform::kDeviceMachineSetting.name, "iPhone1,2");
    platform::Settings::setHostValue(platform::kDeviceModelNumberSetting.name, "M100");
    // Each device setting appears in the values under its own key.
    Value values = makeAd()->UIDeviceValues();
    EXPECT_EQ(values["device_name"], Value("Ann's phone"));
    EXPECT_EQ(values["device_localized_model"], Value("iPhone"));
    EXPECT_EQ(values["device_model"], Value("iPhone1,2"));
    EXPECT_EQ(values["device_model_number"], Value("M100"));
}

TEST_F(MillennialTest, ANullDelegateIsRefused) {
    try {
        MillennialAdView::adWithFrameTypeApidDelegate({0, 0, 320, 50}, 2, "1", nullptr);
        // Reaching this line means the factory accepted a null delegate, which fails the test.
        FAIL() << "no exception";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.name(), "Invalid delegate");
        EXPECT_EQ(e.reason(), "delegate must not be nil");
    }
}

// ---- The reply and its page

TEST_F(MillennialTest, TheReplyIsCommittedInTheHiddenWebViewAndCrossfadedIn) {
    // Cleared first, so the one recorded animation counted below belongs to this load.
    platform::testing::clearRecordedAnimations();
    queueReply(adPage("<p id='ad'>Hello</p>"));
    auto view = makeAd();
    auto shown = view->webView();
    auto hidden = view->transitionWebView();
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(recorder->events, std::vector<std::string>{"succeeded"});
    // The reply's HTML goes into the hidden web view, with MMAd::kStylePrefix in front of it.
    EXPECT_EQ(hidden->documentHTML(), std::string(MMAd::kStylePrefix) + "<p id='ad'>Hello</p>");
    ASSERT_TRUE(view->ad());
    EXPECT_TRUE(view->ad()->htmlHasLoaded());
    EXPECT_EQ(view->ad()->webView(), hidden);

    auto animations = platform::testing::recordedAnimations();
    ASSERT_EQ(animations.size(), 1u);
    EXPECT_DOUBLE_EQ(animations[0]->duration, 2.0);  // the empty document has no transitionDuration()
    // The fade's end alphas are set at once, but the view swaps its web views only when the fade
    // ends.
    EXPECT_EQ(shown->alpha(), 0);
    EXPECT_EQ(hidden->alpha(), 1);
    EXPECT_EQ(view->webView(), shown);  // not before the fade has ended
    // After the 2-second fade on the manual clock, the web views swap roles: the new page is on
    // show, and the old one becomes the hidden one for the next load.
    clock.advance(2.0);
    EXPECT_EQ(view->webView(), hidden);
    EXPECT_EQ(view->transitionWebView(), shown);
    settle();
    EXPECT_EQ(recorder->events, std::vector<std::string>{"succeeded"});  // one per page load
}

TEST_F(MillennialTest, TheFadeLastsWhatTheDocumentInTheHiddenWebViewAnswers) {
    // The duration is asked right after the new page starts loading, before it is
    // committed, so the hidden web view's document still answers: the page before last.
    const std::string quick = "<script>function transitionDuration() { return '0.5'; }</script>";
    queueReply(adPage(quick));
    queueReply(adPage("<p>second</p>"));
    queueReply(adPage("<p>third</p>"));
    auto view = makeAd();
    std::vector<double> durations;
    // Trace: load 1 asks the empty hidden view, giving 2.0. After the swap the other initially
    // empty view is hidden, so load 2 also gives 2.0. After the next swap the first page's view is
    // hidden again, so load 3 gets its 0.5.
    for (int n = 1; n <= 3; ++n) {
        platform::testing::clearRecordedAnimations();
        if (n > 1) view->refreshAd();
        ASSERT_TRUE(waitForOutcomes(std::size_t(n)));
        durations.push_back(platform::testing::recordedAnimations().at(0)->duration);
        // Lets each fade end, so the web views swap before the next load.
        clock.advance(2.0);
    }
    EXPECT_EQ(durations, (std::vector<double>{2.0, 2.0, 0.5}));
}

struct HeaderCase {
    const char* name;
    HTTPServerResponse reply;
    std::vector<std::string> events;
    int refreshSeconds;
    const char* transition;
};

// Chunked framing sends no Content-Length, so the reply carries no announced length.
HTTPServerResponse chunked(HTTPServerResponse r) {
    r.framing = HTTPServerResponse::Framing::Chunked;
    return r;
}

class ReplyHeaderTest : public MillennialTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(ReplyHeaderTest, DecidesFailureRefreshAndTransition) {
    const HeaderCase& c = GetParam();
    queueReply(c.reply);
    auto view = makeAd();
    // The wait's result is ignored. settle then catches any events that arrive after the expected
    // count, so extra events still fail the comparison.
    waitForEvents(c.events.size());
    settle();
    EXPECT_EQ(recorder->events, c.events);
    ASSERT_TRUE(view->refreshAdTimer());
    EXPECT_DOUBLE_EQ(view->refreshAdTimer()->timeInterval(), c.refreshSeconds);
    EXPECT_EQ(view->XTransition(), c.transition);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyHeaderTest,
    ::testing::Values(
        HeaderCase{"RefreshWithALength", adPage("<p>ad</p>").header("X-MM-Refresh", "20"), {"succeeded"}, 20, ""},
        HeaderCase{"ZeroLengthWithoutTransition", HTTPServerResponse::text(200, "", "text/html"), {"failed"}, 60, ""},
        HeaderCase{"NoLengthWithTransition",
                   chunked(adPage("<p>ad</p>").header("X-Transition", "SlideUp").header("X-MM-Refresh", "20")),
                   {"succeeded"}, 60, "SlideUp"},
        HeaderCase{"NoLengthNoTransitionFailsThenShows", chunked(adPage("<p>ad</p>")),
                   {"failed", "succeeded"}, 60, ""},
        HeaderCase{"RefreshOfZeroIsIgnored", adPage("<p>ad</p>").header("X-MM-Refresh", "0"), {"succeeded"}, 60, ""},
        HeaderCase{"RefreshThatIsNoNumberIsIgnored", adPage("<p>ad</p>").header("x-mm-refresh", "soon"),
                   {"succeeded"}, 60, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MillennialTest, ABodyWithNothingToShowFailsAndThePageOnShowStays) {
    queueReply(adPage("<p>first</p>"));
    // Byte 0xE9 on its own is not valid UTF-8, so this body fails.
    queueReply(adPage(std::string("<p>caf\xe9</p>")));  // Latin-1, not UTF-8
    queueReply(chunked(adPage("").header("X-Transition", "CurlUp")));
    queueReply(HTTPServerResponse::text(500, "", "text/html").header("X-Transition", "CurlUp"));
    // Past the download limit: never read on (the endless one would never end).
    queueReply(endlessReply().response.header("X-Transition", "CurlUp"));
    queueReply(announcedReply().response.header("X-Transition", "CurlUp"));
    auto view = makeAd();
    ASSERT_TRUE(waitForEvents(1));
    // Lets the first page's fade end, so it is the page on show before the failing replies arrive.
    clock.advance(2.0);
    auto shown = view->ad();
    for (std::size_t n = 2; n <= 6; ++n) {
        view->refreshAd();
        ASSERT_TRUE(waitForOutcomes(n));
        settle();
        EXPECT_EQ(outcomes().back(), "failed");
        // After each failing reply, the view still holds the first page.
        EXPECT_EQ(view->ad(), shown);
    }
    EXPECT_EQ(outcomes().size(), 6u);
    server.releaseStalls();
}

TEST_F(MillennialTest, AConnectionFailureIsReportedAndTheTimerGoesOn) {
    // Port 1 on loopback makes the connection attempt fail.
    platform::Settings::setHostValue(kMillennialAdServerURLSetting.name, "http://127.0.0.1:1");
    auto view = makeAd();
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(recorder->events, std::vector<std::string>{"failed"});
    // The timer is still scheduled after the failure, so a later tick retries.
    EXPECT_TRUE(view->refreshAdTimer() && view->refreshAdTimer()->isValid());
}

// ---- Refresh

TEST_F(MillennialTest, TheRefreshPeriodIsTheDelegatesHeldTo15To60Seconds) {
    // The delegate's answer is clamped to 15–60 seconds: 5 becomes 15, 600 becomes 60, no answer
    // gives 60, and 30 stays 30.
    for (auto [answer, seconds] : {std::pair<std::optional<int>, double>{5, 15}, {600, 60}, {std::nullopt, 60}, {30, 30}}) {
        recorder->refreshAnswer = answer;
        auto view = makeAd();
        EXPECT_DOUBLE_EQ(view->refreshAdTimer()->timeInterval(), seconds);
        // Each view is taken out of the window before the next one is made.
        view->removeFromSuperview();
    }
}

TEST_F(MillennialTest, EachTickInAWindowRefreshesAndTicksOutsideOneSendNothing) {
    auto view = makeAd();
    ASSERT_TRUE(waitForEvents(1));
    // One 60-second default period passes: the tick reports "refresh", sends the second request,
    // and the new page succeeds.
    clock.advance(60);
    ASSERT_TRUE(waitForRequests(2));
    ASSERT_TRUE(waitForEvents(3));
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"succeeded", "refresh", "succeeded"}));

    view->removeFromSuperview();
    // Two more periods pass once the view has left the window; the request count and the events
    // stay the same.
    clock.advance(120);
    settle();
    EXPECT_EQ(server.requestCount(), 2u);
    EXPECT_EQ(recorder->events.size(), 3u);
}

TEST_F(MillennialTest, ResigningActiveStopsTheTimerAndBecomingActiveStartsIt) {
    auto view = makeAd();
    auto app = platform::Application::sharedApplication();
    app->resignActive();
    // Resigning active removes the timer, and becoming active makes a new one.
    EXPECT_FALSE(view->refreshAdTimer());
    app->becomeActive();
    ASSERT_TRUE(view->refreshAdTimer());
    view->disableAdRefresh();
    app->resignActive();
    app->becomeActive();
    // With refresh turned off, becoming active creates no timer.
    EXPECT_FALSE(view->refreshAdTimer());  // refresh off: becoming active starts nothing
}

TEST_F(MillennialTest, TheViewsEndEndsItsRequestsTimerAndPolls) {
    queueReply(adPage("<script>function shouldResizeAdTo() { return '250'; }</script>"));
    auto view = makeAd();
    ASSERT_TRUE(waitForEvents(1));
    std::weak_ptr<MMAd> page = view->ad();
    std::weak_ptr<MMGenericAdView> weakView = view;
    view->removeFromSuperview();
    view.reset();
    EXPECT_TRUE(weakView.expired());
    // Releasing the view also frees its page, even though the page's resize poll was running.
    EXPECT_TRUE(page.expired());
    clock.advance(120);
    settle();
    // Only the creation request was ever sent, so nothing left behind kept refreshing after 120
    // seconds.
    EXPECT_EQ(server.requestCount(), 1u);
}

// ---- Resizing from the page

TEST_F(MillennialTest, ThePagesResizeAnswersResizeTheViewAndSwitchRefresh) {
    queueReply(adPage("<script>var height = '0'; function shouldResizeAdTo() { return height; }</script>"));
    auto view = makeAd();
    ASSERT_TRUE(waitForEvents(1));
    clock.advance(2.0);  // the fade has ended: the page is the web view on show
    auto web = view->ad()->webView();
    ASSERT_EQ(web, view->webView());
    struct Step {
        const char* answer;
        double height;
        bool refreshOn;
    };
    // "250" sets the height to 250 with refresh off. "53.9" sets 53, dropping the fraction, with
    // refresh back on. "0" leaves 53 and refresh on.
    for (const Step& step : {Step{"250", 250, false}, Step{"53.9", 53, true}, Step{"0", 53, true}}) {
        web->stringByEvaluatingJavaScriptFromString(std::string("height = '") + step.answer + "'");
        // The resize poll runs on the manual clock, so one second of advance lets it ask once.
        clock.advance(1.0);
        EXPECT_DOUBLE_EQ(view->frame().size.height, step.height) << step.answer;
        EXPECT_DOUBLE_EQ(view->webView()->frame().size.height, step.height) << step.answer;
        EXPECT_EQ(view->isAdRefreshEnabled(), step.refreshOn) << step.answer;
        EXPECT_TRUE(view->ad()->shouldResizeAdToTimer()) << step.answer;  // "0" leaves the poll running
    }
    web->stringByEvaluatingJavaScriptFromString("height = ''");
    clock.advance(1.0);
    EXPECT_FALSE(view->ad()->shouldResizeAdToTimer());  // no answer: stopped for good
}

TEST_F(MillennialTest, TheResizeIsAnimatedOverSixTenthsOfASecond) {
    auto view = makeAd();
    platform::testing::clearRecordedAnimations();
    view->resizeToHeight(54);
    auto animations = platform::testing::recordedAnimations();
    ASSERT_EQ(animations.size(), 1u);
    // Resizing turns refresh off and changes only the web view on show; the hidden one keeps its
    // 50.
    EXPECT_DOUBLE_EQ(animations[0]->duration, 0.6);
    EXPECT_DOUBLE_EQ(view->frame().size.height, 54);
    EXPECT_FALSE(view->isAdRefreshEnabled());
    EXPECT_DOUBLE_EQ(view->transitionWebView()->frame().size.height, 50);  // only the page on show
}

// ---- Taps

TEST_F(MillennialTest, ALinkClickReportsTheTapTurnsRefreshOffAndNeverNavigatesTheBanner) {
    // The page says not to close the overlay, so the overlay stays up after the tap until the
    // answer changes.
    queueReply(adPage("<a href='http://127.0.0.1:1/landing'>go</a>"
                    "<script>function shouldCloseOverlay() { return 'false'; }</script>"));
    auto view = makeAd();
    ASSERT_TRUE(waitForEvents(1));
    auto web = view->ad()->webView();
    // clickLink returns false: the banner's web view does not navigate to the link.
    EXPECT_FALSE(web->clickLink("http://127.0.0.1:1/landing"));
    // Order of events on a tap: tapped, then modal will appear, then modal did appear.
    EXPECT_EQ(recorder->events,
              (std::vector<std::string>{"succeeded", "tapped", "modal will appear", "modal did appear"}));
    EXPECT_TRUE(view->showingOverlay());
    EXPECT_FALSE(view->isAdRefreshEnabled());
    EXPECT_FALSE(view->refreshAdTimer());
    // While the overlay is up, the timer is gone, refresh is off, and a close poll asks the page.
    EXPECT_TRUE(view->ad()->shouldCloseOverlayTimer());

    // A second click while the overlay shows reports nothing new.
    EXPECT_FALSE(web->clickLink("http://127.0.0.1:1/landing"));  // while the overlay is up
    EXPECT_EQ(recorder->events.size(), 4u);

    web->stringByEvaluatingJavaScriptFromString("shouldCloseOverlay = function() { return 'true'; }");
    // The close poll's next question after one second gets 'true': the overlay is dismissed and
    // refresh is restored.
    clock.advance(1.0);
    EXPECT_EQ(recorder->events.back(), "dismissed");
    EXPECT_FALSE(view->showingOverlay());
    EXPECT_TRUE(view->isAdRefreshEnabled());
    EXPECT_TRUE(view->refreshAdTimer());
    EXPECT_FALSE(view->ad()->shouldCloseOverlayTimer());
    EXPECT_FALSE(view->overlayView());  // the banner page's poll closed it
}

// ---- Conversion tracking

TEST_F(MillennialTest, OneConversionIsRecordedPerInstallAcrossRelaunches) {
    platform::Settings::setHostValue("device_identifier", "dev1");
    server.route("/handleConversion", HTTPServerResponse::text(200, "OK"));
    auto view = makeAd();
    view->startConversionTrackerWithGoalId("goal 1&x");
    // Waits until a flag in user defaults is set, then for the conversion request that follows the
    // ad request.
    ASSERT_TRUE(waitFor([] { return platform::UserDefaults::standardUserDefaults()->boolForKey("Varnex Tests_MMIRegister"); }));
    ASSERT_TRUE(waitForRequests(2));
    settle();
    auto conversions = [&] {
        std::vector<std::string> targets;
        for (const auto& r : server.requests())
            if (r.path == "/handleConversion") targets.push_back(r.target);
        return targets;
    };
    // One conversion request: the goal id with its space and '&' encoded, and the device
    // identifier as auid.
    EXPECT_EQ(conversions(), std::vector<std::string>{"/handleConversion?goalid=goal%201%26x&auid=dev1"});

    view.reset();
    // The relaunch keeps the home's user defaults, so the flag set above is still present.
    home.relaunch();
    window = std::make_shared<platform::Window>(platform::Rect{0, 0, 320, 480});
    auto again = makeAd();
    again->startConversionTrackerWithGoalId("goal 1&x");
    settle();
    // Still one conversion: the new view's tracker sent no second request.
    EXPECT_EQ(conversions().size(), 1u);
}

}  // namespace
}  // namespace millennial_test
