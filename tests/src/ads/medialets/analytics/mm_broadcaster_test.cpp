/*
 * Exercises MMBroadcaster end to end against a local tracking peer that records each upload as a
 * Value holding the method, path, multipart fields and decoded batch. The fixture writes the
 * peer's URL into the info plist and relaunches, so uploads go to the peer unless a test overrides
 * MMTrackingServerURL. Tests get events either by running the manager (start, advance the fake
 * clock, track) or by building them by hand. They script the peer's next reply, send through
 * send(), which pumps the run loop until the exchange ends, and then inspect the upload, the queue
 * left in the tracked event database, defaults and the log.
 */
#include "src/ads/medialets/analytics/mm_broadcaster.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/foundation/class_registry.h"
#include "platform/foundation/format.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/application.h"
#include "src/ads/medialets/analytics/medialets_ad_instructions.h"
#include "src/ads/medialets/analytics/medialets_tracked_event_database.h"
#include "tests/src/ads/medialets/analytics/medialets_test.h"
#include "tests/support/net/medialets_tracking_peer.h"
#include "tests/support/net/oversized_replies.h"

using platform::Value;

namespace {

// Collects field names in the order the peer recorded them, so tests check both which multipart
// fields are sent and their order; arrayIf is dereferenced unchecked, so the upload must carry a
// "fields" array.
std::vector<std::string> fieldNames(const Value& upload) {
    std::vector<std::string> names;
    for (const Value& pair : *upload["fields"].arrayIf()) names.push_back(pair[0].stringValue());
    return names;
}

// Returns the first matching field's value, or the marker "(absent)" so a missing field fails an
// equality check with a readable value.
std::string uploadField(const Value& upload, const std::string& name) {
    for (const Value& pair : *upload["fields"].arrayIf())
        if (pair[0].stringValue() == name) return pair[1].stringValue();
    return "(absent)";
}

// Keeps keys in upload order; a null or non-array value yields an empty list, which is how a run
// with no events compares equal to {}.
std::vector<std::string> keysOf(const Value& events) {
    std::vector<std::string> keys;
    if (const platform::Array* list = events.arrayIf())
        for (const Value& event : *list) keys.push_back(event["key"].stringValue());
    return keys;
}

// Registered under the ad cache class name so the broadcaster hands it a reply's adInstructions;
// it keeps only the last list it was given.
class RecordingAdInstructionsReceiver : public MedialetsAdInstructionsReceiver {
public:
    void updateAdInfo(const std::vector<std::string>& adInstructions) override { received = adInstructions; }
    std::vector<std::string> received;
};

}  // namespace

class MMBroadcasterTest : public MedialetsTest {
protected:
    // Fails fast with the peer's start error if it could not bind a port, then relaunches so the
    // manager and broadcaster are created after the plist names the peer.
    void SetUp() override {
        ASSERT_GT(peer.port(), 0) << peer.startError();
        Value info = platform::testing::TempHome::defaultInfo();
        info.set("MMTrackingServerURL", peer.url());
        home.writeInfoPlist(info);
        relaunch();
    }

    static std::shared_ptr<MMBroadcaster> broadcaster() { return MMBroadcaster::sharedInstance(); }

    // A failed database read becomes an empty list, so queue-size checks then fail instead of
    // crashing.
    static std::vector<MedialetsTrackedEvent> queued() {
        return manager()->trackedEventDB()->retrieveQueuedEvents().value_or(std::vector<MedialetsTrackedEvent>{});
    }

    // Sends and serves the loop until the reply has been handled or the upload failed.
    void send(const std::vector<MedialetsTrackedEvent>& events) {
        broadcaster()->sendEvents(events);
        platform::RunLoop::current().runUntil(
            [&] {
                // The three exits match the three ways an exchange ends here: the reply is handled
                // and the broadcaster is free again, a shutdown reply, or a failed connection that
                // leaves it unavailable; the 20 bounds the wait otherwise.
                return broadcaster()->available() || manager()->isShutdown() || log.contains("server connection failed!");
            },
            20);
    }

    // The events of a started run: its start and one tap.
    std::vector<MedialetsTrackedEvent> startWithATap() {
        start();
        // Five clock seconds separate the tap's timestamp from the start event's.
        clock.advance(5);
        manager()->trackEvent("tap");
        // Returns the database's copy rather than locally built events, so each carries the
        // eventID the database assigned; AValidReplyIsApplied relies on this holding exactly the
        // start and the tap.
        return queued();
    }

