// The page bridge with real ad pages: the bundle's page carries the bridge's script, calls
// Device.*, and the tests read back what the page's callbacks wrote.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/device/accelerometer.h"
#include "platform/device/battery.h"
#include "platform/device/device.h"
#include "platform/device/system_sound.h"
#include "platform/foundation/format.h"
#include "platform/foundation/link_hosts.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/url_escape.h"
#include "platform/ui/application.h"
#include "platform/ui/device_orientation.h"
#include "platform/ui/reader_tap.h"
#include "platform/ui/script_context.h"
#include "src/ads/medialets/analytics/medialets_tracked_event_database.h"
#include "tests/src/ads/medialets/ads/mm_html_ad_test.h"

using platform::Value;

namespace {

// What the bridge's delegate hears.
class RecordingBridgeDelegate : public MMJSBridgeDelegate {
public:
    // Each delegate call is recorded in the order it arrives. sendData keeps only its "score"
    // entry, so a whole run can be compared as one flat list.
    std::vector<std::string> heard;
    void expandAd() override { heard.push_back("expandAd"); }
    void dismissAd() override { heard.push_back("dismissAd"); }
    void saveContentEventWithDictionary(const Value& dictionary) override {
        heard.push_back("sendData " + dictionary["score"].stringValue());
    }
};

}  // namespace

class MMJSBridgeTest : public MMHTMLAdTest {
protected:
    double numberOnEvent(MMHTMLAdViewController& controller, const std::string& key) {
        return controller.event()->numberForKey(key).doubleValue();
    }
};

// The battery level is set before the ad shows, so the page's first read already sees 0.25.
TEST_F(MMJSBridgeTest, ThePageReadsTheDeviceThroughTheBridge) {
    platform::Battery::sharedBattery()->setLevel(0.25);
    auto controller = showHTMLAd("ad-7");
    auto& web = *controller->webView();
    // The page's init callback saw the identity the bridge sent when the page finished.
    EXPECT_EQ(pageText(web, "ready"), platform::format("%@ %@ %@", MedialetsAnalyticsManager::deviceModel(),
                                                       MedialetsAnalyticsManager::deviceSystemVersion(),
                                                       manager()->md5DeviceID()));
    struct Case {
        const char* call;
        const char* element;
        std::string expected;
    };
    // Each case runs one getter in the page and reads the element its callback writes. The
    // battery's 0.25 comes back as "0.250000", location with no fix reads "0,0,0", and adID echoes
    // the ID given to showHTMLAd.
    for (const Case& c : {Case{"Device.DeviceID.get()", "deviceID", manager()->md5DeviceID()},
                          Case{"Device.SDKVersion.get()", "sdk", "2.3.2"},
                          Case{"Device.Location.get()", "location", "0,0,0"},
                          Case{"Device.AdData.adID.get()", "adID", "ad-7"},
                          Case{"Device.BatteryLevel.get()", "battery", "0.250000"}}) {
        SCOPED_TRACE(c.call);
        pageRuns(web, c.call);
        EXPECT_EQ(pageText(web, c.element), c.expected);
    }
}

TEST_F(MMJSBridgeTest, ValuesWrittenIntoThePageStayStringLiterals) {
    // The model holds a single quote, a double quote, a closing script tag and a backslash. If any
    // of them were pasted into the bridge's script unescaped, the string literal would end early
    // or the tag would close the script. Reading Device.model back unchanged shows it arrived as
    // one literal.
    platform::Settings::setHostValue(platform::kDeviceModelSetting.name, "it's\"</script>\\");
    auto controller = showHTMLAd();
    auto& web = *controller->webView();
    bridge()->webViewInitWithBridgeJS(web);  // the identity call made afresh, with this model
    EXPECT_EQ(web.stringByEvaluatingJavaScriptFromString("Device.model"), "it's\"</script>\\");
}

