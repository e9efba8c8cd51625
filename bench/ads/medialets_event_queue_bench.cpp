// 2,000 tracked events put into the Medialets event queue, each with its statistics row in
// one transaction (first-occurrence flags worked out, every value bound, old-style text for
// the dictionaries). Compared in the same run with raw SQLite doing the same writes per
// event (BEGIN, a prepared INSERT of the row, a prepared UPDATE of the statistics, COMMIT)
// with the row's texts made beforehand, on a file with the same schema in the same folder.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "bench/support/ratio_report.h"
#include "bench/support/run_benchmarks.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/sandbox.h"
#include "src/ads/medialets/analytics/medialets_run_state.h"
#include "src/ads/medialets/analytics/medialets_tracked_event_database.h"

namespace {

// Number of events each benchmark writes per iteration.
constexpr int kEvents = 2000;

// Event i gets one of 20 types by i % 20, a timestamp i seconds after the base, a run duration of
// i, and a label and count unique to i. For example, event 23 has type "event 3" and count 23.
MedialetsTrackedEvent sampleEvent(int i) {
    MedialetsTrackedEvent e;
    e.eventType = "event " + std::to_string(i % 20);
    e.timestamp = platform::Date{1767225600.0 + i};
    e.connStatus = "WiFiConnected";
    e.runID = 800000000;
    e.runDuration = std::uint64_t(i);
    e.stringValues = platform::Value::dictionary({{"MMAdSlot", "slot"}, {"label", "value " + std::to_string(i)}});
    e.numericValues = platform::Value::dictionary({{"count", i}});
    return e;
}

void OursQueueInsert(benchmark::State& state) {
    // Run state is set before the queue is constructed, so the queue is built with it.
    MedialetsRunState::current()->isFirstRun = false;
    // Opened once, outside the loop, so only the inserts are timed.
    MedialetsTrackedEventDatabase queue;
    for (auto _ : state) {
        // Untimed reset: the events and statistics rows are cleared and a fresh batch of 2,000
        // events is built, so each pass starts from the same empty queue.
        state.PauseTiming();
        queue.deleteAllEvents();
        queue.deleteAllMaxTimestamps();
        queue.getMostRecentEvents();
        std::vector<MedialetsTrackedEvent> events;
        for (int i = 0; i < kEvents; ++i) events.push_back(sampleEvent(i));
        state.ResumeTiming();
        // Each insert is a separate call, which writes the event and its statistics row in one
        // transaction.
        for (auto& e : events) benchmark::DoNotOptimize(queue.insertTrackedEventToQueue(e));
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(OursQueueInsert)->Unit(benchmark::kMillisecond);

void PeerRawSQLite(benchmark::State& state) {
    // A separate file in the same library folder, so both benchmarks write to the same disk.
    std::string path = platform::Sandbox::libraryDirectory() + "/peer.sql";
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // Creates the same two tables and indexes as the queue's schema. IF NOT EXISTS lets a leftover
    // file be reused.
    sqlite3_exec(db,
                 "CREATE TABLE IF NOT EXISTS v2TrackedEvents ( dbID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
                 "wasBroadcast INTEGER NOT NULL, timestamp REAL NOT NULL, eventType CHAR(50) NOT NULL, adID CHAR(50), "
                 "connStatus CHAR(20) NOT NULL, latitude REAL NOT NULL, longitude REAL NOT NULL, altitude REAL NOT NULL, "
                 "horizontalAccuracy REAL NOT NULL, verticalAccuracy REAL NOT NULL, isFirstEver INT NOT NULL, "
                 "isFirstForMonth INT NOT NULL, isFirstForDay INT NOT NULL, isFirstForHour INT NOT NULL, countForMonth "
                 "INT NOT NULL, countForDay INT NOT NULL, countForHour INT NOT NULL, runID INT NOT NULL, runNumber INT "
                 "NOT NULL, runDuration INT NOT NULL, adExit INT NOT NULL, userCount INT, userDuration INT, userDict "
                 "TEXT, stringValues TEXT, numericValues TEXT, durationValues TEXT, breadcrumbs TEXT, appVersion "
                 "CHAR(20), systemVersion CHAR(20), hardwareVersion CHAR(20), eventID INTEGER,adChildAdID CHAR(50), "
                 "adParentAdID CHAR(50), adIsAClone INT);  CREATE INDEX IF NOT EXISTS dbIDIndx ON "
                 "v2TrackedEvents(dbID);  CREATE INDEX IF NOT EXISTS timestampIndx ON v2TrackedEvents(timestamp); "
                 "CREATE TABLE IF NOT EXISTS eventMaxTimestamps (eventType CHAR(50) NOT NULL, maxTimestamp REAL NOT "
                 "NULL,countForMonth INT NOT NULL, countForDay INT NOT NULL, countForHour INT NOT NULL );",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* update = nullptr;
    // 35 columns: every column except the autoincrement dbID.
    std::string columns = "wasBroadcast, timestamp, eventType, adID, connStatus, latitude, longitude, altitude, "
                          "horizontalAccuracy, verticalAccuracy, isFirstEver, isFirstForMonth, isFirstForDay, "
                          "isFirstForHour, countForMonth, countForDay, countForHour, runID, runNumber, runDuration, "
                          "adExit, userCount, userDuration, userDict, stringValues, numericValues, durationValues, "
                          "breadcrumbs, appVersion, systemVersion, hardwareVersion, eventID, adChildAdID, "
                          "adParentAdID, adIsAClone";
    // One placeholder plus 34 more gives 35, one for each listed column.
    std::string values = "?";
    for (int i = 1; i < 35; ++i) values += ", ?";
    sqlite3_prepare_v2(db, ("INSERT INTO v2TrackedEvents (" + columns + ") VALUES (" + values + ");").c_str(), -1,
                       &insert, nullptr);
    sqlite3_prepare_v2(db,
                       "UPDATE eventMaxTimestamps set maxTimestamp = ?, countForMonth = ?, countForDay = ?, "
                       "countForHour = ? where eventType = ?;",
                       -1, &update, nullptr);
    // Dictionary texts in the old-style form, made once and bound as static text for every row.
    const std::string strings = "{\n    MMAdSlot = slot;\n    label = \"value 1\";\n}";
    const std::string numbers = "{\n    count = 1;\n}";
    for (auto _ : state) {
        state.PauseTiming();
        // Both tables are emptied, untimed, on every pass.
        sqlite3_exec(db, "DELETE FROM v2TrackedEvents; DELETE FROM eventMaxTimestamps;", nullptr, nullptr, nullptr);
        state.ResumeTiming();
        for (int i = 0; i < kEvents; ++i) {
            // One immediate transaction per event, matching how the queue writes each event.
            sqlite3_exec(db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr);
            // The type text is rebuilt for each event and bound with SQLITE_TRANSIENT, so SQLite
            // keeps its own copy.
            std::string type = "event " + std::to_string(i % 20);
            // p walks placeholders 1 to 35 in column order. The repeated groups below (5 location
            // doubles, 7 first-occurrence and count values, 3 zeros for adExit and the two user
            // columns, 3 version texts) must keep it in step with the column list. The run
            // duration gets i and the eventID gets 1000 + i.
            int p = 1;
            sqlite3_bind_int(insert, p++, 0);
            sqlite3_bind_double(insert, p++, 1767225600.0 + i);
            sqlite3_bind_text(insert, p++, type.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, p++, "(null)", -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, p++, "WiFiConnected", -1, SQLITE_STATIC);
            for (int k = 0; k < 5; ++k) sqlite3_bind_double(insert, p++, 0.0);
            for (int k = 0; k < 7; ++k) sqlite3_bind_int(insert, p++, 1);
            sqlite3_bind_int64(insert, p++, 800000000);
            sqlite3_bind_int(insert, p++, 1);
            sqlite3_bind_int64(insert, p++, i);
            for (int k = 0; k < 3; ++k) sqlite3_bind_int(insert, p++, 0);
            sqlite3_bind_text(insert, p++, "{}", -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, p++, strings.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, p++, numbers.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, p++, "{}", -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, p++, "{}", -1, SQLITE_STATIC);
            for (int k = 0; k < 3; ++k) sqlite3_bind_text(insert, p++, "1.0", -1, SQLITE_STATIC);
            sqlite3_bind_int64(insert, p++, 1000 + i);
            sqlite3_bind_text(insert, p++, "(null)", -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, p++, "(null)", -1, SQLITE_STATIC);
            sqlite3_bind_int(insert, p++, 0);
            // Step, then reset, so the prepared statement can run again. Its bindings are
            // overwritten for the next event.
            sqlite3_step(insert);
            sqlite3_reset(insert);
            // Statistics update for the event's type: a new max timestamp and counts of 1 for
            // month, day and hour.
            sqlite3_bind_double(update, 1, 1767225600.0 + i);
            for (int k = 2; k <= 4; ++k) sqlite3_bind_int(update, k, 1);
            sqlite3_bind_text(update, 5, type.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(update);
            sqlite3_reset(update);
            sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
        }
    }
    sqlite3_finalize(insert);
    sqlite3_finalize(update);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(PeerRawSQLite)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    char folder[] = "/tmp/varnex-medialets-queue-bench-XXXXXX";
    if (!::mkdtemp(folder)) return 1;
    std::string root = folder;
    platform::Sandbox::configure({root + "/bundle", root + "/home", root + "/device"});
    platform::createDirectory(platform::Sandbox::libraryDirectory());
    // The same run ID that the sample events and the peer's rows carry.
    MedialetsRunState::current()->runID = 800000000;

    bench::RatioReporter reporter;
    bool ran = bench::runBenchmarks(argc, argv, reporter, {"--benchmark_repetitions=3"});
    if (ran)
        reporter.printRatios("\nratio (our queue / raw SQLite, lower is better):", {{"OursQueueInsert", "PeerRawSQLite"}});
    platform::removeItem(root);
    return ran ? 0 : 1;
}
