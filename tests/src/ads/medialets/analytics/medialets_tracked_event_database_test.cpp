/*
 * Tests the SQLite queue that MedialetsAnalyticsManager uses to hold tracked events until a
 * broadcast confirms them. Events go in through the manager's trackEvent or directly through
 * insertTrackedEventToQueue. They are checked both through retrieveQueuedEvents and through
 * RawDatabase, a second plain SQLite connection on the same file that can read columns, change the
 * schema or hold locks. relaunch followed by start plays a new launch: tests use it to check the
 * purge of confirmed rows, the move of version-one data, and identifiers, first-occurrence flags
 * and counts against the fixture's manual clock.
 */
#include "src/ads/medialets/analytics/medialets_tracked_event_database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <set>

#include "platform/foundation/file_system.h"
#include "platform/foundation/old_style_plist.h"
#include "platform/ui/application.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/settings.h"
#include "src/ads/medialets/analytics/medialets_event.h"
#include "src/ads/medialets/analytics/medialets_run_state.h"
#include "tests/src/ads/medialets/analytics/medialets_test.h"

using platform::Value;

namespace {

// Plain SQLite on the queue's file, apart from the code under test.
class RawDatabase {
public:
    // A connection of its own, so its locks and schema changes reach the queue's connection as
    // another process's would.
    explicit RawDatabase(const std::string& path) { sqlite3_open(path.c_str(), &db_); }
    ~RawDatabase() { sqlite3_close(db_); }
    // Returns every column as text, with SQL NULL shown as the word NULL. When prepare fails,
    // SQLite leaves s null, so the test records a failure and the loop yields no rows.
    std::vector<std::vector<std::string>> rows(const std::string& sql) {
        std::vector<std::vector<std::string>> result;
        sqlite3_stmt* s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
        while (s && sqlite3_step(s) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(s); ++i) {
                const unsigned char* text = sqlite3_column_text(s, i);
                row.push_back(text ? reinterpret_cast<const char*>(text) : "NULL");
            }
            result.push_back(row);
        }
        sqlite3_finalize(s);
        return result;
    }
    // ASSERT_EQ in a void helper returns from the helper only, so a failed exec fails the test but
    // does not end it.
    void exec(const std::string& sql) { ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db_); }

private:
    sqlite3* db_ = nullptr;
};

// The queue's file under the sandbox library folder. Tests open it with RawDatabase, and one puts
// a folder in its place.
std::string queuePath() { return platform::Sandbox::libraryDirectory() + "/Medialets/MMTracking/MMTracking.sql"; }

}  // namespace

class TrackedEventDatabaseTest : public MedialetsTest {
protected:
    // Each call goes through the current shared manager, so after a relaunch it reaches the new
    // manager's queue.
    static MedialetsTrackedEventDatabase& queue() { return *manager()->trackedEventDB(); }
    // A queue that cannot be read gives an empty list here rather than failing at this point.
    static std::vector<MedialetsTrackedEvent> queued() { return queue().retrieveQueuedEvents().value_or(std::vector<MedialetsTrackedEvent>{}); }
    // Keeps the last match, so after several runs it returns the latest event of that type.
    static std::optional<MedialetsTrackedEvent> lastOfType(const std::vector<MedialetsTrackedEvent>& events,
                                                           const std::string& type) {
        std::optional<MedialetsTrackedEvent> found;
        for (const auto& e : events)
            if (e.eventType == type) found = e;
        return found;
    }
};

