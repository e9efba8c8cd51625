#include "src/ads/medialets/analytics/medialets_tracked_event_database.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "platform/foundation/date_format.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/old_style_plist.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/singletons.h"
#include "platform/foundation/strings.h"
#include "platform/foundation/work_account.h"
#include "src/ads/medialets/analytics/medialets_analytics_manager.h"
#include "src/ads/medialets/analytics/medialets_run_state.h"
#include "src/ads/medialets/analytics/sqlite_salvage.h"
#include "src/ads/medialets/analytics/sqlite_statement.h"

namespace {

using medialets::SQLiteStatement;
using medialets::SQLiteValue;

// The schema as the file format has it; kept word for word so every file reads the same.
constexpr const char* kCreateEventsTable =
    "CREATE TABLE IF NOT EXISTS v2TrackedEvents ( dbID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, wasBroadcast "
    "INTEGER NOT NULL, timestamp REAL NOT NULL, eventType CHAR(50) NOT NULL, adID CHAR(50), connStatus CHAR(20) NOT "
    "NULL, latitude REAL NOT NULL, longitude REAL NOT NULL, altitude REAL NOT NULL, horizontalAccuracy REAL NOT NULL, "
    "verticalAccuracy REAL NOT NULL, isFirstEver INT NOT NULL, isFirstForMonth INT NOT NULL, isFirstForDay INT NOT "
    "NULL, isFirstForHour INT NOT NULL, countForMonth INT NOT NULL, countForDay INT NOT NULL, countForHour INT NOT "
    "NULL, runID INT NOT NULL, runNumber INT NOT NULL, runDuration INT NOT NULL, adExit INT NOT NULL, userCount INT, "
    "userDuration INT, userDict TEXT, stringValues TEXT, numericValues TEXT, durationValues TEXT, breadcrumbs TEXT, "
    "appVersion CHAR(20), systemVersion CHAR(20), hardwareVersion CHAR(20), eventID INTEGER,adChildAdID CHAR(50), "
    "adParentAdID CHAR(50), adIsAClone INT);  CREATE INDEX IF NOT EXISTS dbIDIndx ON v2TrackedEvents(dbID);  CREATE "
    "INDEX IF NOT EXISTS timestampIndx ON v2TrackedEvents(timestamp);";
constexpr const char* kCreateMaxTimestampsTable =
    "CREATE TABLE IF NOT EXISTS eventMaxTimestamps (eventType CHAR(50) NOT NULL, maxTimestamp REAL NOT "
    "NULL,countForMonth INT NOT NULL, countForDay INT NOT NULL, countForHour INT NOT NULL );";

// The largest event identifier handed out, which outlives the deletion of confirmed rows and
// is shared by every process that writes to the file. One row (rowid 1).
constexpr const char* kCreateLastEventIDTable = "CREATE TABLE IF NOT EXISTS lastEventID (eventID INTEGER NOT NULL);";

// Events another connection's lock kept out, or that found no file open, are held for the next
// insertion up to this many.
constexpr std::size_t kMostEventsAwaitingStorage = 1000;

// Beside the queue, the folder of the held-events files: the events still held when a run ended
// or tracked by a connection that does not hold the queue, each connection's in a file of its
// own, for the owner to take.
constexpr const char* kHeldEventsFolder = "HeldEvents";
// The one held-events file all connections shared in earlier versions, beside the queue.
constexpr const char* kSharedHeldEventsSuffix = ".held";
// How long the owner waits for a writer's append to the file it takes (the writer yields at its
// next append; one stopped inside an append leaves its file for a later pass).
constexpr std::chrono::milliseconds kLongestTurnWait{100};
// One pass over the held files ends after the file that took it past either clock (the held
// events and files it moves at most are the class's own): the main thread's CPU, and the wall,
// which counts the waits and a busy machine's turns. The rest waits for the next pass.
constexpr double kHeldPassCPUSeconds = 0.015;
constexpr std::chrono::milliseconds kHeldPassWall{40};
// The events of a file a pass takes before its clocks may cut the slice short: each pass moves
// on, however slow the machine, and an ordinary file goes whole.
constexpr std::size_t kHeldEventsBeforeTimeCut = 100;
// When a writer kept a file past the owner's wait, that file is looked at again this much later.
constexpr double kHeldFollowUpDelaySeconds = 0.25;

constexpr const char* kEventColumns =
    "timestamp, eventType, adID, connStatus, latitude, longitude, altitude, horizontalAccuracy, verticalAccuracy, "
    "isFirstEver, isFirstForMonth, isFirstForDay, isFirstForHour, countForMonth, countForDay, countForHour, runID, "
    "runNumber, runDuration, adExit, userCount, userDuration, userDict, stringValues, numericValues, durationValues, "
    "breadcrumbs, appVersion, systemVersion, hardwareVersion, eventID, adChildAdID, adParentAdID, adIsAClone";

// Columns later versions added, in the order they came.
constexpr const char* kLaterColumns[] = {"appVersion CHAR(20)", "systemVersion CHAR(20)", "eventID INTEGER",
                                         "stringValues TEXT",   "numericValues TEXT",      "durationValues TEXT",
                                         "hardwareVersion CHAR(20)", "breadcrumbs TEXT",   "adChildAdID CHAR(50)",
                                         "adParentAdID CHAR(50)",    "adIsAClone INTEGER"};

struct EventStats {
    double maxTimestamp = 0;
    int countForMonth = 0, countForDay = 0, countForHour = 0;
};

// What the queue keeps for the process: the statistics by event type (absent after a
// failed upgrade: every event then counts as first) and whether a version-1 file was moved.
struct QueueProcessState {
    std::optional<std::map<std::string, EventStats>> mostRecentEvents;
    bool upgradeChecked = false;
    // Whether the held-events file's bound was said this run.
    bool heldBoundReported = false;
    // Held files refused (not ours to read: said once) and those whose writer kept them past
    // a whole wait (not waited for again until had), this run.
    std::set<std::string> refusedHeldFiles, waitedOutHeldFiles;
    bool needsMigrationToV2 = false;
};

std::shared_ptr<QueueProcessState> processState() {
    return platform::Singletons::instance<QueueProcessState>([] { return std::make_shared<QueueProcessState>(); });
}

std::string textOrNull(const std::optional<std::string>& text) { return text ? *text : std::string("(null)"); }

// Old-style text of a dictionary or array; "{}" for none.
std::string propertyListText(const platform::Value& value) {
    if (value.isNull()) return "{}";
    auto text = platform::writeOldStylePropertyList(value);
    return text ? *text : "{}";
}

// Calendar fields in the device's time zone: "yyyyMMddHH", whose prefixes are the month and day.
std::string calendarKey(double seconds1970) {
    platform::DateFormatter formatter("yyyyMMddHH", "en_US_POSIX", platform::DateFormatter::defaultTimeZone());
    return formatter.stringFromDate(platform::Date{seconds1970});
}

double startOf(double seconds1970, std::size_t keyLength) {
    const char* pattern = keyLength == 6 ? "yyyyMM" : keyLength == 8 ? "yyyyMMdd" : "yyyyMMddHH";
    platform::DateFormatter formatter(pattern, "en_US_POSIX", platform::DateFormatter::defaultTimeZone());
    auto start = formatter.dateFromString(formatter.stringFromDate(platform::Date{seconds1970}));
    return start ? start->seconds : seconds1970;
}

platform::Value readPropertyListColumn(const std::optional<std::string>& text) {
    if (!text || text->empty() || *text == "{}") return {};
    if (auto value = platform::readOldStylePropertyList(*text)) return *value;
    // Rows of earlier versions hold descriptions whose values were not quoted.
    std::string fixed = MedialetsTrackedEventDatabase::fixPropertyListFromStringsString(*text);
    if (auto value = platform::readOldStylePropertyList(fixed)) return *value;
    if (auto value = platform::readOldStylePropertyList("{" + fixed + "}")) return *value;
    return {};
}

void logFailure(const char* format, const std::string& message) { MedialetsLogging::logInternal(format, message); }

// Whether an SQLite result says the file could not take a write for now: no room, an I/O
// error, no file or no write access, a damaged file that could not be replaced yet.
bool isWantOfRoomOrAccess(int result) {
    switch (result & 0xff) {
        case SQLITE_FULL:
        case SQLITE_IOERR:
        case SQLITE_CANTOPEN:
        case SQLITE_READONLY:
        case SQLITE_NOMEM:
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return true;
        default:
            return false;
    }
}

}  // namespace