    std::string actionWithURL(const std::string& more = "") const {
        // The reply's broadcastURL is the peer itself, so applying it keeps later uploads pointed
        // at the peer; more is spliced in after it and must begin with a comma.
        return platform::format(R"({"broadcastURL": "%@"%@})", peer.url(), more);
    }

    testsupport::MedialetsTrackingPeer peer;
};

// ---- The upload

TEST_F(MMBroadcasterTest, AFirstRunEndsWithOneUploadOfItsOwnRun) {
    start();
    clock.advance(30);
    manager()->trackEvent("tap");
    platform::Application::sharedApplication()->terminate();  // the upload is synchronous

    // Because terminating uploads synchronously, the count is checked without pumping the loop.
    ASSERT_EQ(peer.uploadCount(), 1);
    Value upload = peer.waitForUpload(1);
    EXPECT_TRUE(upload["error"].isNull()) << upload["error"].stringValue();
    EXPECT_EQ(upload["method"].stringValue(), "POST");
    EXPECT_EQ(upload["path"].stringValue(), "/event");
    EXPECT_EQ(upload["contentType"].stringValue(), "multipart/form-data; boundary=0xKhTmLbOuNdArY");
    EXPECT_TRUE(upload["closed"].boolValue());
    EXPECT_EQ(fieldNames(upload), (std::vector<std::string>{"v", "b", "tok", "sys", "sysv", "dev", "model", "app",
                                                            "appv", "data"}));
    EXPECT_EQ(uploadField(upload, "v"), "2.3M");
    EXPECT_EQ(uploadField(upload, "b"), "2");
    EXPECT_EQ(uploadField(upload, "tok"), "B7E2A94C");
    EXPECT_EQ(uploadField(upload, "sys"), MedialetsAnalyticsManager::deviceSystemName());
    EXPECT_EQ(uploadField(upload, "sysv"), MedialetsAnalyticsManager::deviceSystemVersion());
    const std::string dev = uploadField(upload, "dev");
    // The device identifier must be 32 characters, and the next check allows only lowercase hex
    // digits.
    EXPECT_EQ(dev.size(), 32u);
    EXPECT_EQ(dev.find_first_not_of("0123456789abcdef"), std::string::npos) << dev;
    EXPECT_EQ(uploadField(upload, "model"), MedialetsAnalyticsManager::deviceModel());
    EXPECT_EQ(uploadField(upload, "app"), "app-1");
    EXPECT_EQ(uploadField(upload, "appv"), "1.0");
    EXPECT_EQ(upload["dataForm"].stringValue(), "base64");

    const Value& batch = upload["batch"];
    EXPECT_EQ(batch["rev"].stringValue(), MedialetsAnalyticsManager::deviceHardware());
    EXPECT_FALSE(batch["locTrOn"].boolValue());
    ASSERT_EQ(batch["runs"].arrayIf()->size(), 1u);
    const Value& run = batch["runs"][0];
    EXPECT_EQ(run["id"].stringValue(), platform::format("%u", manager()->runID()));
    EXPECT_FALSE(run["abEnd"].boolValue());
    EXPECT_TRUE(run["first"].boolValue());
    EXPECT_EQ(run["appVersion"].stringValue(), "1.0");
    // 30 is the clock advance between start and termination.
    EXPECT_EQ(run["dur"].intValue(), 30);
    std::vector<std::string> keys = keysOf(run["events"]);
    // The run start event is left out of the uploaded events, while the tap and the termination
    // notification appear once each.
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "MMRunStartEvent"), 0);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "tap"), 1);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), platform::kApplicationWillTerminateNotification), 1);
    // "You're good" confirms nothing.
    relaunch();
    start();
    EXPECT_EQ(queued().size(), keys.size() + 2);  // the last run's start too, and this run's start
}

