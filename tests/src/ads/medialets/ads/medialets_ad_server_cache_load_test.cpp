/*
 * Exercises the ad server's cache load against a local tracking peer that stands in for both the
 * ad and the library server, named in a rewritten Info.plist before each relaunch. A test serves a
 * slot-zero list and ZIP bundles through the peer, drives the delayed attempt with the test clock
 * or calls an attempt directly, then spins the run loop until no cache load is in flight. It then
 * checks what the peer was asked for, the log lines, the cached-ad database, the cache folder and
 * the ad IDs announced by the new-ad notification. Further cases cover the two-hour skip, the
 * two-minute offline retry, failed replies, paused manual downloads, shutdown, the choice of
 * server URL and web-view slots.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/foundation/concatenated.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/script_literal.h"
#include "platform/ui/web_view.h"
#include "src/ads/medialets/ads/medialets_ad_manager.h"
#include "src/ads/medialets/ads/medialets_ad_server.h"
#include "src/ads/medialets/ads/mm_cached_ad_database.h"
#include "src/ads/medialets/ads/mm_cached_ad_loader.h"
#include "src/ads/medialets/analytics/medialets_event.h"
#include "tests/src/ads/medialets/analytics/medialets_test.h"
#include "tests/support/net/loopback_http_server.h"
#include "tests/support/net/medialets_tracking_peer.h"
#include "tests/support/net/oversized_replies.h"

using platform::Value;

namespace {

// An ad download of the slot-zero list, as JSON for the peer.
std::string adDownload(const std::string& adID, int version, const std::string& bundleURL) {
    // The control dictionary is old-style property-list text carried as one JSON string, so it
    // goes through scriptStringLiteral like the ID and the URL and its quotes and semicolons stay
    // inside the JSON value.
    const std::string control = "{ adID = " + adID + "; adSlotType = 3; mainFile = index.html; }";
    return platform::format(R"({"adID": %@, "adVersion": %d, "bundleURL": %@, "adControlPlist": %@})",
                            platform::scriptStringLiteral(adID), version, platform::scriptStringLiteral(bundleURL),
                            platform::scriptStringLiteral(control));
}

// Pauses manual downloads once the first listed ad has been handed over.
class PausingDelegate : public MedialetsAdServerDelegate {
public:
    // Ordinals count from 1 and come with the length of the list, so with two ads the calls are
    // (1, 2) and then (2, 2) once downloads resume; pausing at 1 lets the first bundle land and
    // holds the second back.
    void downloadingAdOf(int ordinal, int count) override {
        told.emplace_back(ordinal, count);
        if (ordinal == 1) MedialetsAdManager::pauseMediaDownload();
    }
    // Every call in order, compared whole at the end of the paused-pass test.
    std::vector<std::pair<int, int>> told;
};

}  // namespace

// The ad and library servers are the peer, named in the application's Info.plist.
class MedialetsAdServerCacheLoadTest : public MedialetsTest {
protected:
    // The Info.plist has to be written before relaunch, since the relaunched library is what reads
    // MMAdServerURL and MMLibServerURL; a peer that could not bind reports a port of 0, and its
    // start error is shown.
    MedialetsAdServerCacheLoadTest() {
        EXPECT_GT(peer.port(), 0) << peer.startError();
        Value info = platform::testing::TempHome::defaultInfo();
        info.set("MMAdServerURL", peer.baseURL() + "/ad");
        info.set("MMLibServerURL", peer.baseURL() + "/lib");
        home.writeInfoPlist(info);
        relaunch();
        // The shared `observer` pointer is the registration token; each announcement appends the
        // ad ID of the MMCachedAd it carries, in arrival order.
        platform::NotificationCenter::defaultCenter().addObserver(
            observer, kMMNewAdDidDownloadNotification, nullptr,
            [this](const platform::Notification& n) { announced.push_back(*n.objectAs<MMCachedAd>()->adID); });
    }

    // Waiting in the destructor body keeps the peer, a member destroyed only afterwards, serving
    // until any load a test left running has ended.
    ~MedialetsAdServerCacheLoadTest() override { waitForLoadToEnd(); }

    // Matches the paths serveBundle registers, so a listed bundle URL points at a served ZIP
    // holding "<adID>/index.html".
    std::string bundleURL(const std::string& name) const { return peer.baseURL() + "/ads/" + name + ".zip"; }
    void serveBundle(const std::string& adID) {
        ASSERT_TRUE(peer.serveZip("/ads/" + adID + ".zip", {{adID + "/index.html", "<html/>"}}));
    }
    std::size_t slotZeroRequests() const { return peer.requestsTo("/ad").size(); }
    // Spins the current run loop, which lets the peer's replies and the server's callbacks run,
    // until `done` holds or 20 seconds pass; it returns false on timeout so callers can ASSERT on
    // it.
    bool waitFor(const std::function<bool()>& done) { return platform::RunLoop::current().runUntil(done, 20.0); }
    bool haveAd(const std::string& adID) { return MMCachedAdDatabase::sharedInstance()->haveAdWithID(adID); }
    // An attempt of the live server (or a new one), as the delayed attempt makes it.
    void attempt() { MedialetsAdServer::create()->attemptCacheLoad(); }
    // The slot-zero reply has been dealt with.
    bool waitForLoadToEnd() {
        // Also true straight away when no load was started, so callers assert a load ended only
        // after an attempt that is expected to make one.
        return waitFor([] { return MedialetsAdServer::cacheLoadsInFlight() == 0; });
    }

    testsupport::MedialetsTrackingPeer peer;
    std::shared_ptr<int> observer = std::make_shared<int>(0);
    std::vector<std::string> announced;
};

// The two good bundles and the refused one all come from a single list; the test clock, not real
// time, decides when the first attempt fires.
TEST_F(MedialetsAdServerCacheLoadTest, StartAsksForTheListAfterFiveSecondsAndLoadsEveryListedBundle) {
    serveBundle("ad-1");
    serveBundle("ad-2");
    // A hostile bundle: an entry climbing out and a link; neither lands, the ad is not recorded.
    ASSERT_TRUE(peer.serveZip("/ads/evil.zip", {{"evil/../../../escaped.txt", "x"}}, {{"evil/link", "/etc"}}));
    // The second entry's URL has " trailing text" after a blank; the later request count for
    // ad-2.zip shows only the part before the blank is fetched.
    ASSERT_TRUE(peer.serveSlotZero(platform::concatenated("[", adDownload("ad-1", 1, bundleURL("ad-1")), ", ",
                                                          adDownload("ad-2", 1, bundleURL("ad-2") + " trailing text"),
                                                          ", ", adDownload("evil", 1, bundleURL("evil")), "]")));
    // The application ID holds "&" and "=", which the query check further down expects to arrive
    // escaped.
    start(std::string("app&x=1"));

    MedialetsAdManager::sharedInstance();
    // 4.9 seconds then 0.1 more brackets the five-second delay: nothing has started just before
    // it, and the attempt runs at exactly 5.0.
    clock.advance(4.9);
    EXPECT_FALSE(log.contains("starting cache load"));
    clock.advance(0.1);
    // Of the three listed ads, exactly one MMADAdFetchFail line is expected, alongside both good
    // ads being recorded.
    ASSERT_TRUE(waitFor([&] { return haveAd("ad-1") && haveAd("ad-2") && linesContaining("MMADAdFetchFail") == 1; }));

    auto requests = peer.requestsTo("/ad");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["method"], Value("GET"));
    const std::string query = requests[0]["path"].stringValue();
    // Every value is escaped: the application ID cannot add a parameter.
    EXPECT_NE(query.find("?appID=app%26x%3D1&appv=1.0&p=1&d="), std::string::npos) << query;
    // "&build=2.3.2&udid=" is 18 characters, so the 32 characters after it are the device ID,
    // which must all be lowercase hexadecimal digits.
    const auto build = query.find("&build=2.3.2&udid=");
    ASSERT_NE(build, std::string::npos) << query;
    const std::string udid = query.substr(build + 18, 32);
    EXPECT_TRUE(std::all_of(udid.begin(), udid.end(), [](char c) { return std::isxdigit(c) && !std::isupper(c); }));
    // No window is shown, so the resolution is 0 by 0.
    EXPECT_EQ(query.substr(build + 18 + 32), "&lat=0.000000&lon=0.000000&AR=0x0&SR=0x0");
    EXPECT_EQ(peer.requestsTo("/ads/ad-2.zip").size(), 1u);  // the text after the blank is not part of the URL

    for (const char* adID : {"ad-1", "ad-2"})
        EXPECT_TRUE(platform::fileExists(MedialetsAdServer::cachedAdsFolderPath() + "/" + adID + "/index.html"));
    EXPECT_EQ(MMCachedAdDatabase::sharedInstance()->adWithID("ad-1")->mainFile, "index.html");
    // The bundles download side by side, so they are announced in the order they arrive.
    std::sort(announced.begin(), announced.end());
    EXPECT_EQ(announced, (std::vector<std::string>{"ad-1", "ad-2"}));
    EXPECT_FALSE(haveAd("evil"));
    EXPECT_FALSE(platform::fileExists(home.home() + "/Library/escaped.txt"));
    EXPECT_FALSE(platform::fileExists(MedialetsAdServer::cachedAdsFolderPath() + "/evil"));
    // A finished load stores its date and resets the attempt counter to 0, yet
    // readyForDisplayingAds is still false after this load.
    EXPECT_TRUE(MedialetsAdServer::lastCacheLoadDate());
    EXPECT_EQ(MedialetsAdServer::cacheLoadAttemptsSinceLastConnect(), 0);
    EXPECT_FALSE(MedialetsAdServer::readyForDisplayingAds());
    // Nobody holds the server once its attempt and connection are done.
    EXPECT_TRUE(waitFor([&] { return log.contains("quitting ad server"); }));
}

// Five seconds have not passed when relaunch runs, so the delayed attempt is still pending; after
// ten more seconds it has not checked anything and no manager exists.
TEST_F(MedialetsAdServerCacheLoadTest, ARelaunchEndsThePendingAttempt) {
    start();
    MedialetsAdManager::sharedInstance();
    EXPECT_FALSE(log.contains("quitting ad server"));
    relaunch();
    EXPECT_TRUE(log.contains("quitting ad server"));
    clock.advance(10);
    EXPECT_FALSE(log.contains("checking if a cache load is needed"));
    EXPECT_FALSE(MedialetsAdManager::existingInstance());
}

// A last-load date of now is stored before the first attempt, yet that first attempt still loads;
// only the second one, within 7200 seconds, is skipped.
TEST_F(MedialetsAdServerCacheLoadTest, AFreshLoadStillRunsFirstAndASecondWithinTwoHoursIsSkipped) {
    ASSERT_TRUE(peer.serveSlotZero("[]"));
    start();
    defaults()->setObjectForKey(Value(platform::Date::now()), "MMLastCacheLoadDate");
    clock.advance(3);
    attempt();
    EXPECT_TRUE(log.contains("max time between cache updates reached - attempting cache load"));
    ASSERT_TRUE(waitForLoadToEnd());

    attempt();
    EXPECT_TRUE(log.contains("skipping cache load - time since last update is less than 7200.00 seconds"));
    EXPECT_TRUE(MedialetsAdServer::readyForDisplayingAds());
    // 7201 seconds is just past the 7200-second limit quoted in the skip message, so this attempt
    // loads again.
    clock.advance(7201);
    attempt();
    ASSERT_TRUE(waitForLoadToEnd());

    // Cache debugging loads whatever the age.
    environment.set("MMCacheDebugLevel", platform::Settings::value(kMedialetsDebugValueSetting));
    attempt();
    EXPECT_TRUE(log.contains("debugging - attempting cache load"));
    ASSERT_TRUE(waitForLoadToEnd());
    // Three loads reached the peer: the first, the one after 7201 seconds and the debugging one;
    // the skipped attempt sent nothing.
    EXPECT_EQ(slotZeroRequests(), 3u);
}

TEST_F(MedialetsAdServerCacheLoadTest, DisabledOrStoppedTrackingLoadsNothing) {
    // Before start the attempt stops before even its first log line; disabling the cache load
    // afterwards still marks ads as ready for display.
    attempt();  // tracking not started
    EXPECT_FALSE(log.contains("checking if a cache load is needed"));
    start();
    defaults()->setBoolForKey(true, "MMCacheLoadDisabled");
    attempt();
    EXPECT_TRUE(log.contains("cache load disabled"));
    EXPECT_FALSE(log.contains("starting cache load"));
    EXPECT_TRUE(MedialetsAdServer::readyForDisplayingAds());
}

// The first attempt fails at 5 seconds and the next comes 120 seconds later, at 125: one skip line
// at 124 seconds, two at 125; after going online the following attempt reaches the peer once.
TEST_F(MedialetsAdServerCacheLoadTest, OfflineTheAttemptIsRetriedEveryTwoMinutes) {
    ASSERT_TRUE(peer.serveSlotZero("[]"));
    start();
    platform::NetworkReachability::setNetwork(platform::NetworkReachability::Network::Offline);
    MedialetsAdManager::sharedInstance();
    clock.advance(5);
    EXPECT_EQ(linesContaining("skipping cache load - no connection to server"), 1u);
    clock.advance(119);
    EXPECT_EQ(linesContaining("skipping cache load - no connection to server"), 1u);
    clock.advance(1);
    EXPECT_EQ(linesContaining("skipping cache load - no connection to server"), 2u);
    platform::NetworkReachability::setNetwork(platform::NetworkReachability::Network::WiFi);
    clock.advance(120);
    ASSERT_TRUE(waitForLoadToEnd());
    EXPECT_EQ(slotZeroRequests(), 1u);
}

// Manual media download is turned on so ad-1 is recorded, with its bundle fetched once, by the
// first good list.
TEST_F(MedialetsAdServerCacheLoadTest, AnHTMLOrCutReplyCountsAFailureAndKeepsTheLastList) {
    start();
    defaults()->setBoolForKey(true, "MMManualMediaDownload");
    serveBundle("ad-1");
    ASSERT_TRUE(peer.serveSlotZero(platform::concatenated("[", adDownload("ad-1", 1, bundleURL("ad-1")), "]")));
    attempt();
    ASSERT_TRUE(waitFor([&] { return haveAd("ad-1"); }));

    // The HTML page is answered on the list path itself; debugging is set so the next attempt
    // loads whatever the last load's age.
    ASSERT_TRUE(peer.serveText("/ad", "<html><body>Service unavailable</body></html>"));
    environment.set("MMCacheDebugLevel", platform::Settings::value(kMedialetsDebugValueSetting));
    attempt();
    ASSERT_TRUE(waitForLoadToEnd());
    EXPECT_EQ(MedialetsAdServer::cacheLoadAttemptsSinceLastConnect(), 1);
    EXPECT_TRUE(log.contains("received an unexpected HTML response from the ad server: <html><body>Service"));

    // A cut reply of a list naming ad-2 raises the failure count to 2 without replacing the good
    // list.
    ASSERT_TRUE(peer.serveSlotZero(platform::concatenated("[", adDownload("ad-2", 1, bundleURL("ad-2")), "]"), 12));
    attempt();
    ASSERT_TRUE(waitForLoadToEnd());
    EXPECT_EQ(MedialetsAdServer::cacheLoadAttemptsSinceLastConnect(), 2);

    // The list kept for resuming is still the good one: ad-1, already handed over.
    MedialetsAdManager::sharedInstance();
    MedialetsAdManager::resumeMediaDownload();
    // One request in all, the one made before the failures: resuming does not fetch ad-1 again.
    EXPECT_EQ(peer.requestsTo("/ads/ad-1.zip").size(), 1u);
}

// Both oversized replies come from one loopback server; each case points the ad server at its own
// path and relaunches, so the log keeps earlier lines and the expected count of lost-connection
// lines grows by one per case.
TEST_F(MedialetsAdServerCacheLoadTest, AReplyPastTheDownloadLimitFailsUnreadAsALostConnection) {
    testsupport::LoopbackHTTPServer adServer;
    adServer.route("/endless", endlessReply().response);
    adServer.route("/announced", announcedReply().response);
    std::size_t failures = 0;
    for (const char* path : {"/endless", "/announced"}) {
        SCOPED_TRACE(path);
        Value info = platform::testing::TempHome::defaultInfo();
        info.set("MMAdServerURL", adServer.url(path));
        home.writeInfoPlist(info);
        relaunch();
        start();
        attempt();
        // Reaching the end of the load proves the download was cut at the limit rather than read
        // to its end.
        ASSERT_TRUE(waitForLoadToEnd());  // the endless reply never ends: only a stop at the limit gets here
        EXPECT_EQ(linesContaining("ad server connection failed! Error: The network connection was lost."), ++failures);
        adServer.releaseStalls();
    }
}

// With manual download on, the delegate set on the server from create() pauses after the first ad,
// so only ad-1 lands until resumeMediaDownload is called.
TEST_F(MedialetsAdServerCacheLoadTest, APausedManualPassGoesOnFromWhereItStopped) {
    start();
    defaults()->setBoolForKey(true, "MMManualMediaDownload");
    serveBundle("ad-1");
    serveBundle("ad-2");
    ASSERT_TRUE(peer.serveSlotZero(platform::concatenated("[", adDownload("ad-1", 1, bundleURL("ad-1")), ", ",
                                                          adDownload("ad-2", 1, bundleURL("ad-2")), "]")));
    MedialetsAdManager::sharedInstance();
    auto server = MedialetsAdServer::create();
    auto delegate = std::make_shared<PausingDelegate>();
    server->setDelegate(delegate);
    clock.advance(5);
    ASSERT_TRUE(waitFor([&] { return haveAd("ad-1"); }));
    EXPECT_FALSE(haveAd("ad-2"));

    MedialetsAdManager::resumeMediaDownload();
    ASSERT_TRUE(waitFor([&] { return haveAd("ad-2"); }));
    // Each bundle is fetched once: resuming goes on with ad-2 instead of starting the list over.
    EXPECT_EQ(delegate->told, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));
    EXPECT_EQ(peer.requestsTo("/ads/ad-1.zip").size(), 1u);
    EXPECT_EQ(peer.requestsTo("/ads/ad-2.zip").size(), 1u);
}

// With the installation shut down, ten seconds pass the five-second delay without any check,
// create() gives no server and the peer gets no list request.
TEST_F(MedialetsAdServerCacheLoadTest, AShutDownInstallationStartsNoServer) {
    start();
    manager()->setShutdown(true);
    MedialetsAdManager::pauseMediaDownload();  // before the manager exists: nothing
    MedialetsAdManager::sharedInstance();
    clock.advance(10);
    EXPECT_FALSE(MedialetsAdServer::create());
    EXPECT_TRUE(log.contains("Cannot start the ad server"));
    EXPECT_FALSE(log.contains("checking if a cache load is needed"));
    EXPECT_EQ(slotZeroRequests(), 0u);
}

// Each case starts from none of the four keys; the expected URLs show a MedialetsAdServerURL
// beating MedialetsUseTestServers, and MedialetsUseTestServers beating an MMAdServerURL.
TEST(MedialetsAdServerConfigURLTest, TheAdServerIsChosenInOrder) {
    platform::testing::TempHome home;
    platform::testing::EnvironmentOverride environment;
    struct Case {
        std::vector<std::pair<const char*, const char*>> settings;
        const char* expected;
    } cases[] = {
        {{}, "http://ad-server.example/ad"},
        {{{"MMUseTestServers", "YES"}}, "http://beta.ad-server.example/ad"},
        {{{"MMUseTestServers", "NO"}, {"MMAdServerURL", "http://mm/ad"}}, "http://mm/ad"},
        {{{"MMAdServerURL", "http://mm/ad"}, {"MedialetsUseTestServers", "YES"}}, "http://beta.ad-server.example/ad"},
        {{{"MedialetsUseTestServers", "YES"}, {"MedialetsAdServerURL", "http://first/ad"}}, "http://first/ad"},
    };
    for (const Case& c : cases) {
        // All four keys are removed first so one case's settings never reach the next.
        auto defaults = platform::UserDefaults::standardUserDefaults();
        for (const char* key : {"MMUseTestServers", "MMAdServerURL", "MedialetsUseTestServers", "MedialetsAdServerURL"})
            defaults->removeObjectForKey(key);
        // "YES" and "NO" are stored as booleans and any other value as a string, the way a flag
        // and a URL setting would be stored.
        for (const auto& [key, value] : c.settings)
            defaults->setObjectForKey(std::string(value) == "YES"  ? Value(true)
                                      : std::string(value) == "NO" ? Value(false)
                                                                   : Value(value),
                                      key);
        EXPECT_EQ(MedialetsAdServer::configURL(), c.expected);
    }
}

// Before start, preparing logs a refusal and records no slot; after start the same web view gets a
// slot, and preparing it again with a size replaces that slot's ID and width.
TEST_F(MedialetsAdServerCacheLoadTest, WebViewsAreRecordedWithTheirSlots) {
    auto webView = std::make_shared<platform::WebView>(platform::Rect{{0, 0}, {320, 50}});
    auto server = MedialetsAdServer::create();
    server->prepareWithWebView(3, "top", Value::array({"news"}), Value::array({"beer"}), *webView);
    EXPECT_TRUE(log.contains("Cannot prepare the ad because"));
    const std::string identifier = MedialetsAdServer::identifierForWebView(*webView);
    EXPECT_FALSE(server->adDB()->slotWithWebView(identifier));

    start();
    server = MedialetsAdServer::create();
    server->prepareWithWebView(3, "top", Value::array({"news"}), Value::array({"beer"}), *webView);
    auto slot = server->adDB()->slotWithWebView(identifier);
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->adSlotID, "top");
    EXPECT_EQ(slot->adSlotType, 3);
    EXPECT_TRUE(log.contains("adSlot retrieved:" + identifier + " 3 top"));
    server->prepareWithWebViewWithSize({300, 250}, "side", Value(), Value(), *webView);
    slot = server->adDB()->slotWithWebView(identifier);
    EXPECT_EQ(slot->adSlotID, "side");
    EXPECT_EQ(slot->adSlotWidth, 300);

    // The slot's requests reach the run's forecasting event once counted up.
    EXPECT_FALSE(server->incrementRunForecastingForAdSlotID("top", "ad-1", 3, {}, Value(), Value()));
    EXPECT_TRUE(server->incrementRunForecastingForAdSlotID("top", "ad-1", 3, {}, Value(), Value()));
    EXPECT_EQ(manager()->getForecastingEvent()->numberForKey("top").intValue(), 2);
}