namespace {

// The queue's file name, once a version-1 file has been moved into place under it.
const char* nameAfterUpgrade() {
    MedialetsTrackedEventDatabase::upgradeVersion1Database();
    return MedialetsTrackedEventDatabase::DBName;
}

}  // namespace

MedialetsTrackedEventDatabase::MedialetsTrackedEventDatabase()
    : MMSQLite3DB(nameAfterUpgrade(), V2DBDocSubdir, Sharing::OneOwner), heldEvents_(heldEventsFolder(), kEventColumns) {
    if (dbOK()) openTables();
    finishOpening();
}

void MedialetsTrackedEventDatabase::openTables() {
    createTables();
    // Columns that cannot be read (another connection's lock) are not taken for missing ones.
    if (auto columns = columnsFromTable("v2TrackedEvents")) {
        for (const char* definition : kLaterColumns)
            if (addColumnIfMissing(definition, "v2TrackedEvents", *columns) &&
                std::string_view(definition).starts_with("eventID "))
                fixEventIDs();
    }
    auto state = processState();
    if (state->needsMigrationToV2) {
        migrateDataIfNecessary();
        state->needsMigrationToV2 = false;
    }
    if (state->mostRecentEvents) getMostRecentEvents();
    deleteBroadcastEvents();
    takeHeldEvents();
}

void MedialetsTrackedEventDatabase::databaseWasRecreated() {
    // A new file, or one this object opens at last, its earlier owner gone.
    openTables();
}

bool MedialetsTrackedEventDatabase::reserveKeysOfCopy(const medialets::SalvageScan& scan) {
    const long long largest =
        std::max(scan.largest("v2TrackedEvents", "eventID"), scan.largest("lastEventID", "eventID"));
    return largest <= 0 ||
           execute("INSERT OR REPLACE INTO lastEventID (rowid, eventID) VALUES (1, max(?, coalesce((SELECT "
                   "max(eventID) FROM lastEventID), 0)));",
                   {largest});
}

bool MedialetsTrackedEventDatabase::databaseExists() { return databaseExistsInDocumentsSubdir(DBName, V2DBDocSubdir); }

void MedialetsTrackedEventDatabase::upgradeVersion1Database() {
    auto state = processState();
    if (state->upgradeChecked) return;
    state->upgradeChecked = true;
    const std::string documents = MedialetsAnalyticsManager::documentsDirectory();
    const std::string oldFile = documents + "/" + V1DBDocSubdir + "/" + DBName + ".sql";
    if (platform::fileExists(oldFile)) {
        MedialetsLogging::logDebugOrInternal("Need to perform tracking database upgrade");
        MedialetsAnalyticsManager::sharedInstance()->setV1Upgrade(true);
        const std::string folder = MedialetsAnalyticsManager::libraryDirectory() + "/" + V2DBDocSubdir;
        if (!platform::fileExists(folder)) {
            platform::Error error;
            if (!platform::createDirectory(folder, &error, 0700)) {
                MedialetsLogging::log("Error upgrading tracking db: error while creating path '%@': %@", folder,
                                      error.description());
                return;
            }
            const std::string newFile = databasePath(DBName, V2DBDocSubdir);
            if (!platform::moveItem(oldFile, newFile, &error)) {
                MedialetsLogging::log("Error upgrading tracking db: error while moving from '%@' to '%@': '%@'", oldFile,
                                      newFile, error.description());
                return;
            }
            if (!platform::removeItem(documents + "/Wexmoor", &error)) {
                MedialetsLogging::log("Error upgrading tracking db: error while removing: '%@'", error.description());
                return;
            }
            state->needsMigrationToV2 = true;
        }
    }
    state->mostRecentEvents.emplace();
}