TEST_F(MMBroadcasterTest, RunsAreFormedFromTheQueue) {
    // One queued event: its run ID, type, recorded run duration and offset in seconds from the
    // fake clock's current time.
    struct Event {
        std::uint32_t run;
        const char* type;
        std::uint64_t runDuration;
        double at;
    };
    // One expected run: the id as uploaded, the event keys in order, dur or nullopt when the
    // upload leaves it null, and abEnd.
    struct Run {
        const char* id;
        std::vector<std::string> keys;
        std::optional<int> dur;
        bool abEnd;
    };
    struct Case {
        const char* name;
        std::vector<Event> events;
        std::vector<Run> runs;
    };
    const char* launch = platform::kApplicationDidFinishLaunchingNotification;
    const char* terminate = platform::kApplicationWillTerminateNotification;
    // First case traced: a and b share run 100 and c switches to 200, so run 100 closes with keys
    // a, b, dur 5 from b's runDuration and abEnd true, and run 200 holds only c with a null dur.
    // In the second, the termination at 2 closes the first run normally (abEnd false, dur 2 - 0 =
    // 2); the launch at 4 closes b's run abnormally with null dur; the last run has the launch and
    // c, 6 - 4 = 2 seconds apart.
    const Case cases[] = {
        {"a change of run ID closes a run",
         {{100, "a", 0, 0}, {100, "b", 5, 5}, {200, "c", 0, 10}},
         {{"100", {"a", "b"}, 5, true}, {"200", {"c"}, std::nullopt, true}}},
        {"run ID 0 is split at launch and termination events",
         {{0, launch, 0, 0}, {0, "a", 0, 1}, {0, terminate, 0, 2}, {0, "b", 0, 3}, {0, launch, 0, 4}, {0, "c", 0, 6}},
         {{"0", {launch, "a", terminate}, 2, false}, {"0", {"b"}, std::nullopt, true}, {"0", {launch, "c"}, 2, true}}},
        {"the duration is the last event's", {{300, "a", 0, 0}, {300, "b", 42, 5}}, {{"300", {"a", "b"}, 42, true}}},
        {"else the time between the first and last", {{300, "a", 0, 0}, {300, "b", 0, 100}},
         {{"300", {"a", "b"}, 100, true}}},
        {"only the run start", {{300, "MMRunStartEvent", 0, 0}}, {{"300", {}, std::nullopt, true}}},
    };
    // The peer counts uploads across cases, so the index passed to waitForUpload rises with each
    // case.
    int uploads = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<MedialetsTrackedEvent> events;
        for (const Event& e : c.events) {
            MedialetsTrackedEvent event;
            event.runID = e.run;
            event.eventType = e.type;
            event.runDuration = e.runDuration;
            // Offsets from the fake clock make the derived durations exact: events 0 and 100
            // seconds apart give dur 100.
            event.timestamp = platform::Date{clock.now() + e.at};
            event.connStatus = "WiFiConnected";
            events.push_back(std::move(event));
        }
        send(events);
        Value upload = peer.waitForUpload(++uploads);
        ASSERT_TRUE(upload["error"].isNull()) << upload["error"].stringValue();
        const platform::Array& runs = *upload["batch"]["runs"].arrayIf();
        ASSERT_EQ(runs.size(), c.runs.size());
        for (std::size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i]["id"].stringValue(), c.runs[i].id);
            EXPECT_EQ(keysOf(runs[i]["events"]), c.runs[i].keys);
            // A run with no events must send null events, not an empty array.
            EXPECT_EQ(runs[i]["events"].isNull(), c.runs[i].keys.empty());
            if (c.runs[i].dur)
                EXPECT_EQ(runs[i]["dur"].intValue(), *c.runs[i].dur);
            else
                EXPECT_TRUE(runs[i]["dur"].isNull());
            EXPECT_EQ(runs[i]["abEnd"].boolValue(), c.runs[i].abEnd);
        }
    }
}

TEST_F(MMBroadcasterTest, AdEventsTravelApartWithTheirVisits) {
    auto events = startWithATap();
    // The ad event copies the tap's run fields so it lands in the same run, then becomes an ad
    // view with a slot and two breadcrumbs.
    MedialetsTrackedEvent ad = events.back();
    ad.eventType = "MMAdViewed";
    ad.adID = "ad-7";
    ad.stringValues = Value::dictionary({{"MMAdSlot", "top"}});
    ad.breadcrumbs = Value::array({Value::dictionary({{"URL", "http://a.test/"}, {"Timestamp", 10.0}}),
                                   Value::dictionary({{"URL", "MMEmbeddedBrowserClosed"}, {"Timestamp", 25.0}})});
    events.push_back(ad);
    send(events);
    Value upload = peer.waitForUpload(1);
    const Value& run = upload["batch"]["runs"][0];
    // The ad view is kept out of the plain events list and travels in adEvents instead.
    EXPECT_EQ(keysOf(run["events"]), std::vector<std::string>{"tap"});
    ASSERT_EQ(run["adEvents"].arrayIf()->size(), 1u);
    const Value& adEvent = run["adEvents"][0];
    EXPECT_EQ(adEvent["adID"].stringValue(), "ad-7");
    EXPECT_EQ(adEvent["adSlotName"].stringValue(), "top");
    EXPECT_EQ(adEvent["visitedAdEventLinks"][0]["url"].stringValue(), "http://a.test/");
    // The first breadcrumb's duration is the gap to the next one: 25.0 - 10.0 = 15.0; only the web
    // address shows up as a visited link.
    EXPECT_EQ(adEvent["breadcrumbs"][0]["duration"].doubleValue(), 15.0);
}