TEST_F(MMJSBridgeTest, AnUpsideDownDeviceAnswers360AndLaterTurnsAddTheFlip) {
    auto controller = showHTMLAd();
    auto& web = *controller->webView();
    struct Case {
        platform::DeviceOrientation orientation;
        const char* answer;
    };
    // Upside down answers 360, not 180. The other three orientations answer 0, 90 and -90.
    for (const Case& c : {Case{platform::DeviceOrientation::PortraitUpsideDown, "360"},
                          Case{platform::DeviceOrientation::Portrait, "0"},
                          Case{platform::DeviceOrientation::LandscapeLeft, "90"},
                          Case{platform::DeviceOrientation::LandscapeRight, "-90"}}) {
        // The orientation is set before each get, so each answer reflects only its own case.
        platform::setDeviceOrientation(c.orientation);
        pageRuns(web, "Device.Orientation.get()");
        EXPECT_EQ(pageText(web, "orientation"), c.answer);
    }
    // The flip stays until the next initOrientation: 90 + 180 = 270 is sent as -90.
    platform::setDeviceOrientation(platform::DeviceOrientation::PortraitUpsideDown);
    EXPECT_EQ(bridge()->initOrientation(), 180);
    // The angle is passed in directly, so the answer depends only on the flip stored by the
    // initOrientation call above.
    bridge()->getOrientationAngle(web, 90);
    EXPECT_EQ(pageText(web, "orientation"), "-90");
}

TEST_F(MMJSBridgeTest, TrackingEventsWithin100msLeaveInOneBatchInOrder) {
    auto controller = showHTMLAd();
    auto& web = *controller->webView();
    // Showing the ad may already have logged batches, so the test counts relative to this
    // baseline.
    std::size_t batchesBefore = linesContaining("got MMJSBridge call: mmbridge:batchedEvents");
    pageRuns(web, "Device.trackingEvent.setString('first', 'a b');");
    // At 0.04 after the first event the second pair joins the same queue. At 0.1 after the first
    // event one batch leaves carrying all three, so the window is counted from the first queued
    // event.
    clock.advance(0.04);
    pageRuns(web, "Device.trackingEvent.setString('second', 'x&y=z'); Device.trackingEvent.setNumber('third', 2.5);");
    EXPECT_EQ(linesContaining("got MMJSBridge call: mmbridge:batchedEvents"), batchesBefore);
    clock.advance(0.06);
    EXPECT_EQ(linesContaining("got MMJSBridge call: mmbridge:batchedEvents"), batchesBefore + 1);

    auto& event = *controller->event();
    EXPECT_EQ(event.stringForKey("first"), "a b");
    EXPECT_EQ(event.stringForKey("second"), "x&y=z");
    EXPECT_EQ(event.numberForKey("third").doubleValue(), 2.5);
    // The loop keeps each setTrackingEvent log line from its marker up to the "  (run ID" suffix,
    // so the order check ignores the run ID. The values show up decoded ("a b", "x&y=z") even
    // though the page sent them escaped.
    std::vector<std::string> order;
    for (const std::string& line : log.lines())
        if (auto at = line.find("MMJSBridge setTrackingEvent"); at != std::string::npos)
            order.push_back(line.substr(at, line.find("  (run ID") - at));
    EXPECT_EQ(order, (std::vector<std::string>{"MMJSBridge setTrackingEventString: first : a b",
                                               "MMJSBridge setTrackingEventString: second : x&y=z",
                                               "MMJSBridge setTrackingEventNumber: third : 2.5"}));
}

TEST_F(MMJSBridgeTest, ABatchRunsEachQueuedEventOnceInOrderRepeatsIncluded) {
    auto controller = showHTMLAd();
    auto& web = *controller->webView();
    // Five events go into one batch. Two increments of 'taps' give 2, the last of three setString
    // calls leaves 'a', and three string log lines show that the repeats were each run rather than
    // merged.
    pageRuns(web, "Device.trackingEvent.incrementKey('taps'); Device.trackingEvent.incrementKey('taps');"
                  "Device.trackingEvent.setString('k', 'a'); Device.trackingEvent.setString('k', 'b');"
                  "Device.trackingEvent.setString('k', 'a');");
    clock.advance(0.1);
    EXPECT_EQ(controller->event()->numberForKey("taps").intValue(), 2);
    EXPECT_EQ(controller->event()->stringForKey("k"), "a");
    EXPECT_EQ(linesContaining("MMJSBridge setTrackingEventString: k : "), 3u);
}