bool MedialetsTrackedEventDatabase::createTables() {
    if (!executeScript(kCreateEventsTable)) {
        logFailure("Error upgrading tracking db: create v2TrackedEvents table failed: '%s'", errorMessage());
        return false;
    }
    if (!executeScript(kCreateMaxTimestampsTable)) {
        logFailure("Error upgrading tracking db: create eventMaxTimestamps table failed: '%s'", errorMessage());
        return false;
    }
    if (!executeScript(kCreateLastEventIDTable)) {
        logFailure("Error upgrading tracking db: create lastEventID table failed: '%s'", errorMessage());
        return false;
    }
    return true;
}

bool MedialetsTrackedEventDatabase::createEventsTable() {
    // Prepared, the schema text is its first statement only: the table, without its indexes.
    SQLiteStatement create = prepare(kCreateEventsTable);
    if (!create.isValid()) {
        logFailure("Error upgrading tracking db: failed to prepare statement with message '%s'.", errorMessage());
        return false;
    }
    if (create.step() != SQLiteStatement::Step::Done) {
        logFailure("Error upgrading tracking db: failed to create v2TrackedEvents table with message '%s'.",
                   errorMessage());
        return false;
    }
    return true;
}

bool MedialetsTrackedEventDatabase::migrateDataIfNecessary() {
    SQLiteStatement check = prepare("select count(*) from sqlite_master where type = 'table' and name = 'trackedEvents'");
    if (!check.isValid()) {
        logFailure("Error upgrading tracking db: checkTable select failed: '%s'", errorMessage());
        return false;
    }
    if (check.step() != SQLiteStatement::Step::Row || check.int64Column(0) == 0) return true;
    {
        auto transaction = beginTransaction();
        bool copied =
            transaction.began() &&
            execute("INSERT INTO v2TrackedEvents (dbID, wasBroadcast, timestamp, eventType, connStatus, latitude, "
                    "longitude, altitude, userDict, horizontalAccuracy, verticalAccuracy, isFirstEver, isFirstForMonth, "
                    "isFirstForDay, isFirstForHour, countForMonth, countForDay, countForHour, runID, runNumber, "
                    "runDuration, adExit, userCount, userDuration, stringValues, numericValues, durationValues, "
                    "appVersion, systemVersion) SELECT dbID, wasBroadcast, timestamp, eventType, connStatus, latitude, "
                    "longitude, altitude, userDict, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '{}', '{}', '{}', '', "
                    "'' FROM trackedEvents;") &&
            execute("INSERT INTO eventMaxTimestamps (eventType, maxTimestamp, countForMonth, countForDay, countForHour) "
                    "SELECT eventType, max(timestamp), 0, 0, 0 FROM trackedEvents group by eventType;") &&
            transaction.commit();
        if (!copied) {
            logFailure("Error upgrading tracking db: create eventMaxTimestamps table failed: '%s'", errorMessage());
            return false;
        }
    }
    if (!getMostRecentEvents()) return false;
    auto stats = *processState()->mostRecentEvents;
    for (const auto& [eventType, entry] : stats) updateStatsForEventTypeWithMaxTimestamp(eventType, entry.maxTimestamp);
    return getMostRecentEvents();
}

bool MedialetsTrackedEventDatabase::updateStatsForEventTypeWithMaxTimestamp(const std::string& eventType,
                                                                             double maxTimestamp) {
    const char* count = "(select count(*) from v2TrackedEvents where eventType = ? and timestamp > ?)";
    bool ok = execute(std::string("update eventMaxTimestamps set countForMonth = ") + count + ", countForDay = " + count +
                          ", countForHour = " + count + " where eventType = ?;",
                      {eventType, startOf(maxTimestamp, 6), eventType, startOf(maxTimestamp, 8), eventType,
                       startOf(maxTimestamp, 10), eventType});
    if (!ok) logFailure("Error upgrading tracking db: update eventMaxTimestamps table failed: '%s'", errorMessage());
    return ok;
}

void MedialetsTrackedEventDatabase::fixEventIDs() {
    if (!execute("UPDATE v2TrackedEvents SET eventID = dbID WHERE eventID IS NULL OR eventID = 0;"))
        logFailure("updateTrackedEventInQueue insert failed: '%s'", errorMessage());
}

bool MedialetsTrackedEventDatabase::getMostRecentEvents() {
    SQLiteStatement select =
        prepare("SELECT eventType, maxTimestamp, countForMonth, countForDay, countForHour FROM eventMaxTimestamps;");
    if (!select.isValid()) return false;
    std::map<std::string, EventStats> stats;
    while (select.step() == SQLiteStatement::Step::Row)
        stats[select.textColumn(0).value_or("")] = {select.doubleColumn(1), int(select.int64Column(2)),
                                                    int(select.int64Column(3)), int(select.int64Column(4))};
    processState()->mostRecentEvents = std::move(stats);
    return true;
}