// ---- Forms

TEST_F(MMBroadcasterTest, TheRawFormCarriesTheBytesWithTheirOldEnding) {
    // The "v2z" type selects the raw form: version suffix Z, data sent as octet-stream bytes, and
    // the trailer checked below.
    defaults()->setObjectForKey("v2z", "MMBroadcastType");
    send(startWithATap());
    Value upload = peer.waitForUpload(1);
    EXPECT_TRUE(upload["error"].isNull()) << upload["error"].stringValue();
    EXPECT_EQ(uploadField(upload, "v"), "2.3Z");
    EXPECT_EQ(upload["dataForm"].stringValue(), "raw");
    EXPECT_EQ(upload["dataContentType"].stringValue(), "application/octet-stream");
    // The trailer must match these bytes exactly, so any change to the closing line endings,
    // boundary or dashes fails here.
    EXPECT_EQ(upload["trailer"], Value(platform::dataFromString("\r\n----0xKhTmLbOuNdArY\r\n--")));
    EXPECT_TRUE(upload["closed"].boolValue());
    EXPECT_EQ(keysOf(upload["batch"]["runs"][0]["events"]), std::vector<std::string>{"tap"});
}

TEST_F(MMBroadcasterTest, BroadcastDebuggingMarksTheVersion) {
    // With this debug level only the version suffix changes, to D.
    defaults()->setObjectForKey("R4ZV8QWN", "MMBroadcastDebugLevel");
    send(startWithATap());
    EXPECT_EQ(uploadField(peer.waitForUpload(1), "v"), "2.3D");
}

TEST_F(MMBroadcasterTest, AnyOtherTypeSendsTheFirstVersionsForm) {
    struct Case {
        const char* type;
        const char* keyName;
    };
    int uploads = 0;
    // Both "v1" and "v0" fall to the first version's form; they differ only in the key name
    // written inside eventsData.
    for (const Case& c : {Case{"v1", "eventKey = tap;"}, Case{"v0", "key = tap;"}}) {
        SCOPED_TRACE(c.type);
        defaults()->setObjectForKey(c.type, "MMBroadcastType");
        // Each case relaunches after setting the type and builds its events in the new launch.
        relaunch();
        auto events = startWithATap();
        // Clearing the log after start leaves only this send's lines for the token checks.
        log.clear();
        send(events);
        Value upload = peer.waitForUpload(++uploads);
        EXPECT_TRUE(upload["error"].isNull()) << upload["error"].stringValue();
        EXPECT_EQ(fieldNames(upload),
                  (std::vector<std::string>{"vers", "clientToken", "appID", "appVersion", "deviceID", "deviceModel",
                                            "deviceSystemName", "deviceSystemVersion", "runCount", "eventsData"}));
        EXPECT_EQ(uploadField(upload, "vers"), "1.0");
        EXPECT_EQ(uploadField(upload, "clientToken"), "B7E2A94C");
        EXPECT_EQ(uploadField(upload, "deviceID"), MedialetsAnalyticsManager::deviceID());
        // runCount follows the case order, "1" then "2", matching the upload index.
        EXPECT_EQ(uploadField(upload, "runCount"), platform::format("%d", uploads));
        EXPECT_NE(uploadField(upload, "eventsData").find(c.keyName), std::string::npos) << uploadField(upload, "eventsData");
        // This form carries no batch the peer decodes.
        EXPECT_TRUE(upload["batch"].isNull());
        // The logged body leaves the client token out.
        EXPECT_TRUE(log.contains("tracking server post: "));
        EXPECT_FALSE(log.contains("B7E2A94C"));
    }
}