TEST_F(MMJSBridgeTest, AMegabyteCallLogsExcerptsOfAFewKilobytes) {
    // The bridge's handling of a call counts against the page's budget, and under the
    // sanitizers two megabyte calls take about as long as the 250 ms the page has: the page
    // gets a budget that leaves the outcome to the logging alone.
    platform::testing::PageScriptLimits roomy({.cpuSeconds = 10, .accountSeconds = 20});
    auto controller = showHTMLAd();
    auto& web = *controller->webView();
    // One mebibyte of 'x' is used both as a value and, in the second call, as the method name
    // itself.
    const std::string big(1 << 20, 'x');
    log.clear();
    pageRuns(web, "call_MMBridgeFunc('setTrackingEventString?key=k&val=" + big + "'); call_MMBridgeFunc('" + big + "?a=1');");
    EXPECT_EQ(controller->event()->stringForKey("k"), std::nullopt) << "the page's gate refuses so long a call";
    std::size_t logged = 0;
    for (const std::string& line : log.lines()) logged += line.size();
    // All log lines together stay under 8 KiB, so neither megabyte call was logged whole.
    EXPECT_LT(logged, 8u * 1024);
    // The web view refuses an address past the page's message bound before it reads it.
    EXPECT_EQ(linesContaining("Address not followed, too long"), 2u);
}

TEST_F(MMJSBridgeTest, APendingBatchIsSentWhenThePageGoes) {
    auto controller = showHTMLAd();
    auto& web = *controller->webView();
    // The increment is queued, but the clock is not advanced, so only the disappearance can send
    // it. The settle lets the page's script run.
    pageRuns(web, "Device.trackingEvent.incrementKey('taps');");
    controller->viewWillDisappear(false);
    settle(web);
    EXPECT_EQ(controller->event()->numberForKey("taps").intValue(), 1);
}

TEST_F(MMJSBridgeTest, ABatchInsideABatchIsNotRunAgain) {
    auto controller = showHTMLAd();
    auto& web = *controller->webView();
    // batchedEvents?<batchedEvents?<incrementKey?key=inner>>, escaped as the page escapes events.
    std::string inner = platform::escapedURLComponent("incrementKey?key=inner");
    std::string nested = platform::escapedURLComponent("batchedEvents?" + inner);
    std::string deep = "incrementKey?key=outer";
    // The chain has 200 levels, each one escaping the level before, so the innermost incrementKey
    // is buried deep.
    for (int i = 0; i < 200; ++i) deep = "batchedEvents?" + platform::escapedURLComponent(deep);
    pageRuns(web, "call_MMBridgeFunc('batchedEvents?" + nested + "&" + platform::escapedURLComponent("incrementKey?key=plain") +
                      "');");
    // The nested batch's own event does not run, while the top-level sibling 'plain' runs exactly
    // once.
    EXPECT_TRUE(controller->event()->numberForKey("inner").isNull());
    EXPECT_EQ(controller->event()->numberForKey("plain").intValue(), 1);
    // A long chain of nested batches does nothing and ends.
    bridge()->processMMBridgeMethod("batchedEvents", web, MMJSBridge::argumentsFromBridgeString(deep), *controller->getPath());
    EXPECT_TRUE(controller->event()->numberForKey("outer").isNull());
}

TEST_F(MMJSBridgeTest, TrackEventIsTrackedWithItsWholeDictionary) {
    auto controller = showHTMLAd();
    pageRuns(*controller->webView(), "call_MMBridgeFunc('trackevent?eventKey=PageGame&level=3&name=' + encodeURIComponent('Zoë'));");
    auto events = trackedEvents("PageGame");
    ASSERT_EQ(events.size(), 1u);
    const Value& dict = events[0].stringValues;
    // Three entries mean eventKey itself is kept next to the page's pairs, and 'Zoë', encoded by
    // the page, comes back decoded.
    EXPECT_EQ(dict.count(), 3u);
    for (auto [key, value] : {std::pair{"eventKey", "PageGame"}, {"level", "3"}, {"name", "Zoë"}})
        EXPECT_EQ(dict[key].stringValue(), value) << key;
}