TEST_F(TrackedEventDatabaseTest, ARunsRowsAsPlainSQLiteSeesThem) {
    start();
    auto event = std::make_shared<MedialetsEvent>("tap");
    event->setStringForKey("it's", "label");
    event->setNumberForKey(2.5, "weight");
    manager()->trackEvent(event);
    RawDatabase raw(queuePath());
    auto rows = raw.rows(
        "SELECT wasBroadcast, typeof(timestamp), timestamp, eventType, adID, connStatus, latitude, horizontalAccuracy, "
        "isFirstEver, isFirstForHour, countForDay, runID, runNumber, userDict, stringValues, numericValues, breadcrumbs, "
        "appVersion, hardwareVersion, eventID, adChildAdID, adIsAClone FROM v2TrackedEvents ORDER BY dbID;");
    // Row 0 is the run start that start() tracks, and row 1 is the tap.
    ASSERT_EQ(rows.size(), 2u);
    const auto runID = std::to_string(manager()->runID());
    EXPECT_EQ(rows[0][3], "MMRunStartEvent");
    EXPECT_EQ(rows[0][8], "1");  // the first event ever
    const std::vector<std::string> tap = rows[1];
    EXPECT_EQ(tap[0], "0");
    EXPECT_EQ(tap[1], "real");
    // The timestamp is stored as a REAL holding the clock's seconds.
    EXPECT_EQ(std::stod(tap[2]), clock.now());
    EXPECT_EQ(tap[3], "tap");
    // A missing text value is stored as the text (null), not as SQL NULL, which RawDatabase would
    // show as NULL.
    EXPECT_EQ(tap[4], "(null)");
    EXPECT_EQ(tap[5], "NotConnected");  // not read yet at start-up
    EXPECT_EQ(tap[6], "0.0");
    EXPECT_EQ(tap[7], "0.0");
    // isFirstEver 0, isFirstForHour 1, countForDay 1: the tap is the first of its type this hour
    // and this day, but not the first event ever.
    EXPECT_EQ((std::vector<std::string>{tap[8], tap[9], tap[10]}), (std::vector<std::string>{"0", "1", "1"}));
    EXPECT_EQ(tap[11], runID);
    EXPECT_EQ(tap[12], "1");
    EXPECT_EQ(tap[13], "{}");
    // Dictionaries are stored as old-style property list text. The number 2.5 comes back from that
    // text as the string "2.5".
    EXPECT_EQ(platform::readOldStylePropertyList(tap[14])->description(), Value::dictionary({{"label", "it's"}}).description());
    EXPECT_EQ(platform::readOldStylePropertyList(tap[15])->description(), Value::dictionary({{"weight", "2.5"}}).description());
    EXPECT_EQ(tap[16], "{}");
    EXPECT_EQ(tap[17], "1.0");
    EXPECT_EQ(tap[18], MedialetsAnalyticsManager::deviceHardware());
    // Identifiers are consecutive here: the tap's is one more than the run start's.
    EXPECT_EQ(std::stoull(tap[19]), std::stoull(rows[0][19]) + 1);
    EXPECT_EQ(tap[20], "(null)");
    EXPECT_EQ(tap[21], "0");

    // Read back: no location for the all-zero columns, strings for every value.
    auto events = queued();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].location, std::nullopt);
    EXPECT_EQ(events[1].adID, std::nullopt);
    EXPECT_EQ(events[1].numericValues["weight"].stringValue(), "2.5");
    // With no adID, the event converts to a plain Event, not an AdEvent.
    EXPECT_FALSE(std::holds_alternative<medialets::AdEvent>(events[1].thriftRepresentation()));
}

TEST_F(TrackedEventDatabaseTest, FirstOccurrencesByHourDayAndMonthInTheDevicesTimeZone) {
    platform::Settings::setHostValue(platform::kTimeZoneSetting.name, "Asia/Tokyo");
    platform::Settings::applyLocaleAndTimeZone();
    // 2026-01-01 09:00 in Tokyo.
    start();
    manager()->trackEvent("tap");
    manager()->trackEvent("tap");
    auto first = queued();
    ASSERT_EQ(first.size(), 3u);
    EXPECT_TRUE(first[0].isFirstEver);
    // Both taps of the first run are flagged first for hour, day and month.
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_FALSE(first[i].isFirstEver);
        EXPECT_TRUE(first[i].isFirstForHour && first[i].isFirstForDay && first[i].isFirstForMonth);
        EXPECT_EQ(first[i].countForHour + first[i].countForDay + first[i].countForMonth, 3);
    }

    // advance is in seconds and adds up across steps. Each step relaunches, so one run tracks one
    // tap. countForMonth is 2 at the first step, after a run with two taps, so the counts rise
    // once per run, not once per event.
    struct Step {
        double advance;  // from the step before
        bool firstForHour, firstForDay, firstForMonth;
        int countForHour, countForDay, countForMonth;
    };
    const Step steps[] = {
        {25 * 3600 + 5 * 60, true, true, false, 1, 1, 2},  // 2026-01-02 10:05: same month only
        {35 * 60, false, false, false, 2, 2, 3},           // 10:40: same hour
        {22 * 60, true, false, false, 1, 3, 4},            // 11:02: a new hour
        {13 * 3600, true, true, false, 1, 1, 5},           // 00:02 on the 3rd in Tokyo (still the 2nd in UTC)
    };
    for (const Step& step : steps) {
        clock.advance(step.advance);
        relaunch();
        start();
        manager()->trackEvent("tap");
        auto tap = lastOfType(queued(), "tap");
        ASSERT_TRUE(tap);
        EXPECT_FALSE(tap->isFirstEver);
        EXPECT_EQ(tap->isFirstForHour, step.firstForHour);
        EXPECT_EQ(tap->isFirstForDay, step.firstForDay);
        EXPECT_EQ(tap->isFirstForMonth, step.firstForMonth);
        EXPECT_EQ(tap->countForHour, step.countForHour);
        EXPECT_EQ(tap->countForDay, step.countForDay);
        EXPECT_EQ(tap->countForMonth, step.countForMonth);
    }
}