void MedialetsTrackedEventDatabase::checkFirstsInEvent(MedialetsTrackedEvent& event) const {
    const auto& stats = processState()->mostRecentEvents;
    const bool firstRun = MedialetsRunState::current()->isFirstRun;
    event.isFirstEver = firstRun && (!stats || stats->empty());
    event.isFirstForMonth = event.isFirstForDay = event.isFirstForHour = true;
    event.countForMonth = event.countForDay = event.countForHour = 1;
    if (firstRun) return;
    event.isFirstEver = false;
    if (!stats || !event.eventType) return;
    auto found = stats->find(*event.eventType);
    if (found == stats->end() || !event.timestamp) return;
    const std::string last = calendarKey(found->second.maxTimestamp);
    const std::string now = calendarKey(event.timestamp->seconds);
    if (last.compare(0, 6, now, 0, 6) != 0) return;
    event.isFirstForMonth = false;
    event.countForMonth = found->second.countForMonth + 1;
    if (last.compare(0, 8, now, 0, 8) != 0) return;
    event.isFirstForDay = false;
    event.countForDay = found->second.countForDay + 1;
    if (last != now) return;
    event.isFirstForHour = false;
    event.countForHour = found->second.countForHour + 1;
}

namespace {

std::vector<SQLiteValue> rowValues(const MedialetsTrackedEvent& e) {
    const bool located = e.location.has_value();
    return {e.timestamp ? e.timestamp->seconds : 0.0,
            textOrNull(e.eventType),
            textOrNull(e.adID),
            textOrNull(e.connStatus),
            located ? e.location->coordinate().latitude : 0.0,
            located ? e.location->coordinate().longitude : 0.0,
            located ? e.location->altitude() : 0.0,
            located ? e.location->horizontalAccuracy() : 0.0,
            located ? e.location->verticalAccuracy() : 0.0,
            e.isFirstEver,
            e.isFirstForMonth,
            e.isFirstForDay,
            e.isFirstForHour,
            e.countForMonth,
            e.countForDay,
            e.countForHour,
            (long long)e.runID,
            e.runNumber,
            (long long)e.runDuration,
            e.adExit,
            e.userCount,
            (long long)e.userDuration,
            propertyListText(e.userDict),
            propertyListText(e.stringValues),
            propertyListText(e.numericValues),
            propertyListText(e.durationValues),
            propertyListText(e.breadcrumbs),
            textOrNull(e.appVersion),
            textOrNull(e.systemVersion),
            textOrNull(e.hardwareVersion),
            (long long)e.eventID,
            textOrNull(e.adChildAdID),
            textOrNull(e.adParentAdID),
            e.adIsAClone};
}

// The event of a row read as "SELECT dbID, <kEventColumns>".
MedialetsTrackedEvent eventFromRow(const SQLiteStatement& select) {
    auto text = [&](int column) -> std::optional<std::string> {
        auto value = select.textColumn(column);
        if (value == std::string("(null)")) return std::nullopt;
        return value;
    };
    MedialetsTrackedEvent e{MedialetsTrackedEvent::FromQueueRow{}};
    e.dbID = select.int64Column(0);
    e.timestamp = platform::Date{select.doubleColumn(1)};
    e.eventType = text(2);
    e.adID = text(3);
    e.connStatus = text(4);
    double lat = select.doubleColumn(5), lon = select.doubleColumn(6), alt = select.doubleColumn(7),
           hAcc = select.doubleColumn(8), vAcc = select.doubleColumn(9);
    // All five at zero is how an event without a location was stored.
    if (lat != 0 || lon != 0 || alt != 0 || hAcc != 0 || vAcc != 0)
        e.location = platform::Location({lat, lon}, alt, hAcc, vAcc, *e.timestamp);
    e.isFirstEver = select.int64Column(10) != 0;
    e.isFirstForMonth = select.int64Column(11) != 0;
    e.isFirstForDay = select.int64Column(12) != 0;
    e.isFirstForHour = select.int64Column(13) != 0;
    e.countForMonth = int(select.int64Column(14));
    e.countForDay = int(select.int64Column(15));
    e.countForHour = int(select.int64Column(16));
    e.runID = std::uint32_t(select.int64Column(17));
    e.runNumber = int(select.int64Column(18));
    e.runDuration = std::uint64_t(std::max<std::int64_t>(0, select.int64Column(19)));
    e.adExit = int(select.int64Column(20));
    e.userCount = int(select.int64Column(21));
    e.userDuration = std::uint64_t(std::max<std::int64_t>(0, select.int64Column(22)));
    e.userDict = readPropertyListColumn(select.textColumn(23));
    e.stringValues = readPropertyListColumn(select.textColumn(24));
    e.numericValues = readPropertyListColumn(select.textColumn(25));
    e.durationValues = readPropertyListColumn(select.textColumn(26));
    e.breadcrumbs = readPropertyListColumn(select.textColumn(27));
    e.appVersion = text(28);
    e.systemVersion = text(29);
    e.hardwareVersion = text(30);
    e.eventID = std::uint64_t(std::max<std::int64_t>(0, select.int64Column(31)));
    e.adChildAdID = text(32);
    e.adParentAdID = text(33);
    e.adIsAClone = select.int64Column(34) != 0;
    return e;
}

}  // namespace