TEST_F(MMJSBridgeTest, AccelerationGoesOnlyToObservingPagesAndShakesAboveTheThreshold) {
    auto first = showHTMLAd("ad-1");
    auto& firstWeb = *first->webView();
    auto accelerometer = platform::Accelerometer::sharedAccelerometer();
    pageRuns(firstWeb, "Device.Acceleration.observe(true, 0.05);");
    // The second argument of observe sets the accelerometer's update interval.
    EXPECT_DOUBLE_EQ(accelerometer->updateInterval(), 0.05);

    accelerometer->deliverAcceleration(0.5, 0, 0);
    platform::RunLoop::current().runUntil([&] { return !pageText(firstWeb, "acceleration").empty(); }, 5);
    EXPECT_EQ(pageText(firstWeb, "acceleration"), "0.5,0,0");
    // A 0.5 sample reaches the page without counting as a shake.
    EXPECT_EQ(pageText(firstWeb, "shakes"), "0");
    accelerometer->deliverAcceleration(3, 0, 0);  // 3 - 0.1 * 3 - 0.9 * 0.05 > 2
    platform::RunLoop::current().runUntil([&] { return pageText(firstWeb, "shakes") == "1"; }, 5);
    EXPECT_EQ(pageText(firstWeb, "shakes"), "1");

    pageRuns(firstWeb, "Device.Acceleration.observe(false);");
    // Stopping observation leaves the accelerometer with no delegate.
    EXPECT_FALSE(accelerometer->delegate());

    // A second ad's page starts observing: it alone hears the next sample.
    auto secondView = std::make_shared<MedialetsAdView>(platform::Rect(0, 200, 320, 50));
    window->addSubview(secondView);
    auto second = installHTMLAd("ad-2", "device", Value::dictionary(), secondView);
    pageRuns(*second->webView(), "Device.Acceleration.observe(true);");
    // Without an interval, observe uses 1/40 of a second.
    EXPECT_DOUBLE_EQ(accelerometer->updateInterval(), 1.0 / 40);
    accelerometer->deliverAcceleration(0.25, 0.5, 1);
    platform::RunLoop::current().runUntil([&] { return !pageText(*second->webView(), "acceleration").empty(); }, 5);
    EXPECT_EQ(pageText(*second->webView(), "acceleration"), "0.25,0.5,1");
    // The first page still shows its last sample, so the new sample went only to the second page.
    EXPECT_EQ(pageText(firstWeb, "acceleration"), "3,0,0");
    // Detaching the second controller at the end releases its page.
    secondView->setAdVC(nullptr);
}