// ---- Replies

TEST_F(MMBroadcasterTest, AValidReplyIsApplied) {
    auto receiver = std::make_shared<RecordingAdInstructionsReceiver>();
    // The factory returns the one recorder, so the test can read what it received; it is
    // unregistered right after the send so later tests do not get it.
    platform::ClassRegistry::registerClass<MedialetsAdInstructionsReceiver>(kMedialetsAdCacheClassName,
                                                                    [receiver] { return receiver; });
    auto events = startWithATap();
    ASSERT_EQ(events.size(), 2u);
    // The tap's database ID is the one confirmation expected to delete a row, leaving only the run
    // start queued.
    const std::string tapID = std::to_string(events[1].eventID);
    // Only unsigned decimal identifiers reach the queue.
    ASSERT_TRUE(peer.replyWithAction(actionWithURL(platform::format(
        R"(, "receivedEvents": ["%@", "0 OR 1=1", "-1", ""], "minBroadcastInterval": 600, "clientToken": "T2",)"
        R"( "appTok": "A1", "devTok": "D1", "debugMessage": "hello", "userMessage": "9.9",)"
        R"( "userMessageURL": "http://127.0.0.1:9/update", "adInstructions": ["{adID = 4;}"])",
        tapID))));
    send(events);
    platform::ClassRegistry::unregisterClass(kMedialetsAdCacheClassName);

    EXPECT_TRUE(broadcaster()->available());
    auto left = queued();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].eventType, std::string("MMRunStartEvent"));
    // 600 comes from the reply's minBroadcastInterval.
    EXPECT_EQ(manager()->broadcastInterval(), 600);
    EXPECT_EQ(defaults()->stringForKey("MMTrackingServerURL"), peer.url());
    EXPECT_EQ(MMBroadcaster::broadcastClientToken(), "T2");
    EXPECT_EQ(manager()->appToken(), std::string("A1"));
    EXPECT_EQ(manager()->deviceToken(), std::string("D1"));
    EXPECT_EQ(defaults()->stringForKey("MMVersionMsg"), std::string("9.9"));
    EXPECT_EQ(defaults()->stringForKey("MMVersionMsgURL"), std::string("http://127.0.0.1:9/update"));
    // No clock time passes during the send, so the last broadcast date equals the fake clock's
    // current time.
    EXPECT_EQ(manager()->lastBroadcastDate(), platform::Date{clock.now()});
    EXPECT_EQ(receiver->received, std::vector<std::string>{"{adID = 4;}"});
    EXPECT_TRUE(log.contains("tracking server response: hello"));
    EXPECT_TRUE(log.contains("latest version available: 9.9"));
    EXPECT_TRUE(log.contains("successfully sent events to server"));

    // The next upload carries what the server issued; confirmed rows go at the next open.
    relaunch();
    send(startWithATap());
    Value upload = peer.waitForUpload(2);
    EXPECT_EQ(uploadField(upload, "tok"), "T2");
    EXPECT_EQ(uploadField(upload, "appTok"), "A1");
    EXPECT_EQ(uploadField(upload, "devTok"), "D1");
    // Two runs: the earlier launch, whose start stayed queued, and this one.
    EXPECT_EQ(upload["batch"]["runs"].arrayIf()->size(), 2u);
}

TEST_F(MMBroadcasterTest, AReplyAddressIsKeptOnlyWhenItIsAWebAddress) {
    auto events = startWithATap();
    struct Case {
        const char* address;
        bool kept;
    };
    // Only the https address with a host is kept; ftp, a bare word and an http address with an
    // empty host are all dropped.
    for (const Case& c : {Case{"https://tracking.test/event", true}, Case{"ftp://tracking.test/event", false},
                          Case{"nowhere", false}, Case{"http:///event", false}}) {
        SCOPED_TRACE(c.address);
        // Removing the setting first makes a rejected address read back as nullopt instead of the
        // previous case's value.
        defaults()->removeObjectForKey("MMTrackingServerURL");
        ASSERT_TRUE(peer.replyWithAction(platform::format(R"({"broadcastURL": "%@"})", c.address)));
        send(events);
        EXPECT_TRUE(broadcaster()->available());
        EXPECT_EQ(defaults()->stringForKey("MMTrackingServerURL"),
                  c.kept ? std::optional<std::string>(c.address) : std::nullopt);
    }
}