bool MedialetsTrackedEventDatabase::insertTrackedEventToQueue(MedialetsTrackedEvent& event) {
    // The queue's owner may have gone since the last event.
    if (!dbOK()) recoverConnection();
    if (heldByAnotherConnection()) return holdForOwner(event);
    // Events that found no room earlier and went to this connection's held file go first: a
    // pass takes them (with what else waits) before this one is stored.
    if (keptForWant_ && dbOK()) {
        keptForWant_ = false;
        takeHeldEvents();
    }
    // Events a lock kept out earlier go first, in the order they came.
    while (!awaitingStorage_.empty()) {
        const bool storedOne = withRecovery([&] { return storeEvent(awaitingStorage_.front()); });
        if (!storedOne && (!dbOK() || lockedOut_ || failedForWant_)) break;
        awaitingStorage_.pop_front();
    }
    const bool stored = awaitingStorage_.empty() && withRecovery([&] { return storeEvent(event); });
    if (stored) {
        holdingReported_ = false;
        return true;
    }
    // An event the file itself refuses (a statement that fails whatever the room) would only
    // hold up every later one: it goes, as the internal line above said.
    if (dbOK() && !lockedOut_ && !failedForWant_) return false;
    // A queue that cannot be opened was said once (by the opening), and no room is said once
    // here; each event is not.
    if (!dbOK()) {
        MedialetsLogging::logInternal("tracked event '%@' kept for the next try: the database is not open.",
                                      textOrNull(event.eventType));
    } else if (lockedOut_) {
        MedialetsLogging::log("tracked event '%@' kept for the next try: the database is held by another connection.",
                              textOrNull(event.eventType));
    } else if (!holdingReported_) {
        holdingReported_ = true;
        MedialetsLogging::log("tracked events are kept in memory (up to %d) until the database can store them: '%@'.",
                              kMostEventsAwaitingStorage, storeFailure_);
    }
    holdInMemory(event);
    // Another connection's lock passes within moments, and the next insertion stores what it
    // kept out, in order. No room or no file may last the run: what waits goes to this
    // connection's held-events file at once, where a kill cannot lose it and the queue's next
    // owner (this connection, once it can) takes it.
    std::string failure;
    if (!lockedOut_ && !writeHeldEvents(&failure))
        MedialetsLogging::logInternal("tracked event '%@' kept in memory for now: '%@'.", textOrNull(event.eventType),
                                      failure);
    keptForWant_ = keptForWant_ || (!lockedOut_ && awaitingStorage_.empty());
    return false;
}

void MedialetsTrackedEventDatabase::holdInMemory(const MedialetsTrackedEvent& event) {
    if (awaitingStorage_.size() == kMostEventsAwaitingStorage) {
        MedialetsLogging::log("tracked event '%@' dropped: %d events are already waiting for the database.",
                              textOrNull(awaitingStorage_.front().eventType), awaitingStorage_.size());
        awaitingStorage_.pop_front();
    }
    awaitingStorage_.push_back(event);
}

bool MedialetsTrackedEventDatabase::holdForOwner(const MedialetsTrackedEvent& event) {
    if (!ownerHoldingReported_)
        MedialetsLogging::log("database '%@' is held by another connection; tracked events are kept in '%@' until it "
                              "takes them.",
                              databasePath(DBName, V2DBDocSubdir), heldEventsFolder());
    ownerHoldingReported_ = true;
    holdInMemory(event);
    std::string failure;
    // Not written now (no room, say): tried again with the next event.
    if (!writeHeldEvents(&failure))
        MedialetsLogging::logInternal("tracked event '%@' kept in memory for now: '%@'.", textOrNull(event.eventType),
                                      failure);
    return false;
}

bool MedialetsTrackedEventDatabase::storeEvent(MedialetsTrackedEvent& event) {
    // Begun first: a damaged file it replaces reloads the statistics read below.
    auto transaction = beginTransaction();
    const MedialetsTrackedEvent before = event;
    const auto statsBefore = processState()->mostRecentEvents;
    bool ok = transaction.began() && writeEvent(event);
    std::string failure = ok ? std::string() : errorMessage();
    int failureCode = ok || !database() ? SQLITE_OK : sqlite3_errcode(database());
    lockedOut_ = !ok && lastFailureWasLock();
    ok = ok && transaction.commit();
    if (ok) return true;
    if (failure.empty()) {
        failure = errorMessage();
        failureCode = database() ? sqlite3_errcode(database()) : SQLITE_OK;
    }
    noteStoreFailure(failure, failureCode, lockedOut_ || transaction.lockedOut());
    // Nothing of it reached the file: the event and the statistics are as they were.
    event.dbID = before.dbID;
    event.eventID = before.eventID;
    processState()->mostRecentEvents = statsBefore;
    return false;
}

void MedialetsTrackedEventDatabase::noteStoreFailure(std::string failure, int failureCode, bool lockedOut) {
    lockedOut_ = lockedOut;
    storeFailure_ = std::move(failure);
    failedForWant_ = isWantOfRoomOrAccess(failureCode);
    logFailure("insertTrackedEventToQueue insert failed: '%s'", storeFailure_);
}

bool MedialetsTrackedEventDatabase::writeEvent(MedialetsTrackedEvent& event) {
    checkFirstsInEvent(event);
    auto& stats = processState()->mostRecentEvents;
    const std::string type = textOrNull(event.eventType);
    const double when = event.timestamp ? event.timestamp->seconds : 0.0;
    const bool known = stats && stats->count(type);
    // The identifier is taken with the write lock held, past every one handed out from this
    // file (by any process, before any deletion) and past the event's own clock-based one.
    std::uint64_t eventID = event.eventID;
    bool ok = executeScript(kCreateLastEventIDTable);
    if (ok) {
        SQLiteStatement last = prepare(
            "SELECT coalesce((SELECT max(eventID) FROM lastEventID), (SELECT max(eventID) FROM v2TrackedEvents), 0);");
        ok = last.step() == SQLiteStatement::Step::Row;
        if (ok) eventID = std::max(eventID, std::uint64_t(std::max<std::int64_t>(0, last.int64Column(0))) + 1);
    }
    MedialetsTrackedEvent row = event;
    row.eventID = eventID;
    const std::vector<SQLiteValue> columns = rowValues(row);
    std::vector<SQLiteValue> values{0};
    values.insert(values.end(), columns.begin(), columns.end());
    ok = ok && execute(std::string("INSERT INTO v2TrackedEvents (wasBroadcast, ") + kEventColumns + ") VALUES (" +
                           medialets::sqlPlaceholders(values.size()) + ");",
                       values);
    const long long rowID = ok ? sqlite3_last_insert_rowid(database()) : -1;
    ok = ok && execute("INSERT OR REPLACE INTO lastEventID (rowid, eventID) VALUES (1, ?);", {(long long)eventID});
    ok = ok && (known ? execute("UPDATE eventMaxTimestamps set maxTimestamp = ?, countForMonth = ?, countForDay = ?, "
                                "countForHour = ? where eventType = ?;",
                                {when, event.countForMonth, event.countForDay, event.countForHour, type})
                      : execute("INSERT INTO eventMaxTimestamps (eventType, maxTimestamp, countForMonth, countForDay, "
                                "countForHour) VALUES (?, ?, ?, ?, ?);",
                                {type, when, event.countForMonth, event.countForDay, event.countForHour}));
    if (!ok) return false;
    // Taken now, so that the next event of one transaction counts this one.
    if (stats) (*stats)[type] = {when, event.countForMonth, event.countForDay, event.countForHour};
    event.dbID = rowID;
    event.eventID = eventID;
    auto run = MedialetsRunState::current();
    run->previousEventID = std::max(run->previousEventID, eventID);
    return true;
}