TEST_F(MMJSBridgeTest, DelegateCallsNeedADelegate) {
    auto controller = showHTMLAd();
    auto& web = *controller->webView();
    std::string folder = *controller->getPath();
    auto recording = std::make_shared<RecordingBridgeDelegate>();
    std::vector<std::string> browser;
    // The embedded-browser hook is replaced so the test records each URL it is asked to show.
    MedialetsAdPages::installed().showEmbeddedBrowser = [&](const std::string& url, auto&&...) {
        browser.push_back(url);
        return false;
    };
    auto app = platform::Application::sharedApplication();
    // Only "game" is marked as openable, so the "nogame" link takes its other path.
    app->setCanOpenScheme("game", true);

    auto call = [&](const std::string& link) {
        platform::ReaderTap tap;  // each call as the reader's tap on the ad's link runs it
        // methodFromBridgeURL gets the whole link. The arguments are parsed from what follows
        // "mmbridge:", for example "sendData?score=12".
        std::string afterScheme = link.substr(std::string("mmbridge:").size());
        bridge()->processMMBridgeMethod(MMJSBridge::methodFromBridgeURL(link), web,
                                        MMJSBridge::argumentsFromBridgeString(afterScheme), folder);
    };
    const char* calls[] = {"mmbridge:dismissAd", "mmbridge:expandAd", "mmbridge:sendData?score=12",
                           "mmbridge:launchApp?appURL=http%3A%2F%2Fexample.com%2Fapp&alternateID=x",
                           "mmbridge:launchApp?appURL=game%3A%2F%2Fplay&alternateID=http%3A%2F%2Fexample.com%2Falt",
                           "mmbridge:launchApp?appURL=nogame%3A%2F%2Fplay&alternateID=http%3A%2F%2Fexample.com%2Falt"};

    // With no delegate, none of the six calls reaches the browser hook or opens a URL.
    bridge()->setDelegate(nullptr);
    for (const char* link : calls) call(link);
    EXPECT_TRUE(browser.empty());
    EXPECT_TRUE(app->openedURLs().empty());

    bridge()->setDelegate(recording);
    for (const char* link : calls) call(link);
    EXPECT_EQ(recording->heard, (std::vector<std::string>{"dismissAd", "expandAd", "sendData 12"}));
    EXPECT_EQ(browser, (std::vector<std::string>{"http://example.com/app", "http://example.com/alt"}));
    EXPECT_EQ(app->openedURLs(), std::vector<std::string>{"game://play"});
    // No alternate URL is left stored after the launches.
    EXPECT_FALSE(bridge()->getAlternateURL());
}

TEST_F(MMJSBridgeTest, SendDataCarriesThePagesPairsItsDurationAndOnRequestTheTime) {
    // The page's controller is the bridge's delegate while its page talks: it keeps what it is sent.
    class SavingController : public MMHTMLAdViewController {
    public:
        void saveContentEventWithDictionary(const Value& dictionary) override { saved.push_back(dictionary); }
        std::vector<Value> saved;
    };
    auto controller = std::make_shared<SavingController>();
    // The seeded ad is installed through setAdVC, and the settle lets its page load before the
    // page is used.
    controller->setAd(seedHTMLAd("ad-1", "device"));
    adView->setAdVC(controller);
    settle(*controller->webView());
    auto& web = *controller->webView();

    // The duration 2.5 arrives as MMUserDuration "2.5", the number 7 arrives as the string "7",
    // and '&' and '=' in a value survive the trip.
    pageRuns(web, "Device.sendData({name: 'A b&c=d', score: 7}, 2.5);");
    ASSERT_EQ(controller->saved.size(), 1u);
    EXPECT_EQ(controller->saved[0].description(),
              Value::dictionary({{"name", "A b&c=d"}, {"score", "7"}, {"MMUserDuration", "2.5"}}).description());

    // The page reads the precise clock; time() reads a coarse one that may still be in the
    // previous second, so both ends come from the precise clock too.
    auto wholeSeconds = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    };
    auto before = static_cast<long long>(wholeSeconds());
    // With timestamps on and no duration given, the dictionary gains _MM_Timestamp and carries no
    // MMUserDuration.
    pageRuns(web, "Device.sendTimestamps(true); Device.sendData({score: 8});");
    auto after = static_cast<long long>(wholeSeconds());
    ASSERT_EQ(controller->saved.size(), 2u);
    EXPECT_EQ(controller->saved[1]["score"].stringValue(), "8");
    EXPECT_TRUE(controller->saved[1]["MMUserDuration"].isNull());
    long long stamp = std::stoll(controller->saved[1]["_MM_Timestamp"].stringValue());
    // The stamp is whole seconds and must fall between the readings taken just before and just
    // after the call.
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
}

TEST_F(MMJSBridgeTest, TheHTMLControllerIsTheDelegateOfItsPage) {
    auto controller = installHTMLAd("ad-1", "device", Value::dictionary({{"adSlotType", 5}}));
    // The delegate is cleared first, so only the page's sendData can make this controller the
    // delegate again.
    bridge()->setDelegate(nullptr);
    pageRuns(*controller->webView(), "Device.sendData({score: 3});");
    EXPECT_TRUE(bridge()->isDelegate(controller.get()));
    // Dismissing the interstitial closes it, and the closed page lets the bridge go.
    pageRuns(*controller->webView(), "Device.dismissAd();");
    // The dismissal is recorded on the ad's event as its exit reason.
    EXPECT_EQ(controller->event()->numberForKey(MMAdExitKey).intValue(), MMAdExit::Dismissed);
    EXPECT_FALSE(bridge()->delegate());
}