TEST_F(MMBroadcasterTest, RepliesThatApplyNothing) {
    struct Case {
        const char* name;
        // script prepares the peer's next reply and reports whether the peer accepted it; line is
        // the log text expected, or nullptr when none is checked.
        std::function<bool(testsupport::MedialetsTrackingPeer&)> script;
        const char* line;
    };
    const std::string url = peer.url();
    const Case cases[] = {
        {"you're good", [](auto& p) { return p.replyWithText("You're good"); }, nullptr},
        {"an HTML page", [](auto& p) { return p.replyWithText("<html>down</html>"); },
         "received an unexpected HTML response from the tracking server: <html>down</html>"},
        {"confirmations without an address", [](auto& p) { return p.replyWithAction(R"({"shutdown": false})", true); },
         "did not receive an ECActionResponse object from the server"},
        {"an empty address", [](auto& p) { return p.replyWithAction(R"({"broadcastURL": ""})", true); },
         "did not receive an ECActionResponse object from the server"},
        {"a truncated reply",
         [url](auto& p) {
             // The case name marks this reply as truncated; its interval of 900 must not reach the
             // manager.
             return p.replyWithAction(platform::format(R"({"broadcastURL": "%@", "minBroadcastInterval": 900})", url),
                                      true, 30);
         },
         "did not receive an ECActionResponse object from the server"},
        {"garbage", [](auto& p) { return p.replyWithHex("ffee0102030405"); },
         "did not receive an ECActionResponse object from the server"},
        {"a huge declared length", [](auto& p) { return p.replyWithHex("0b00047fffffff"); },
         "did not receive an ECActionResponse object from the server"},
        {"a server error", [](auto& p) { return p.replyWithText("Internal Server Error", 500); },
         "did not receive an ECActionResponse object from the server"},
    };
    // Every case resends the same events, which works because each case must leave the queue as it
    // was.
    auto events = startWithATap();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.script(peer));
        log.clear();
        send(events);
        EXPECT_TRUE(broadcaster()->available());
        if (c.line) {
            EXPECT_TRUE(log.contains(c.line));
        }
        // Every case must leave the queue, the last broadcast date, the default 3600 interval and
        // the shutdown flag untouched.
        EXPECT_EQ(queued().size(), events.size());
        EXPECT_FALSE(manager()->lastBroadcastDate().has_value());
        EXPECT_EQ(manager()->broadcastInterval(), 3600);
        EXPECT_FALSE(manager()->isShutdown());
    }
}

TEST_F(MMBroadcasterTest, AShutDownReplyEndsUploadsForTheRun) {
    auto events = startWithATap();
    // Although the reply carries an interval of 900, the checks below expect 3600 and a full
    // queue, so a shutdown reply applies none of its other fields.
    ASSERT_TRUE(peer.replyWithAction(actionWithURL(R"(, "shutdown": true, "minBroadcastInterval": 900)"), true));
    send(events);
    EXPECT_TRUE(manager()->isShutdown());
    EXPECT_FALSE(broadcaster()->available());
    EXPECT_EQ(queued().size(), events.size());
    EXPECT_EQ(manager()->broadcastInterval(), 3600);
    EXPECT_FALSE(manager()->lastBroadcastDate().has_value());
    // This send bypasses send(), whose wait would end at once on isShutdown; after pumping the
    // loop 0.05, the peer still counts one upload.
    broadcaster()->sendEvents(events);
    platform::RunLoop::current().runUntil([] { return false; }, 0.05);
    EXPECT_EQ(peer.uploadCount(), 1);
}

TEST_F(MMBroadcasterTest, AFailedConnectionKeepsTheEventsAndEndsUploadsForTheRun) {
    struct Case {
        const char* name;
        bool refused;
    };
    for (const Case& c : {Case{"the server closes the connection", false}, Case{"the connection is refused", true}}) {
        SCOPED_TRACE(c.name);
        relaunch();
        if (c.refused) {
            // Port 1 on loopback is expected to refuse the connection.
            defaults()->setObjectForKey("http://127.0.0.1:1/event", "MMTrackingServerURL");
        } else {
            ASSERT_TRUE(peer.replyByClosing());
        }
        auto events = startWithATap();
        log.clear();
        send(events);
        EXPECT_TRUE(log.contains("server connection failed! Error - "));
        // Unlike a handled reply, a failure leaves the broadcaster unavailable, which is why each
        // case begins with relaunch.
        EXPECT_FALSE(broadcaster()->available());
        EXPECT_EQ(queued().size(), events.size());
        defaults()->removeObjectForKey("MMTrackingServerURL");
    }
}