std::string MedialetsTrackedEventDatabase::heldEventsFolder() {
    const std::string queue = databasePath(DBName, V2DBDocSubdir);
    return queue.substr(0, queue.rfind('/') + 1) + kHeldEventsFolder;
}

std::string MedialetsTrackedEventDatabase::damagedHeldEventsPath() { return heldEventsFolder() + "/damaged"; }

std::vector<std::string> MedialetsTrackedEventDatabase::heldEventsFiles() {
    std::vector<std::string> files;
    const std::string shared = databasePath(DBName, V2DBDocSubdir) + kSharedHeldEventsSuffix;
    struct stat info {};
    if (::lstat(shared.c_str(), &info) == 0) files.push_back(shared);
    for (std::string& file : medialets::HeldEventsFile::waitingIn(heldEventsFolder())) files.push_back(std::move(file));
    return files;
}

MedialetsTrackedEventDatabase::~MedialetsTrackedEventDatabase() {
    if (takeLoop_) takeLoop_->cancelPerforms(this);
    keepHeldEventsForNextLaunch();
}

void MedialetsTrackedEventDatabase::keepHeldEventsForNextLaunch() {
    if (awaitingStorage_.empty()) return;
    const std::size_t count = awaitingStorage_.size();
    std::string failure;
    if (writeHeldEvents(&failure)) {
        MedialetsLogging::logInternal("%d tracked events kept in '%@' for the next launch.", count, heldEventsFolder());
        return;
    }
    awaitingStorage_.clear();
    MedialetsLogging::log("%d tracked events are lost: they could not be kept for the next launch in '%@' ('%@').", count,
                          heldEventsFolder(), failure);
}

bool MedialetsTrackedEventDatabase::writeHeldEvents(std::string* failure) {
    std::vector<std::vector<SQLiteValue>> rows;
    for (const MedialetsTrackedEvent& event : awaitingStorage_) rows.push_back(rowValues(event));
    if (!heldEvents_.append(rows, failure)) return false;
    awaitingStorage_.clear();
    auto state = processState();
    if (heldEvents_.appendedDropped() > 0 && !state->heldBoundReported)
        MedialetsLogging::log("a held-events file in '%@' keeps at most %d tracked events for the queue; the oldest %d "
                              "were dropped.",
                              heldEventsFolder(), medialets::HeldEventsFile::kMostEvents, heldEvents_.appendedDropped());
    state->heldBoundReported = state->heldBoundReported || heldEvents_.appendedDropped() > 0;
    return true;
}

void MedialetsTrackedEventDatabase::takeHeldEvents() {
    // A queue made anew inside a pass (damage met while taking) leaves the files to the pass
    // that follows this one at once.
    if (takingHeld_) heldPassAgain_ = true;
    if (!dbOK() || takingHeld_) return;
    takingHeld_ = true;
    heldPassAgain_ = false;
    struct PassEnd {
        bool& taking;
        ~PassEnd() { taking = false; }
    } passEnd{takingHeld_};
    auto state = processState();
    // One listing a sweep: the files of a crowded folder are taken over many passes.
    if (heldSweep_.empty())
        for (std::string& path : heldEventsFiles())
            if (!state->refusedHeldFiles.count(path)) heldSweep_.push_back(std::move(path));
    medialets::salvagePoint("held events pass");
    const double cpuStart = platform::WorkAccount::threadCPUSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    // Both clocks a pass is charged in: the main thread's CPU (what the pass itself spends) and
    // the wall (what it holds the screen, waits and a busy machine's turns included).
    const auto spent = [&] {
        return platform::WorkAccount::threadCPUSeconds() - cpuStart >= kHeldPassCPUSeconds ||
               std::chrono::steady_clock::now() - wallStart >= kHeldPassWall;
    };
    std::size_t room = kHeldEventsPerPass, files = 0;
    bool waitedInVain = false;
    // Each file counts, an empty or a failed one too. At least one file (and one event of it) a
    // pass, so every pass moves on.
    while (!heldSweep_.empty() && room > 0 && files < kHeldFilesPerPass && (files == 0 || !spent())) {
        ++files;
        medialets::salvagePoint("held file looked at");
        const HeldTake take = takeFrom(medialets::HeldEventsFile(heldSweep_.front(), kEventColumns), room, spent);
        room -= take.taken;
        waitedInVain = waitedInVain || take.waitedInVain;
        if (!take.more) heldSweep_.pop_front();
    }
    medialets::salvagePoint("held events pass done");
    if (heldSweep_.empty() && !waitedInVain && !heldPassAgain_) return;
    // The application's own work, whatever page's work read the queue. A file whose writer kept
    // it past the wait is looked at again a little later, once, without waiting again.
    platform::WorkAccount::Scope noPage(nullptr);
    takeLoop_ = &platform::RunLoop::current();
    takeLoop_->cancelPerforms(this, "takeHeldEvents");
    takeLoop_->performAfterDelay(this, "takeHeldEvents",
                                 heldSweep_.empty() && !heldPassAgain_ ? kHeldFollowUpDelaySeconds : 0,
                                 [this] { takeHeldEvents(); });
}