// Marking events as broadcast hides them from retrieveQueuedEvents at once. The rows leave the
// file only when the queue is opened again.
TEST_F(TrackedEventDatabaseTest, ConfirmedRowsGoWhenTheQueueIsNextOpened) {
    start();
    manager()->trackEvent("a");
    manager()->trackEvent("b");
    auto events = queued();
    ASSERT_EQ(events.size(), 3u);
    // An empty list of identifiers counts as success and changes nothing.
    EXPECT_TRUE(queue().updateEventsAsBroadcast({}));
    manager()->markEventsAsBroadcast({events[0].eventID, events[2].eventID});
    EXPECT_EQ(queued().size(), 1u);
    RawDatabase raw(queuePath());
    EXPECT_EQ(raw.rows("SELECT count(*) FROM v2TrackedEvents;")[0][0], "3");  // still in the file
    relaunch();
    start();
    auto after = queued();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].eventType, "a");
    // a survives the purge and the new run's start follows it. reset then empties the queue.
    EXPECT_EQ(after[1].eventType, "MMRunStartEvent");
    manager()->reset();
    EXPECT_TRUE(queued().empty());
}

// Quotes, semicolons, equals signs and newlines in the type, a value and a breadcrumb URL must
// survive storage as property list text. A string value that is literally (null) must not read
// back as a missing one.
TEST_F(TrackedEventDatabaseTest, AwkwardTextRoundTrips) {
    start();
    const std::string url = "http://a.test/?q='x' = \"y\";\nz";
    auto event = std::make_shared<MedialetsEvent>("it's \"odd\" = ;\n");
    event->setStringForKey(url, "MMAdUrlString");
    event->setStringForKey("(null)", "literally");
    event->trackURLEvent(url);
    manager()->trackEvent(event);
    auto read = lastOfType(queued(), "it's \"odd\" = ;\n");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->stringValues["MMAdUrlString"].stringValue(), url);
    EXPECT_EQ(read->stringValues["literally"].stringValue(), "(null)");
    EXPECT_EQ(read->breadcrumbs[0]["URL"].stringValue(), url);
}

// fixPropertyListFromStringsString puts quotes around unquoted values, so a = 1 becomes a = "1",
// and leaves text without key = value pairs unchanged. The raw update then stores an unquoted
// two-word value, which must still read back whole.
TEST_F(TrackedEventDatabaseTest, LegacyDescriptionsAreStillRead) {
    EXPECT_EQ(MedialetsTrackedEventDatabase::fixPropertyListFromStringsString("no pairs"), "no pairs");
    EXPECT_EQ(MedialetsTrackedEventDatabase::fixPropertyListFromStringsString("{\n    a = 1;\n    b = \"two\";\n}"),
              "{\n    a = \"1\";\n    b = \"two\";\n}");
    start();
    RawDatabase raw(queuePath());
    raw.exec("UPDATE v2TrackedEvents SET stringValues = '{\n    MMAdSlot = slot one;\n}';");
    EXPECT_EQ(queued()[0].stringValues["MMAdSlot"].stringValue(), "slot one");
}