TEST_F(MMJSBridgeTest, VibrateAndYoutubeAndClickThrough) {
    auto controller = showHTMLAd("ad-1", "device", Value::dictionary({{"clickThroughURLString", "http://example.com/ct"}}));
    auto& web = *controller->webView();
    auto app = platform::Application::sharedApplication();
    // The ad's script alone leaves for nothing; the reader's tap on its link does.
    pageRuns(web, "Device.vibrate(); Device.launchYoutube('undefined'); Device.launchYoutube('http://video.example.com/w?v=1');");
    EXPECT_EQ(platform::playedSystemSounds(), std::vector<std::uint32_t>{platform::kSystemSoundVibrate});
    EXPECT_TRUE(app->openedURLs().empty());
    // clickLink stands for the reader's tap on the link, and that tap does open the video address.
    web.clickLink("mmbridge:launchYoutube?url=" + platform::escapedURLComponent("http://video.example.com/w?v=1"));
    EXPECT_EQ(app->openedURLs(), std::vector<std::string>{"http://video.example.com/w?v=1"});

    std::vector<std::string> clicked;
    // The observer counts each ad-click notification for the clickthrough below.
    platform::NotificationCenter::defaultCenter().addObserver(notificationsOwner, kMMADAdClickedNotification, nullptr,
                                                            [&](const platform::Notification&) { clicked.push_back("clicked"); });
    // The clickthrough stores its URL on the event as MMAdUrlStringKey and posts exactly one click
    // notification.
    pageRuns(web, "call_MMBridgeFunc('clickthrough?url=' + encodeURIComponent('http://example.com/other'));");
    EXPECT_EQ(controller->event()->stringForKey(MMAdUrlStringKey), "http://example.com/other");
    EXPECT_EQ(clicked.size(), 1u);
}

TEST_F(MMJSBridgeTest, SoundsResolveInsideTheAdFolderOnly) {
    auto controller = showHTMLAd();
    std::vector<std::optional<std::string>> played;
    // The sound player is replaced by a recorder until the end of the test.
    bridge()->setSoundPlayer([&](const std::optional<std::string>& path) { played.push_back(path); });
    std::string folder = *controller->getPath();
    // The symlink "outside" sits in the ad's folder but points to /tmp, so "outside/x.wav" only
    // looks like it is inside the ad.
    std::filesystem::create_directory_symlink("/tmp", folder + "/outside");
    struct Case {
        const char* file;
        std::optional<std::string> path;
    };
    // Plain and subfolder names resolve under the folder. "undefined", a climb with "..", an
    // absolute path and a path through the symlink each still call the player once, but with no
    // path.
    for (const Case& c : {Case{"click.wav", folder + "/click.wav"}, Case{"sounds/a.wav", folder + "/sounds/a.wav"},
                          Case{"undefined", std::nullopt}, Case{"../ad-2/x.wav", std::nullopt},
                          Case{"/etc/passwd", std::nullopt}, Case{"outside/x.wav", std::nullopt}}) {
        SCOPED_TRACE(c.file);
        played.clear();
        pageRuns(*controller->webView(), std::string("call_MMBridgeFunc('playsound?file=") + c.file + "');");
        EXPECT_EQ(played, std::vector<std::optional<std::string>>{c.path});
    }
    bridge()->setSoundPlayer(nullptr);
}

// ---- The sender check