MedialetsTrackedEventDatabase::HeldTake MedialetsTrackedEventDatabase::takeFrom(const medialets::HeldEventsFile& held,
                                                                                std::size_t most,
                                                                                const std::function<bool()>& spent) {
    using Contents = medialets::HeldEventsFile::Contents;
    const std::string& path = held.path();
    auto state = processState();
    HeldTake result;
    // Not ours to read: said once, and passed over for the rest of the run.
    auto refuse = [&](const std::string& why) {
        state->refusedHeldFiles.insert(path);
        MedialetsLogging::log("'%@' is not taken (%@); the events held there are not read.", path, why);
        return result;
    };
    if (!medialets::isRegularOrAbsent(path)) return refuse("it is not a regular file");
    // Its writer at it now: waited for once (it yields to the wish), and where it kept the file
    // past that (stopped inside an append), not waited for again until it is had.
    const bool waitedOut = state->waitedOutHeldFiles.count(path) != 0;
    medialets::FileLock turn = held.takersTurn(waitedOut ? std::chrono::milliseconds(0) : kLongestTurnWait);
    if (!turn.held()) {
        if (!turn.heldElsewhere() && !medialets::isRegularOrAbsent(held.lockPath()))
            return refuse("its lock is not a regular file");
        if (!turn.heldElsewhere()) {
            MedialetsLogging::logInternal("'%@' is taken later: its lock cannot be had ('%@').", path, turn.failure());
        } else if (!waitedOut) {
            state->waitedOutHeldFiles.insert(path);
            result.waitedInVain = true;
        }
        return result;
    }
    state->waitedOutHeldFiles.erase(path);
    medialets::HeldEventsFile::Look look = held.look();
    if (look.contents == Contents::Damaged) {
        if (!held.makeWhole(damagedHeldEventsPath())) return result;
        look = held.look();
    }
    switch (look.contents) {
        case Contents::Refused:
            return refuse(look.why);
        case Contents::Unreadable:
            MedialetsLogging::logInternal("'%@' is taken later: it cannot be read now ('%@').", path, look.why);
            return result;
        case Contents::Absent:  // a lock left without its file: it goes
        case Contents::Empty:   // nothing to move: it goes, without a transaction on the queue
            held.remove(turn);
            return result;
        case Contents::Damaged:
            return result;
        case Contents::Events:
            break;
    }
    if (!held.makeWhole(damagedHeldEventsPath())) return result;
    // The held file's statements record no damage on the queue: its damage is its own.
    auto onHeld = [&](const std::string& sql) {
        return sqlite3_exec(database(), sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    };
    {
        SQLiteStatement attach(database(), "ATTACH DATABASE ? AS held;");
        if (!attach.bind(1, path) || attach.step() != SQLiteStatement::Step::Done) {
            logFailure("held events could not be read: '%s'", errorMessage());
            return result;
        }
    }
    std::size_t taken = 0;
    bool left = false, emptied = false;
    {
        const auto statsBefore = processState()->mostRecentEvents;
        // One transaction across both files: every event of the slice lands in the queue and
        // leaves the held file together, or none does.
        auto transaction = beginTransaction();
        bool ok = transaction.began();
        std::vector<MedialetsTrackedEvent> events;
        std::vector<long long> rowids;
        if (ok) {
            SQLiteStatement select(database(), std::string("SELECT rowid, ") + kEventColumns +
                                                   " FROM held.heldEvents ORDER BY rowid LIMIT ?;");
            SQLiteStatement::Step step = SQLiteStatement::Step::Error;
            if (select.bind(1, (long long)most + 1)) {
                while ((step = select.step()) == SQLiteStatement::Step::Row && events.size() < most) {
                    events.push_back(eventFromRow(select));
                    rowids.push_back(select.int64Column(0));
                }
            }
            left = step == SQLiteStatement::Step::Row;
            ok = left || step == SQLiteStatement::Step::Done;
        }
        // Within the pass's clocks too, past a first few: the events past them wait in the file
        // for the next pass.
        std::size_t written = 0;
        for (; ok && written < events.size(); ++written) {
            if (written >= kHeldEventsBeforeTimeCut && spent()) {
                left = true;
                events.resize(written);
                break;
            }
            ok = writeEvent(events[written]);
        }
        const long long last = written > 0 ? rowids[written - 1] : 0;
        medialets::salvagePoint("held events copied");
        if (ok) {
            SQLiteStatement remove(database(), "DELETE FROM held.heldEvents WHERE rowid <= ?;");
            ok = remove.bind(1, last) && remove.step() == SQLiteStatement::Step::Done;
        }
        if (ok && transaction.commit()) {
            taken = events.size();
            emptied = !left;
        } else {
            left = false;
            logFailure("held events could not be taken now: '%s'", errorMessage());
            processState()->mostRecentEvents = statsBefore;
        }
    }
    onHeld("DETACH DATABASE held;");
    if (emptied) held.removeIfEmpty(turn);
    if (taken) MedialetsLogging::logInternal("took %d held tracked events from '%@'.", taken, path);
    result.taken = taken;
    result.more = left;
    return result;
}

bool MedialetsTrackedEventDatabase::updateTrackedEventInQueue(const MedialetsTrackedEvent& event) {
    std::string assignments = "wasBroadcast = 0";
    std::string columns = kEventColumns;
    for (std::size_t start = 0; start < columns.size();) {
        std::size_t comma = columns.find(',', start);
        std::string column = platform::trimWhitespace(columns.substr(start, comma - start));
        assignments += ", " + column + " = ?";
        start = comma == std::string::npos ? columns.size() : comma + 1;
    }
    std::vector<SQLiteValue> values = rowValues(event);
    values.emplace_back(event.dbID);
    bool ok = execute("UPDATE v2TrackedEvents SET " + assignments + " WHERE dbID = ?;", values);
    if (!ok) logFailure("updateTrackedEventInQueue insert failed: '%s'", errorMessage());
    return ok;
}

std::optional<std::vector<MedialetsTrackedEvent>> MedialetsTrackedEventDatabase::retrieveQueuedEventsExcludeCurrentRun(
    bool excludeCurrentRun) {
    return withRecovery([&] { return readQueuedEvents(excludeCurrentRun); });
}

std::optional<std::vector<MedialetsTrackedEvent>> MedialetsTrackedEventDatabase::readQueuedEvents(bool excludeCurrentRun) {
    if (!dbOK()) recoverConnection();
    // Nothing of this connection's to send: what it tracked waits for the owner, who sends it.
    if (heldByAnotherConnection()) return std::vector<MedialetsTrackedEvent>{};
    takeHeldEvents();
    std::string sql = std::string("SELECT dbID, ") + kEventColumns + " FROM v2TrackedEvents WHERE wasBroadcast = 0";
    std::vector<SQLiteValue> values;
    if (excludeCurrentRun) {
        sql += " AND runID != ?";
        values.push_back((long long)MedialetsRunState::current()->runID.load());
    }
    SQLiteStatement select = prepare(sql + ";", values);
    if (!select.isValid()) {
        logFailure("queuedEvents select failed: '%s'", errorMessage());
        return std::nullopt;
    }
    std::vector<MedialetsTrackedEvent> events;
    SQLiteStatement::Step step;
    while ((step = select.step()) == SQLiteStatement::Step::Row) events.push_back(eventFromRow(select));
    if (step == SQLiteStatement::Step::Error) {
        logFailure("queuedEvents select failed: '%s'", errorMessage());
        return std::nullopt;
    }
    return events;
}

std::optional<std::size_t> MedialetsTrackedEventDatabase::countUnsentEvents() {
    return withRecovery([&]() -> std::optional<std::size_t> {
        if (!dbOK()) recoverConnection();
        SQLiteStatement count = prepare("SELECT COUNT(*) FROM v2TrackedEvents WHERE wasBroadcast = 0;");
        if (!count.isValid() || count.step() != SQLiteStatement::Step::Row) {
            logFailure("unsent events count failed: '%s'", errorMessage());
            return std::nullopt;
        }
        return std::size_t(std::max<std::int64_t>(0, count.int64Column(0))) + awaitingStorage_.size();
    });
}

bool MedialetsTrackedEventDatabase::updateEventsAsBroadcast(const std::vector<std::uint64_t>& eventIDs) {
    return withRecovery([&] { return markBroadcast(eventIDs); });
}

bool MedialetsTrackedEventDatabase::markBroadcast(const std::vector<std::uint64_t>& eventIDs) {
    if (eventIDs.empty()) return true;
    auto transaction = beginTransaction();
    bool ok = transaction.began();
    for (std::uint64_t id : eventIDs) {
        if (!ok) break;
        ok = execute("UPDATE v2TrackedEvents set wasBroadcast = 1 WHERE eventID = ?;", {(long long)id});
    }
    std::string failure = ok ? std::string() : errorMessage();
    if (ok && !transaction.commit()) {
        ok = false;
        failure = errorMessage();
    }
    if (!ok) logFailure("updateEventsAsBroadcast failed: '%s'.", failure);
    return ok;
}

bool MedialetsTrackedEventDatabase::updateEventsWithLocation(const std::vector<long long>& rowIDs,
                                                             const platform::Location& location) {
    auto transaction = beginTransaction();
    bool ok = transaction.began();
    for (long long row : rowIDs) {
        if (!ok) break;
        ok = execute("UPDATE v2TrackedEvents set latitude = ?, longitude = ?, altitude = ? WHERE dbID = ?;",
                     {location.coordinate().latitude, location.coordinate().longitude, location.altitude(), row});
    }
    return ok && transaction.commit();
}

bool MedialetsTrackedEventDatabase::deleteBroadcastEvents() {
    // A waiting copy may hold these rows too: kept marked, its next reading leaves them be.
    if (hasWaitingCopies()) return true;
    bool ok = execute("DELETE FROM v2TrackedEvents where wasBroadcast != 0");
    if (!ok) logFailure("Error: failed to delete broadcast events: '%s'.", errorMessage());
    return ok;
}

bool MedialetsTrackedEventDatabase::deleteAllEvents() {
    bool ok = execute("DELETE FROM v2TrackedEvents");
    if (!ok) logFailure("Error: failed to delete broadcast events: '%s'.", errorMessage());
    return ok;
}

bool MedialetsTrackedEventDatabase::deleteAllMaxTimestamps() {
    bool ok = execute("DELETE FROM eventMaxTimestamps");
    if (!ok) logFailure("Error: failed to delete broadcast events: '%s'.", errorMessage());
    return ok;
}

std::string MedialetsTrackedEventDatabase::fixPropertyListFromStringsString(const std::string& text) {
    if (text.find(" = ") == std::string::npos) return text;
    auto replaceAll = [](std::string s, const std::string& from, const std::string& to) {
        for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
            s.replace(at, from.size(), to);
        return s;
    };
    std::string fixed = replaceAll(text, " = \"", " = ");
    fixed = replaceAll(fixed, " = ", " = \"");
    fixed = replaceAll(fixed, "\";\n", ";\n");
    fixed = replaceAll(fixed, ";\n", "\";\n");
    return fixed;
}