TEST_F(TrackedEventDatabaseTest, AFailedInsertLeavesTheQueueWorking) {
    start();
    {
        // The trigger makes the insert into eventMaxTimestamps abort for type poison only.
        RawDatabase raw(queuePath());
        // The statistics statement fails for this type, after its row went in.
        raw.exec("CREATE TRIGGER refuse BEFORE INSERT ON eventMaxTimestamps WHEN NEW.eventType = 'poison' "
                 "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    }
    manager()->trackEvent("poison");
    // The failure log carries SQLite's own message from the trigger.
    EXPECT_TRUE(log.contains("insertTrackedEventToQueue insert failed: 'refused'"));
    manager()->trackEvent("next");
    std::vector<std::string> types;
    for (const auto& e : queued()) types.push_back(*e.eventType);
    // poison's row is absent although it was written before the failing statement, so one event's
    // writes are undone together, and the next event still goes in.
    EXPECT_EQ(types, (std::vector<std::string>{"MMRunStartEvent", "next"}));
}

// Five events in one second take five identifiers. The next run starts in that same second and
// must still choose identifiers above them.
TEST_F(TrackedEventDatabaseTest, IdentifiersRiseAcrossARelaunch) {
    start();
    for (int i = 0; i < 5; ++i) manager()->trackEvent("burst");
    std::uint64_t largest = queued().back().eventID;
    relaunch();  // the same second
    start();
    EXPECT_GT(lastOfType(queued(), "MMRunStartEvent")->eventID, 0u);
    EXPECT_GT(queued().back().eventID, largest);
}

// The confirmed events are purged when the queue is next opened, yet the next run's identifiers
// must still rise above them. In the quiet case, the purge happens in a run that tracks nothing.
TEST_F(TrackedEventDatabaseTest, IdentifiersRiseAcrossRelaunchesAfterTheServerConfirmedThem) {
    struct Case {
        const char* name;
        // A run between that opens the queue (dropping the confirmed events) and tracks nothing.
        bool quietRunBetween;
    };
    const Case cases[] = {{"the next run", false}, {"after a run that tracked nothing", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        relaunch();
        start();
        for (int i = 0; i < 5; ++i) manager()->trackEvent("burst");
        std::vector<std::uint64_t> ids;
        for (const auto& e : queued()) ids.push_back(e.eventID);
        ASSERT_TRUE(queue().updateEventsAsBroadcast(ids));
        relaunch();  // the same second throughout
        if (c.quietRunBetween) {
            // Building a database opens the queue and drops the confirmed rows, and the relaunch
            // then ends that run with nothing tracked.
            MedialetsTrackedEventDatabase opened;
            relaunch();
        }
        start();
        EXPECT_GT(lastOfType(queued(), "MMRunStartEvent")->eventID, *std::max_element(ids.begin(), ids.end()));
    }
}

TEST_F(TrackedEventDatabaseTest, TwoConnectionsOnOneFile) {
    start();
    relaunch();
    {
        // Another process holds the file while this one starts and tracks.
        RawDatabase other(queuePath());
        // An exclusive transaction blocks both the queue's opening and its inserts until the
        // commit.
        other.exec("BEGIN EXCLUSIVE;");
        setLogLevel("");  // what follows is for users to see
        log.clear();
        start();
        EXPECT_EQ(linesContaining("is locked by another connection; its opening goes on without waiting"), 1u);
        manager()->trackEvent("while held");
        // Events that cannot be written are held in memory, and each one logs a line of its own.
        EXPECT_EQ(linesContaining("kept for the next try"), 2u);  // the run's start and this one
        other.exec("COMMIT;");
    }
    // The lock was logged only once: nothing after the commit mentions it again.
    EXPECT_EQ(linesContaining("locked"), 1u);
    manager()->trackEvent("after");
    {
        // A reader that keeps the file past the wait holds back the insertion's commit.
        RawDatabase reader(queuePath());
        // An open read transaction keeps the insert from committing, which makes the third held
        // event.
        reader.exec("BEGIN; SELECT count(*) FROM v2TrackedEvents;");
        manager()->trackEvent("while read");
        EXPECT_EQ(linesContaining("kept for the next try"), 3u);
        reader.exec("COMMIT;");
    }
    manager()->trackEvent("last");
    std::vector<std::string> types;
    for (const auto& e : queued()) types.push_back(*e.eventType);
    // Held events are written in the order they were tracked, ahead of later ones, and each run's
    // start appears.
    EXPECT_EQ(types, (std::vector<std::string>{"MMRunStartEvent", "MMRunStartEvent", "while held", "after", "while read",
                                               "last"}));

    // A second connection tracks events whose clock-based identifiers are those of this one's,
    // as a second process started in the same second would: it keeps them for the connection
    // that holds the queue, which stores them when it reads the queue, each under an identifier
    // of its own.
    MedialetsTrackedEventDatabase second;
    for (int i = 0; i < 3; ++i) {
        for (MedialetsTrackedEventDatabase* db : {&queue(), &second}) {
            MedialetsTrackedEvent event;
            event.eventType = "twin";
            event.timestamp = platform::Date::now();
            event.eventID = queued().back().eventID;
            // Only the manager's queue accepts the insert directly. The second connection returns
            // false and keeps its event.
            EXPECT_EQ(db->insertTrackedEventToQueue(event), db == &queue());
        }
    }
    std::set<std::uint64_t> ids;
    for (const auto& e : queued()) ids.insert(e.eventID);
    // Every identifier is distinct, though each twin was given the queue's last identifier. Twelve
    // rows: the six listed above plus three twins from each connection.
    EXPECT_EQ(ids.size(), queued().size());
    EXPECT_EQ(queued().size(), 12u);
}

TEST_F(TrackedEventDatabaseTest, ReadingTheQueueTakesNoIdentifiers) {
    start();
    for (int i = 0; i < 3; ++i) manager()->trackEvent("tap");
    // Calling nextEventID takes an identifier itself, so the later call gives before + 1 only if
    // reading the queue took none.
    std::uint64_t before = MedialetsTrackedEvent::nextEventID();
    ASSERT_EQ(queued().size(), 4u);
    EXPECT_EQ(MedialetsTrackedEvent::nextEventID(), before + 1);  // the same second: the next one
}

TEST_F(TrackedEventDatabaseTest, TheEventsTableCanBeMadeAlone) {
    start();
    RawDatabase raw(queuePath());
    raw.exec("DROP TABLE v2TrackedEvents;");
    // createEventsTable rebuilds v2TrackedEvents alone, with no other schema object tied to it,
    // and inserts work again.
    EXPECT_TRUE(queue().createEventsTable());
    EXPECT_EQ(raw.rows("SELECT type, name FROM sqlite_master WHERE tbl_name = 'v2TrackedEvents';"),
              (std::vector<std::vector<std::string>>{{"table", "v2TrackedEvents"}}));
    MedialetsTrackedEvent event;
    event.eventType = "tap";
    event.timestamp = platform::Date::now();
    EXPECT_TRUE(queue().insertTrackedEventToQueue(event));
}

TEST_F(TrackedEventDatabaseTest, AVersionOneQueueIsMovedAndCopied) {
    clock.advance(1800);  // 00:30, so the old rows fall in this hour
    const std::string oldFolder = platform::Sandbox::documentsDirectory() + "/Wexmoor/MMTracking";
    // A version-one queue in the documents folder must be moved to the library path at start. Its
    // rows are copied into v2TrackedEvents, its counts go into eventMaxTimestamps, the old folder
    // is removed and v1Upgrade is set.
    ASSERT_TRUE(platform::createDirectory(oldFolder));
    {
        RawDatabase old(oldFolder + "/MMTracking.sql");
        old.exec("CREATE TABLE trackedEvents (dbID INTEGER PRIMARY KEY, wasBroadcast INTEGER, timestamp REAL, "
                 "eventType CHAR(50), connStatus CHAR(20), latitude REAL, longitude REAL, altitude REAL, userDict TEXT);");
        const double now = clock.now();
        for (int i = 0; i < 3; ++i)
            old.exec("INSERT INTO trackedEvents VALUES (" + std::to_string(i + 1) + ", 0, " + std::to_string(now - 600 + i) +
                     ", 'tap', 'WiFiConnected', 0, 0, 0, '{}');");
    }
    start();
    EXPECT_FALSE(platform::fileExists(platform::Sandbox::documentsDirectory() + "/Wexmoor"));
    EXPECT_TRUE(platform::fileExists(queuePath()));
    EXPECT_TRUE(manager()->v1Upgrade());
    // A moved queue marks an earlier install, so this is not a first run.
    EXPECT_FALSE(manager()->isFirstRun());
    RawDatabase raw(queuePath());
    EXPECT_EQ(raw.rows("SELECT count(*) FROM v2TrackedEvents WHERE eventType = 'tap';")[0][0], "3");
    EXPECT_EQ(raw.rows("SELECT countForMonth, countForDay, countForHour FROM eventMaxTimestamps WHERE eventType = 'tap';"),
              (std::vector<std::vector<std::string>>{{"3", "3", "3"}}));
    manager()->trackEvent("tap");
    // The new tap continues the moved counts: 3 plus 1.
    EXPECT_EQ(lastOfType(queued(), "tap")->countForHour, 4);
}

TEST_F(TrackedEventDatabaseTest, AVersionOneTableIsLeftAloneWithoutAMove) {
    start();
    {
        RawDatabase raw(queuePath());
        // A trackedEvents table found inside the current file is not migrated; only the move from
        // the old folder copies rows.
        raw.exec("CREATE TABLE trackedEvents (dbID INTEGER PRIMARY KEY, eventType TEXT); INSERT INTO trackedEvents VALUES (1, 'old');");
    }
    relaunch();
    start();
    RawDatabase raw(queuePath());
    EXPECT_EQ(raw.rows("SELECT count(*) FROM v2TrackedEvents WHERE eventType = 'old';")[0][0], "0");
}

TEST_F(TrackedEventDatabaseTest, UploadDecisionsWithQueuedEvents) {
    struct Case {
        const char* name;
        std::optional<double> lastBroadcastAgo;
        bool debugging;
        const char* line;
    };
    // The broadcast check uploads when no broadcast is recorded, when debugging, when the last
    // broadcast is 7200 seconds back (past the 3600-second limit), or when it is dated after now.
    // Only a recent one skips. The counts 1 to 5 grow because uploads go to the refused port and
    // nothing is confirmed, so each earlier run's start stays queued.
    const Case cases[] = {
        {"never connected", std::nullopt, false, "never connected - attempting broadcast of 1 events"},
        {"recent", 1800, false, "skipping broadcast of 2 events - max queued event age < 3600.00 seconds"},
        {"debugging", 1800, true, "debugging - attempting broadcast of 3 events"},
        {"old", 7200, false, "max queued event age reached - attempting broadcast of 4 events"},
        // A clock once set a year ahead stored this date: it counts as no upload yet.
        {"in the future", -365 * 86400.0, false, "last broadcast dated later than now - attempting broadcast of 5 events"},
    };
    start();
    platform::Application::sharedApplication()->terminate();  // the first run: its events may go at once
    EXPECT_TRUE(log.contains("attempting first run broadcast of 3 events"));
    // reset empties the queue, so the first case counts only the one event tracked next.
    manager()->reset();
    manager()->trackEvent("from an earlier run");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock.advance(60);  // a run of its own: a new run ID
        relaunch();
        if (c.lastBroadcastAgo)
            defaults()->setObjectForKey(platform::Date{clock.now() - *c.lastBroadcastAgo}, "MMLastBroadcastDate");
        else
            defaults()->removeObjectForKey("MMLastBroadcastDate");
        if (c.debugging) defaults()->setObjectForKey("R4ZV8QWN", "MMBroadcastDebugLevel");
        else defaults()->removeObjectForKey("MMBroadcastDebugLevel");
        start();
        log.clear();
        clock.advance(10);  // the first check leaves this run's start out; earlier runs' starts count
        EXPECT_TRUE(log.contains(c.line));
    }
}

TEST_F(TrackedEventDatabaseTest, AQueueThatCannotBeOpenedKeepsItsEventsUntilItCan) {
    ASSERT_TRUE(platform::createDirectory(queuePath()));  // a folder where the file goes
    setLogLevel("");  // what follows is for users to see
    start();
    manager()->trackEvent("a");
    manager()->trackEvent("b");
    // The folder in the file's place makes every open fail, yet the failure is logged once for the
    // run's start and both events.
    EXPECT_EQ(linesContaining("cannot be opened"), 1u);
    EXPECT_TRUE(log.contains("*MMT* database '" + queuePath() + "' cannot be opened ('unable to open database file')"));

    ASSERT_TRUE(platform::removeItem(queuePath()));
    manager()->trackEvent("c");
    std::vector<std::string> types;
    for (const auto& e : queued()) types.push_back(*e.eventType);
    EXPECT_EQ(types, (std::vector<std::string>{"MMRunStartEvent", "a", "b", "c"}));
    // Once the folder is gone, the next event opens the queue and writes the held events first, in
    // order, with no new failure line.
    EXPECT_EQ(linesContaining("cannot be opened"), 1u);
}