TEST_F(MMBroadcasterTest, AReplyPastTheDownloadLimitFailsUnreadAndKeepsTheEvents) {
    testsupport::LoopbackHTTPServer trackingServer;
    trackingServer.route("/endless", endlessReply().response);
    trackingServer.route("/announced", announcedReply().response);
    // Each oversized reply is tried through both the synchronous and the asynchronous path.
    for (bool synchronously : {false, true}) {
        for (const char* path : {"/endless", "/announced"}) {
            SCOPED_TRACE(platform::format("%@ %@", synchronously ? "synchronous" : "asynchronous", path));
            relaunch();
            defaults()->setObjectForKey(trackingServer.url(path), "MMTrackingServerURL");
            auto events = startWithATap();
            log.clear();
            // The endless reply never ends: only a stop at the limit gets past these calls.
            if (synchronously)
                broadcaster()->sendEventsSynchronously(events);
            else
                send(events);
            EXPECT_TRUE(log.contains("The network connection was lost."));
            // receivedData may not exceed kDownloadLimitBytes, showing reading stopped at the
            // limit.
            EXPECT_LE(broadcaster()->receivedData().size(), platform::kDownloadLimitBytes);
            EXPECT_EQ(queued().size(), events.size());
            // Stalled responses are released before the next case.
            trackingServer.releaseStalls();
            defaults()->removeObjectForKey("MMTrackingServerURL");
        }
    }
}

// ---- When uploads happen

TEST_F(MMBroadcasterTest, NothingIsSentTwentyMinutesAfterAnUpload) {
    start();
    platform::Application::sharedApplication()->terminate();
    ASSERT_EQ(peer.uploadCount(), 1);
    clock.advance(60);
    relaunch();
    // With the last broadcast twenty minutes back and queued events only a minute old, this run's
    // termination uploads nothing; the log shows the check against 3600 seconds of queued event
    // age.
    defaults()->setObjectForKey(platform::Date{clock.now() - 20 * 60}, "MMLastBroadcastDate");
    start();
    clock.advance(60);
    platform::Application::sharedApplication()->terminate();
    EXPECT_TRUE(log.contains("max queued event age < 3600.00 seconds"));
    EXPECT_EQ(peer.uploadCount(), 1);
}

TEST_F(MMBroadcasterTest, WithTheDebugValueAThirtyMinuteOldUploadDoesNotHoldOneBack) {
    start();
    const std::string firstRun = platform::format("%u", manager()->runID());
    platform::Application::sharedApplication()->terminate();
    ASSERT_EQ(peer.uploadCount(), 1);
    clock.advance(60);
    relaunch();
    // Thirty minutes back and with the debug level set, an upload is expected at the first check,
    // ten seconds after start, led by the earlier run.
    defaults()->setObjectForKey(platform::Date{clock.now() - 30 * 60}, "MMLastBroadcastDate");
    defaults()->setObjectForKey("R4ZV8QWN", "MMBroadcastDebugLevel");
    start();
    clock.advance(10);  // the first check
    Value upload = peer.waitForUpload(2);
    ASSERT_FALSE(upload.isNull());
    EXPECT_EQ(upload["batch"]["runs"][0]["id"].stringValue(), firstRun);
    // Waits for the reply to be handled so the exchange does not outlive the test.
    EXPECT_TRUE(platform::RunLoop::current().runUntil([] { return broadcaster()->available(); }, 20));
}

TEST_F(MMBroadcasterTest, ASendWhileOneIsInFlightSendsNothing) {
    auto events = startWithATap();
    log.clear();
    broadcaster()->sendEvents(events);
    // The first send is still waiting for its reply, so the broadcaster is busy.
    EXPECT_FALSE(broadcaster()->available());
    send(events);  // returns at once, then waits for the first reply
    EXPECT_TRUE(broadcaster()->available());
    EXPECT_EQ(peer.uploadCount(), 1);
    // A single contact line shows the second send returned without posting, and the queue keeps
    // every event.
    EXPECT_EQ(linesContaining("contacting tracking server at: "), 1u);
    EXPECT_EQ(queued().size(), events.size());
}
