/*
 * Tests the ad view's side of the Google ad code: how gmsg URLs from the page become named
 * notifications with a user-info dictionary, how event scripts are written for the page, and how a
 * GADAdView inside its controller sizes its web view, expands over the screen on a resize message
 * and collapses back. The GADAdViewTest fixture places the controller's view at y 380 in a key
 * window, so window and view points differ by 380 in y. Resize messages go through
 * GADNotificationCenter with the controller as object, and taps go through TouchDriver.
 */
#include "src/ads/google/gad_ad_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/foundation/settings.h"
#include "platform/device/device.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/screen.h"
#include "platform/ui/touch_driver.h"
#include "platform/ui/window.h"
#include "src/ads/google/gad_ad_view_controller_private.h"
#include "src/ads/google/gad_notification_center.h"
#include "tests/src/ads/google/google_test.h"

namespace {

using platform::Rect;
using platform::Value;

// ---- gmsg URLs

struct MessageCase {
    const char* url;
    const char* name;
    Value userInfo;
};

// Each row gives a URL, the notification name expected from its path and the query parsed into a
// dictionary of strings.
class GADMessageURLs : public ::testing::TestWithParam<MessageCase> {};

TEST_P(GADMessageURLs, BecomeNotificationsNamedByThePath) {
    auto url = platform::URL::URLWithString(GetParam().url);
    ASSERT_TRUE(url);
    EXPECT_TRUE(GADNotificationCenter::isNotificationURL(*url));
    EXPECT_EQ(GADNotificationCenter::notificationNameFromURL(*url), GetParam().name);
    EXPECT_EQ(GADNotificationCenter::userInfoFromURL(*url), GetParam().userInfo);
}

// The rows show the parsing rules: values are percent-decoded but keys stay encoded, a key with no
// = is dropped, only the first = splits, an empty value stays, a value that fails to decode drops
// its pair without losing the others, and no query gives an empty dictionary.
INSTANTIATE_TEST_SUITE_P(
    Table, GADMessageURLs,
    ::testing::Values(MessageCase{"gmsg://x/resize?left=0&top=100", "resize", Value::dictionary({{"left", "0"}, {"top", "100"}})},
                      MessageCase{"gmsg://x/loadAdURL?src=http%3A%2F%2Fa.example%2Fad&style=a%20b", "loadAdURL",
                                  Value::dictionary({{"src", "http://a.example/ad"}, {"style", "a b"}})},
                      MessageCase{"gmsg://x/m?a%20b=1&bare&c=x=y&d=", "m",
                                  Value::dictionary({{"a%20b", "1"}, {"c", "x=y"}, {"d", ""}})},
                      MessageCase{"gmsg://x/m?bad=%E0%A4&good=%C3%A9", "m", Value::dictionary({{"good", "\u00e9"}})},
                      MessageCase{"gmsg://x/m", "m", Value::dictionary()}));

TEST(GADMessageURL, OnlyTheMessageSchemeCounts) {
    EXPECT_FALSE(GADNotificationCenter::isNotificationURL(*platform::URL::URLWithString("http://x/resize")));
}

TEST(GADNativeEvent, TheScriptWritesKeysAndValuesAsScriptStrings) {
    EXPECT_EQ(GADNotificationCenter::jsNotificationScript("e", Value::dictionary({{"a", 1}, {"b'", "x</script>\n"}})),
              "adsense.mobileads.afmanotify.receiveMessage('e', {'a':'1','b\\'':'x<\\/script>\\u000a'})");
}

// ---- The ad view inside its controller

class GADAdViewTest : public GoogleAdTest {
protected:
    void SetUp() override {
        ad = makeController();
        adView = std::dynamic_pointer_cast<GADAdView>(ad->view());
        window = std::make_shared<platform::Window>();
        window->makeKeyAndVisible();
        window->addSubview(adView);
        // The expected frames below start from this frame: placed at y 380 and 50 high.
        adView->setFrame({0, 380, 320, 50});
    }
    // Sends a resize message as the page would, with all four edges as decimal strings and this
    // fixture's controller as the object, so only that controller's view acts on it.
    void postResize(int left, int top, int right, int bottom) {
        GADNotificationCenter::defaultCenter().post(
            "resize", ad, Value::dictionary({{"left", std::to_string(left)}, {"top", std::to_string(top)},
                                             {"right", std::to_string(right)}, {"bottom", std::to_string(bottom)}}));
    }