namespace {

// A page's web view that hands only the bridge's links to the bridge, for the ad in `folder`.
class BridgeLinksOnly : public platform::WebViewDelegate {
public:
    explicit BridgeLinksOnly(std::string folder) : folder_(std::move(folder)) {}
    bool webViewShouldStartLoadWithRequestNavigationType(platform::WebView& web, const platform::URLRequest& request,
                                                         platform::WebViewNavigationType type) override {
        std::string scheme = request.url().scheme().value_or("");
        // Links of any other scheme load as usual. mmbridge and medialets links go to the bridge
        // with this ad's folder.
        if (scheme != "mmbridge" && scheme != "medialets") return true;
        return MMJSBridge::sharedInstance()->webViewShouldStartLoadWithRequest(web, request, type, nullptr, folder_);
    }

private:
    std::string folder_;
};

}  // namespace

TEST_F(MMJSBridgeTest, PagesOutsideTheAdCannotCallTheBridge) {
    std::string folder = *seedHTMLAd("ad-1", "device")->path();
    std::string elsewhere = home.root() + "/elsewhere";
    std::filesystem::create_directories(elsewhere);
    std::ofstream(elsewhere + "/page.html") << "<p>elsewhere</p>";
    // The symlink lies inside the ad's folder but leads to a page outside it, so the check must
    // follow it.
    std::filesystem::create_symlink(elsewhere + "/page.html", folder + "/linked.html");
    auto web = std::make_shared<platform::WebView>(platform::Rect(0, 0, 320, 50));
    auto delegate = std::make_shared<BridgeLinksOnly>(folder);
    web->setDelegate(delegate);
    // The three calls each leave a trace: getDeviceID answers with a script, vibrate plays a
    // system sound, and launchAd loads the alternate page "gone".
    const char* calls = "window.location = 'mmbridge:getDeviceID'; window.location = 'mmbridge:vibrate';"
                        "window.location = 'medialets:launchAd?adID=ad-1&alternate=gone';";

    struct Case {
        const char* name;
        std::function<void()> show;
        bool belongs;
    };
    const Case cases[] = {
        {"the ad's page", [&] { web->loadRequest(platform::URLRequest(platform::URL::fileURLWithPath(folder + "/index.html"))); }, true},
        {"an HTML string based in the ad", [&] { web->loadHTMLStringBaseURL("<p>x</p>", platform::URL::fileURLWithPath(folder, true)); }, true},
        {"a remote page", [&] { web->loadHTMLStringBaseURL("<p>x</p>", platform::URL::URLWithString("http://127.0.0.1:1/")); }, false},
        {"a page without a base", [&] { web->loadHTMLStringBaseURL("<p>x</p>", std::nullopt); }, false},
        {"a file outside the ad", [&] { web->loadRequest(platform::URLRequest(platform::URL::fileURLWithPath(elsewhere + "/page.html"))); }, false},
        {"a link out of the ad's folder", [&] { web->loadRequest(platform::URLRequest(platform::URL::fileURLWithPath(folder + "/linked.html"))); }, false},
        {"a climb out of the ad's folder", [&] { web->loadHTMLStringBaseURL("<p>x</p>", platform::URL::URLWithString("file://" + folder + "/../ad-2/")); }, false},
        {"another ad's folder", [&] { web->loadHTMLStringBaseURL("<p>x</p>", platform::URL::fileURLWithPath(folder + "-2/", true)); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.show();
        settle(*web);
        // The counts are taken before the calls so that each case is measured on its own.
        std::size_t sounds = platform::playedSystemSounds().size();
        std::size_t scripts = web->evaluatedScripts().size();
        std::size_t refusals = linesContaining("MMJSBridge refused a call from a page outside the ad");
        pageRuns(*web, calls);
        settle(*web);
        // The bridge answered the ad's own pages (the device ID's script, the vibration and
        // the alternate page of the launch); it answered nothing else and logged each refusal.
        EXPECT_EQ(web->evaluatedScripts().size(), scripts + (c.belongs ? 2 : 1));
        EXPECT_EQ(platform::playedSystemSounds().size(), sounds + (c.belongs ? 1 : 0));
        // The HTML becomes "gone" only when the launch was answered.
        EXPECT_EQ(web->documentHTML() == "gone", c.belongs);
        // An outside page logs three refusals, one for each call.
        EXPECT_EQ(linesContaining("MMJSBridge refused a call from a page outside the ad"), refusals + (c.belongs ? 0 : 3));
    }
}
