/*
 * Tests the event objects the tracker builds and the records it queues for upload. An event object
 * collects strings, numbers, timers and a pausable view-duration stopwatch; the manager's
 * trackEvent turns it, a plain name or a counted dictionary into a tracked event in the database
 * queue, read back here through retrieveQueuedEvents. Other tests cover events held until a
 * location fix, how an ad impression is mapped and dated, event identifiers, connection-status
 * codes, the visit and breadcrumb tables, the two dictionary layouts and the clamping of 16-bit
 * fields.
 */
#include "src/ads/medialets/analytics/medialets_event.h"

#include <gtest/gtest.h>

#include "platform/ui/application.h"
#include "src/ads/medialets/analytics/medialets_iso8601.h"
#include "src/ads/medialets/analytics/medialets_run_state.h"
#include "src/ads/medialets/analytics/medialets_tracked_event.h"
#include "src/ads/medialets/analytics/medialets_tracked_event_database.h"
#include "tests/src/ads/medialets/analytics/medialets_test.h"

using platform::Value;

class MedialetsEventTest : public MedialetsTest {
protected:
    // Reads the queue back from the database; a failed read fails the test and yields an empty
    // list.
    static std::vector<MedialetsTrackedEvent> queued() {
        auto events = manager()->trackedEventDB()->retrieveQueuedEvents();
        EXPECT_TRUE(events.has_value());
        return events.value_or(std::vector<MedialetsTrackedEvent>{});
    }
    static std::vector<std::string> queuedTypes() {
        std::vector<std::string> types;
        // An event with no type shows as "(null)".
        for (const auto& e : queued()) types.push_back(e.eventType.value_or("(null)"));
        return types;
    }
};

TEST_F(MedialetsEventTest, ValuesTimersAndTheViewStopwatch) {
    MedialetsEvent event("MMAdViewed");
    event.setStringForKey("ad-1", MMAdIDKey);
    event.setNumberForKey(3, "clicks");
    // Incrementing adds one to an existing number (3 to 4); a missing key starts from 0, so taps
    // becomes 1.
    event.incrementNumberForKey("clicks");
    event.incrementNumberForKey("taps");
    EXPECT_EQ(event.numberForKey("clicks").intValue(), 4);
    EXPECT_EQ(event.numberForKey("taps").intValue(), 1);

    // Ending a timer that was never started records no duration.
    event.endTimerForKey("never started");
    EXPECT_TRUE(event.durationForKey("never started").isNull());
    event.startTimerForKey("video");
    clock.advance(2.5);
    event.endTimerForKey("video");
    EXPECT_DOUBLE_EQ(event.durationForKey("video").doubleValue(), 2.5);

    // The stopwatch sums running spans only: 3 s plus 1 s before the first stop, then 2 s after
    // the pause, 6 s in all; the paused ten seconds and the repeated start and stop add nothing.
    event.startRecordingViewDuration();
    clock.advance(3);
    event.startRecordingViewDuration();  // already running: keeps its start
    clock.advance(1);
    event.stopRecordingViewDuration();
    clock.advance(10);  // paused
    event.startRecordingViewDuration();
    clock.advance(2);
    event.stopRecordingViewDuration();
    event.stopRecordingViewDuration();
    EXPECT_DOUBLE_EQ(event.durationForKey(MMAdViewDurationKey).doubleValue(), 6.0);
    EXPECT_TRUE(log.contains("started/resumed tracking ad view duration for ad-1"));
    EXPECT_TRUE(log.contains("paused tracking ad view duration for ad-1 (+4.0 seconds)"));
}

TEST_F(MedialetsEventTest, DictionariesGiveOnlyValuesOfTheirKind) {
    MedialetsEvent event("e");
    Value mixed = Value::dictionary({{"n", 5}, {"s", "text"}, {"d", Value::dictionary()}});
    // Each adder keeps only values of its own kind and logs each key it skips, nested dictionaries
    // included.
    event.addNumbersFromDictionary(mixed);
    event.addStringsFromDictionary(mixed);
    EXPECT_EQ(event.numbers().size(), 1u);
    EXPECT_EQ(event.strings().size(), 1u);
    EXPECT_EQ(event.stringForKey("s"), "text");
    EXPECT_TRUE(log.contains("skipping object in dictionary that is not an NSNumber: s"));
    EXPECT_TRUE(log.contains("skipping object in dictionary that is not an NSNumber: d"));
    EXPECT_TRUE(log.contains("skipping object in dictionary that is not an NSString: n"));

    // An empty URL leaves no breadcrumb; the other is stamped in seconds since the reference date.
    event.trackURLEvent("");
    event.trackURLEvent("http://a.test/");
    ASSERT_EQ(event.breadcrumbs().size(), 1u);
    EXPECT_DOUBLE_EQ(event.breadcrumbs()[0].timestamp, clock.now() - platform::Date::kReferenceDateOffset);
}