    std::shared_ptr<GADAdViewController> ad;
    std::shared_ptr<GADAdView> adView;
    std::shared_ptr<platform::Window> window;
};

TEST_F(GADAdViewTest, TheWebViewIsATransparentFollowerOfTheAdsSize) {
    const auto& web = adView->webView();
    EXPECT_EQ(web->superview(), adView);
    EXPECT_FALSE(web->isOpaque());
    EXPECT_EQ(web->backgroundColor(), platform::Color::clearColor());
    EXPECT_EQ(web->dataDetectorTypes(), platform::DataDetectorTypes::None);
    EXPECT_FALSE(web->scrollView()->isScrollEnabled());
    EXPECT_FALSE(adView->isOpaque());
    EXPECT_TRUE(adView->isMultipleTouchEnabled());
    EXPECT_EQ(web->frame(), (Rect{0, 0, 320, 50}));
    // The view's delegate is the controller's worker, so view events reach the same object whose
    // state the controller tests read.
    EXPECT_EQ(adView->delegate().get(), &ad->worker());
}

// One resize in a sequence: the top edge sent, the ad and web frames expected after it, and
// whether the ad then counts as expanded.
struct ResizeStep {
    int top;
    Rect adFrame;
    Rect webFrame;
    bool expanded;
};

class GADAdViewResize : public GADAdViewTest, public ::testing::WithParamInterface<std::vector<ResizeStep>> {};

// Records expand and collapse reports in order and answers true to each.
class ExpansionRecorder : public RecordingAdDelegate {
public:
    std::vector<std::string> events;
    bool adControllerDidExpandAd(GADAdViewController&) override { events.push_back("expand"); return true; }
    bool adControllerDidCollapseAd(GADAdViewController&) override { events.push_back("collapse"); return true; }
};

// The background is set red first so the test can see that expansion swaps it for half white at
// half alpha and that a collapse puts red back. A positive top expands and zero collapses, and
// every step must produce a report, even a repeated expansion.
TEST_P(GADAdViewResize, ExpandsOverTheScreenAndCollapsesBack) {
    auto recorder = std::make_shared<ExpansionRecorder>();
    ad->setDelegate(recorder);
    adView->setBackgroundColor(platform::Color::redColor());
    for (const auto& step : GetParam()) {
        postResize(0, step.top, 0, 0);
        EXPECT_EQ(adView->frame(), step.adFrame);
        EXPECT_EQ(adView->webView()->frame(), step.webFrame);
        EXPECT_EQ(adView->isAdExpanded(), step.expanded);
        EXPECT_EQ(recorder->events.back(), step.top > 0 ? "expand" : "collapse");
        EXPECT_EQ(adView->backgroundColor(), step.top > 0 ? std::optional(platform::Color::colorWithWhiteAlpha(0.5, 0.5))
                                                           : std::optional(platform::Color::redColor()));
    }
}

const Rect kPlaced{0, 380, 320, 50};
const Rect kWebPlaced{0, 0, 320, 50};
const Rect kScreen{0, 0, 320, 480};
// With top 100 the web view grows by 100 to 150 high and moves up by 100 from the placed y 380 to
// 280, keeping its bottom where the ad was, while the ad view takes the whole 320x480 screen.
const Rect kWebExpanded{0, 280, 320, 150};

// The second sequence expands twice before collapsing: the repeated expansion must leave the same
// frames, and the collapse must still return to the placed frames rather than a screen-sized one.
INSTANTIATE_TEST_SUITE_P(Table, GADAdViewResize,
                         ::testing::Values(std::vector<ResizeStep>{{100, kScreen, kWebExpanded, true},
                                                                   {0, kPlaced, kWebPlaced, false}},
                                           std::vector<ResizeStep>{{100, kScreen, kWebExpanded, true},
                                                                   {100, kScreen, kWebExpanded, true},
                                                                   {0, kPlaced, kWebPlaced, false}}));

// A page may send any number an int holds: the frame that comes out is finite, whatever
// the sum, and a collapse still restores the ad.
TEST_F(GADAdViewTest, ResizeExtremesGiveFiniteFrames) {
    // The expected height is 50 plus top plus bottom worked out in double, so sums past the int
    // range, such as 50 + 2 × kMax, stay exact and finite. For kMax with kMin the sum is 50 − 1 =
    // 49. Only the magnitude is compared, so a negative sum may come back as a frame of the same
    // extent.
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    struct Case {
        int top, bottom;
        double height;
    } cases[] = {
        {kMax, kMax, 50 + 2.0 * kMax},
        {kMax, kMin, 50 - 1.0},
        {1, kMin, 50 + 1.0 + kMin},
        {kMax, 0, 50.0 + kMax},
    };
    for (const auto& c : cases) {
        postResize(0, c.top, 0, c.bottom);
        Rect web = adView->webView()->frame();
        EXPECT_TRUE(std::isfinite(web.origin.y) && std::isfinite(web.size.height)) << c.top << " " << c.bottom;
        EXPECT_EQ(std::fabs(web.size.height), std::fabs(c.height)) << c.top << " " << c.bottom;  // a frame keeps its extent
        // Every case has a positive top, so each counts as an expansion. The zero resize that
        // follows must bring the web view back to its placed frame before the next case.
        EXPECT_TRUE(adView->isAdExpanded());
        postResize(0, 0, 0, 0);
        EXPECT_EQ(adView->webView()->frame(), kWebPlaced);
    }
}

TEST_F(GADAdViewTest, ACollapseWithoutAnExpansionKeepsTheFramesAndStillReports) {
    auto recorder = std::make_shared<ExpansionRecorder>();
    ad->setDelegate(recorder);
    // A zero resize with no expansion before it still reports collapse and leaves both frames
    // where they were.
    postResize(0, 0, 0, 0);
    EXPECT_EQ(adView->frame(), kPlaced);
    EXPECT_EQ(adView->webView()->frame(), kWebPlaced);
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"collapse"}));
}