TEST_F(MedialetsEventTest, WhatIsTrackedAndWhatIsDropped) {
    // Before start-up the event is dropped with an error line.
    manager()->trackEvent("before start-up");
    EXPECT_TRUE(log.contains("Error: trackEvent called with tracking off. Event discarded."));
    start();
    // A number is not an accepted event object and is logged by its type.
    manager()->trackEvent(Value(42));
    EXPECT_TRUE(log.contains("an unexpected event object type was passed to -trackEvent: NSNumber"));
    manager()->trackEvent(Value("by value"));
    // A counted event whose string and number values are kept by kind; the array value is skipped.
    manager()->trackEventWithUserCountUserDurationUserDict(
        "counted", 3, 40, Value::dictionary({{"name", "x"}, {"n", 2}, {"bad", Value::array()}}));
    EXPECT_TRUE(log.contains("skipping object in dictionary that is not an NSString or an NSNumber: bad"));
    // start() queues the run start event ahead of the application's own events.
    EXPECT_EQ(queuedTypes(), (std::vector<std::string>{"MMRunStartEvent", "by value", "counted"}));
    auto counted = queued().back();
    EXPECT_EQ(counted.userCount, 3);
    EXPECT_EQ(counted.userDuration, 40u);
    EXPECT_EQ(counted.stringValues["name"].stringValue(), "x");
    EXPECT_EQ(counted.numericValues["n"].stringValue(), "2");  // values read back as strings
    EXPECT_EQ(counted.runNumber, 1);

    // After shutting down, trackEvent drops events silently: nothing is queued and nothing is
    // logged.
    manager()->setShutdown(true);
    log.clear();
    manager()->trackEvent("after shut-down");
    EXPECT_EQ(queuedTypes().size(), 3u);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(MedialetsEventTest, ApplicationNotificationsAreTracked) {
    start();
    // Termination queues the notification itself, then a session inventory event, and logs the
    // session's impressions.
    platform::Application::sharedApplication()->terminate();
    auto types = queuedTypes();
    EXPECT_EQ(types, (std::vector<std::string>{"MMRunStartEvent", "UIApplicationWillTerminateNotification",
                                               "MMInventoryTrackingForSession"}));
    EXPECT_TRUE(log.contains("Session Impressions =="));
}

TEST_F(MedialetsEventTest, EventsWaitForALocationUntilTermination) {
    platform::LocationManager::setLocationServicesEnabled(true);
    manager()->initializeWithAppIDAppVersionLocationManagerLocationTracking("app-1", "1.0", nullptr, true);
    // With location tracking on and no fix yet, events wait in the run state instead of the queue,
    // the run start among them.
    manager()->trackEvent("no fix yet");
    EXPECT_TRUE(queuedTypes().empty());
    EXPECT_EQ(MedialetsRunState::current()->eventsPendingLocation.size(), 2u);  // with the run start
    platform::LocationManager::injectLocation(platform::Location(40.5, -74.25));
    // Once a fix exists, new events go straight to the queue.
    manager()->trackEvent("with the fix");
    EXPECT_EQ(queuedTypes(), std::vector<std::string>{"with the fix"});
    // Termination flushes the waiting events after the termination events, each given the fix, so
    // every queued event carries its latitude.
    platform::Application::sharedApplication()->terminate();
    auto types = queuedTypes();
    EXPECT_EQ(types, (std::vector<std::string>{"with the fix", "UIApplicationWillTerminateNotification",
                                               "MMInventoryTrackingForSession", "MMRunStartEvent", "no fix yet"}));
    for (const auto& event : queued()) EXPECT_EQ(event.location->coordinate().latitude, 40.5);
    EXPECT_TRUE(MedialetsRunState::current()->eventsPendingLocation.empty());
}

TEST_F(MedialetsEventTest, AnImpressionIsMappedAndDatedAtItsStart) {
    start();
    // A viewed-ad event with its ad fields, a start time 30 s ago and a 29.7 s view.
    auto viewed = std::make_shared<MedialetsEvent>(MMAdViewedKey);
    viewed->setStringForKey("ad-7", MMAdIDKey);
    viewed->setStringForKey("slot-a", MMAdSlotKey);
    viewed->setStringForKey("3", MMAdVersionKey);
    viewed->setStringForKey("parent-1", MMAdParentAdID);
    viewed->setStringForKey("clone-of", MMAdCloneAdIDKey);
    viewed->setNumberForKey(2, MMAdExitKey);
    viewed->setNumberForKey(clock.now() - platform::Date::kReferenceDateOffset - 30, MMAdStartTimeKey);
    viewed->setDurationForKey(29.7, MMAdViewDurationKey);
    manager()->trackEvent(viewed);
    auto undated = std::make_shared<MedialetsEvent>(MMAdViewedKey);
    manager()->trackEvent(undated);

    auto events = queued();
    ASSERT_EQ(events.size(), 3u);
    // Index 1 is the dated impression, right after the run start event.
    const MedialetsTrackedEvent& e = events[1];
    EXPECT_EQ(e.adID, "ad-7");
    EXPECT_EQ(e.adExit, 2);
    // The duration is kept in whole seconds: 29.7 becomes 29.
    EXPECT_EQ(e.userDuration, 29u);
    // The timestamp is the ad's start time, now minus 30, not the time it was tracked.
    EXPECT_DOUBLE_EQ(e.timestamp->seconds, clock.now() - 30);
    EXPECT_EQ(e.adParentAdID, "parent-1");
    // Giving a clone ID sets adIsAClone; the child ID stays unset.
    EXPECT_EQ(e.adChildAdID, std::nullopt);
    EXPECT_TRUE(e.adIsAClone);
    EXPECT_TRUE(e.isAdEvent());
    EXPECT_EQ(events[2].timestamp, platform::Date::fromReferenceInterval(0));  // 2001-01-01
    // The impression with no ad fields is not an ad event.
    EXPECT_FALSE(events[2].isAdEvent());
    // Each active impression is listed as "slot Ad:id", with "(null)" for a missing field.
    EXPECT_EQ(MedialetsRunState::current()->activeImpressions, (std::vector<std::string>{"slot-a Ad:ad-7", "(null) Ad:(null)"}));
}

TEST_F(MedialetsEventTest, IdentifiersRiseWithinASecond) {
    auto first = MedialetsTrackedEvent::nextEventID();
    auto second = MedialetsTrackedEvent::nextEventID();
    // Within a second, identifiers rise by one; ten seconds later the next one is first + 10, not
    // first + 2, so they follow the clock's seconds.
    EXPECT_EQ(second, first + 1);
    clock.advance(10);
    EXPECT_EQ(MedialetsTrackedEvent::nextEventID(), first + 10);
}

TEST_F(MedialetsEventTest, ConnectionStatusOnTheWire) {
    MedialetsTrackedEvent e;
    for (auto [text, code] : std::vector<std::pair<std::optional<std::string>, int>>{
             {"NotConnected", 0}, {"CDNConnected", 2}, {"WiFiConnected", 3}, {"Offline", 1}, {std::nullopt, 1}}) {
        e.connStatus = text;
        EXPECT_EQ(e.connStatusEnum(), code) << text.value_or("(none)");
    }
}

TEST_F(MedialetsEventTest, VisitsAndBreadcrumbs) {
    // A breadcrumb: a URL and a timestamp in seconds since the reference date.
    auto crumb = [](const char* url, double at) { return Value::dictionary({{"URL", url}, {"Timestamp", at}}); };
    std::vector<medialets::MMAdEventURL> visits;
    std::vector<medialets::MMAdEventBreadcrumb> views;
    MedialetsTrackedEvent::getVisitCountsAndBreadcrumbsFromArray(
        &visits, &views,
        Value::array({crumb("A", 10), crumb("B", 20), crumb("A", 35), crumb(MMEmbeddedBrowserClosedKey, 50)}));
    // Visits count distinct URLs in first-seen order, with IDs from 1; the closed-browser crumb
    // only ends the last view and is never a visit.
    ASSERT_EQ(visits.size(), 2u);
    EXPECT_EQ(visits[0].url, "A");
    EXPECT_EQ(visits[0].id, 1);
    EXPECT_EQ(visits[0].visitCount, 2);
    EXPECT_EQ(visits[1].url, "B");
    EXPECT_EQ(visits[1].id, 2);
    EXPECT_EQ(visits[1].visitCount, 1);
    ASSERT_EQ(views.size(), 3u);
    // Views are listed newest first and each lasts until the next crumb: A at 35 s for 15 s, B at
    // 20 s for 15 s, A at 10 s for 10 s.
    EXPECT_EQ((std::vector<int>{views[0].urlID, views[1].urlID, views[2].urlID}), (std::vector<int>{1, 2, 1}));
    EXPECT_EQ((std::vector<double>{views[0].duration, views[1].duration, views[2].duration}),
              (std::vector<double>{15, 15, 10}));
    // viewStart is the ISO 8601 form of the crumb's timestamp.
    EXPECT_EQ(views[2].viewStart, "2001-01-01T00:00:10+0000");

    // The outputs are replaced, not appended to; with no closing crumb, the newest view gets no
    // end.
    MedialetsTrackedEvent::getVisitCountsAndBreadcrumbsFromArray(&visits, &views,
                                                                 Value::array({crumb("A", 1), crumb("B", 2), crumb("A", 4)}));
    ASSERT_EQ(views.size(), 3u);
    EXPECT_EQ(views[0].duration, 0);  // the newest
    EXPECT_EQ(visits.size(), 2u);
    // An empty array empties both outputs.
    MedialetsTrackedEvent::getVisitCountsAndBreadcrumbsFromArray(&visits, &views, Value::array());
    EXPECT_TRUE(visits.empty() && views.empty());
}

TEST_F(MedialetsEventTest, VersionOneDictionaries) {
    MedialetsTrackedEvent e;
    e.dbID = 12;
    e.eventType = "tap";
    e.timestamp = platform::Date{1767225600.75};
    e.connStatus = "(null)";
    e.adID = "ad-1";
    e.runID = 7;
    e.runDuration = 30;
    e.runNumber = 4;
    e.location = platform::Location(40.5, -74.25);
    e.userCount = 2;
    e.appVersion = "1.0";
    e.systemVersion = "3.1.3";
    // The default layout uses short keys, the time in whole seconds, floats for the coordinates
    // with altitude 0, and maps the text "(null)" to NotConnected.
    Value shortForm = e.dictionaryRepresentation();
    EXPECT_EQ(shortForm.description(), Value::dictionary({{"eventID", 12},
                                                          {"key", "tap"},
                                                          {"time", 1767225600},
                                                          {"conn", "NotConnected"},
                                                          {"ad", "ad-1"},
                                                          {"runID", 7},
                                                          {"dur", 30},
                                                          {"runNum", 4},
                                                          {"lat", 40.5f},
                                                          {"lon", -74.25f},
                                                          {"altitude", 0.0f},
                                                          {"uCount", 2},
                                                          {"appVersion", "1.0"},
                                                          {"systemVersion", "3.1.3"}})
                                              .description());
    // Setting the broadcast type to v1 switches to long keys and a formatted date, and leaves out
    // the run fields and user count.
    defaults()->setObjectForKey("v1", "MMBroadcastType");
    Value longForm = e.dictionaryRepresentation();
    EXPECT_EQ(longForm.description(), Value::dictionary({{"eventID", 12},
                                                         {"eventKey", "tap"},
                                                         {"eventTime", "2026-01-01 00:00:00 +0000"},
                                                         {"connectionStatus", "NotConnected"},
                                                         {"adID", "ad-1"},
                                                         {"latitude", 40.5f},
                                                         {"longitude", -74.25f},
                                                         {"alt", 0.0f},
                                                         {"appVersion", "1.0"},
                                                         {"systemVersion", "3.1.3"}})
                                             .description());
    e.location = platform::Location(0.5, 10);  // whole-degree latitude 0: no location
    EXPECT_TRUE(e.dictionaryRepresentation()["latitude"].isNull());
}

TEST_F(MedialetsEventTest, SixteenBitFieldsAreClamped) {
    // Values outside the 16-bit range saturate at its ends; values inside pass through.
    EXPECT_EQ(medialets::clampToInt16(36000), 32767);
    EXPECT_EQ(medialets::clampToInt16(-40000), -32768);
    EXPECT_EQ(medialets::clampToInt16(12), 12);
    MedialetsTrackedEvent e;
    e.userCount = 70000;
    e.userDuration = 36000;  // a ten-hour duration
    // Both the 70000 count and the 36000 s duration are clamped when the record is built.
    auto record = std::get<medialets::Event>(e.thriftRepresentation());
    EXPECT_EQ(record.uCount, 32767);
    EXPECT_EQ(record.uDur, 32767);
}