TEST_F(GADAdViewTest, AnotherControllersPageMessagesAreNotHeard) {
    auto other = GADAdViewController::initWithCoder();
    // A message posted with another controller as its object is ignored by this view, while the
    // same URL with this controller expands it.
    GADNotificationCenter::postNotificationFromURLObject(*platform::URL::URLWithString("gmsg://x/resize?top=100"), other);
    EXPECT_FALSE(adView->isAdExpanded());
    GADNotificationCenter::postNotificationFromURLObject(*platform::URL::URLWithString("gmsg://x/resize?top=100"), ad);
    EXPECT_TRUE(adView->isAdExpanded());
}

// Before expansion a tap outside sends nothing. Once the ad is expanded by 100, the tap's window
// point 10,20 is sent as it is. The web view's 320x150 frame at 0,280 is sent as the ad's size and
// place, all as quoted strings.
TEST_F(GADAdViewTest, ATapOutsideAnExpandedAdTellsThePageExactly) {
    platform::TouchDriver::tap(window, {10, 20});
    EXPECT_TRUE(adView->webView()->evaluatedScripts().empty());
    postResize(0, 100, 0, 0);
    platform::TouchDriver::tap(window, {10, 20});
    ASSERT_FALSE(adView->webView()->evaluatedScripts().empty());
    EXPECT_EQ(adView->webView()->evaluatedScripts().back(),
              "adsense.mobileads.afmanotify.receiveMessage('click_outside_ad', {'click_x':'10','click_y':'20',"
              "'ad_width':'320','ad_height':'150','ad_x':'0','ad_y':'280'})");
}

// Records each touch start with its integer point and each touch end, ignoring the double that
// both receive.
class TouchSignals : public RecordingSignals {
public:
    std::vector<std::string> touches;
    void gad_ghtbg(int x, int y, double) override { touches.push_back("began " + std::to_string(x) + "," + std::to_string(y)); }
    void gad_ghteg(double) override { touches.push_back("ended"); }
};

struct VersionCase {
    const char* version;
    bool recorded;
};

class GADAdWebViewTouches : public GADAdViewTest, public ::testing::WithParamInterface<VersionCase> {};

// The system version setting decides whether the tap is recorded. The tap at window point 30,400
// lands at 30,20 in the ad view, which sits at y 380, and that local point is what gad_ghtbg
// receives.
TEST_P(GADAdWebViewTouches, AreRecordedWhereTheWebViewTakesThem) {
    platform::Settings::setHostValue(platform::kDeviceSystemVersionSetting.name, GetParam().version);
    auto touchSignals = std::make_shared<TouchSignals>();
    GADSignalsProvider::install(touchSignals);
    platform::TouchDriver::tap(window, {30, 400});
    if (GetParam().recorded) EXPECT_EQ(touchSignals->touches, (std::vector<std::string>{"began 30,20", "ended"}));
    else EXPECT_TRUE(touchSignals->touches.empty());
}

// Only 3.1.3 records the touch; 3.2 and 4.0 record nothing.
INSTANTIATE_TEST_SUITE_P(Versions, GADAdWebViewTouches,
                         ::testing::Values(VersionCase{"3.1.3", true}, VersionCase{"3.2", false}, VersionCase{"4.0", false}));

TEST_F(GADAdViewTest, PageFunctionsAreCalledWithTheirParametersAsJSON) {
    // A missing parameter is written as an empty JSON object. A dictionary becomes double-quoted
    // JSON, unlike the single-quoted event script above.
    EXPECT_EQ(GADAdView::stringToCallJSFunctionWithParam("f", Value()), "f({})");
    adView->callJSFunctionWithParam("f", Value::dictionary({{"a", "b"}}));
    EXPECT_EQ(adView->webView()->evaluatedScripts().back(), "f({\"a\":\"b\"})");
    adView->loadHTMLStringBaseURL("<p>ad</p>", std::nullopt);
    EXPECT_EQ(adView->html(), "<p>ad</p>");
}

}  // namespace
