// The opening of a damaged tracking queue of 70,000 events, on the main thread: the queue
// object made over a file whose pages are torn as a power cut leaves them (600 bytes of one
// pattern at offset 200 of every fifth page from page 4), so the opening meets the damage,
// sets the file aside and copies the rows that still read into a new one. One figure, the
// opening's cost (the goal: within 1 s), and the rows it kept.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/ratio_report.h"
#include "bench/support/run_benchmarks.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/value.h"
#include "src/ads/medialets/analytics/medialets_run_state.h"
#include "src/ads/medialets/analytics/medialets_tracked_event_database.h"
#include "src/ads/medialets/analytics/mm_sqlite3_db.h"

namespace {

constexpr int kEvents = 70000;
constexpr std::size_t kPageSize = 4096;  // SQLite's default, which the queue keeps

std::string queuePath() {
    return MMSQLite3DB::databasePath(MedialetsTrackedEventDatabase::DBName, MedialetsTrackedEventDatabase::V2DBDocSubdir);
}

void removeQueueFiles() {
    const std::string path = queuePath(), folder = path.substr(0, path.rfind('/'));
    for (const std::string& entry : platform::contentsOfDirectory(folder).value_or(std::vector<std::string>{}))
        if (MMSQLite3DB::isFileOfDatabase(entry, MedialetsTrackedEventDatabase::DBName))
            platform::removeItem(folder + "/" + entry);
}

// A queue of 70,000 events as the library writes them (one written by it, the rest copies of
// it under keys, identifiers, times and types of their own), its pages then torn.
std::string tornQueue() {
    removeQueueFiles();
    {
        MedialetsTrackedEventDatabase queue;
        MedialetsTrackedEvent event;
        event.eventType = "event 0";
        event.timestamp = platform::Date{1767225600.0};
        event.connStatus = "WiFiConnected";
        event.stringValues = platform::Value::dictionary({{"MMAdSlot", "slot"}, {"label", "value"}});
        event.numericValues = platform::Value::dictionary({{"count", 1}});
        if (!queue.insertTrackedEventToQueue(event)) std::abort();
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(queuePath().c_str(), &db) != SQLITE_OK) std::abort();
    std::string columns;
    sqlite3_stmt* info = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info('v2TrackedEvents');", -1, &info, nullptr);
    while (sqlite3_step(info) == SQLITE_ROW) {
        const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(info, 0));
        columns += columns.empty() ? "" : ", ";
        columns += name == "dbID"        ? std::string("NULL")
                   : name == "eventID"   ? std::string("e.eventID + i")
                   : name == "timestamp" ? std::string("e.timestamp + i")
                   : name == "eventType" ? std::string("'event ' || (i % 20)")
                                         : "e." + name;
    }
    sqlite3_finalize(info);
    const std::string copies = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                               std::to_string(kEvents - 1) + ") INSERT INTO v2TrackedEvents SELECT " + columns +
                               " FROM v2TrackedEvents AS e, n WHERE e.dbID = 1;";
    if (sqlite3_exec(db, copies.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
    sqlite3_close(db);
    std::string bytes = platform::readFileString(queuePath()).value_or("");
    removeQueueFiles();
    for (std::size_t page = 4; page * kPageSize <= bytes.size(); page += 5)
        std::fill_n(bytes.begin() + std::ptrdiff_t((page - 1) * kPageSize + 200), 600, '\x5a');
    return bytes;
}

std::size_t rowsInQueue() {
    sqlite3* db = nullptr;
    sqlite3_stmt* count = nullptr;
    std::size_t rows = 0;
    if (sqlite3_open_v2(queuePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT count(*) FROM v2TrackedEvents;", -1, &count, nullptr) == SQLITE_OK &&
        sqlite3_step(count) == SQLITE_ROW)
        rows = std::size_t(sqlite3_column_int64(count, 0));
    sqlite3_finalize(count);
    sqlite3_close(db);
    return rows;
}

void OursDamagedQueueOpening(benchmark::State& state) {
    static const std::string torn = tornQueue();
    MedialetsRunState::current()->isFirstRun = false;
    for (auto _ : state) {
        state.PauseTiming();
        removeQueueFiles();
        if (!platform::writeFileAtomically(queuePath(), std::string_view(torn))) std::abort();
        state.ResumeTiming();
        {
            MedialetsTrackedEventDatabase queue;
            benchmark::DoNotOptimize(queue.dbOK());
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.counters["rows kept"] = double(rowsInQueue());
    state.counters["damaged copy set aside"] = platform::fileExists(queuePath() + ".damaged") ? 1 : 0;
}
BENCHMARK(OursDamagedQueueOpening)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    char folder[] = "/tmp/varnex-medialets-damaged-queue-bench-XXXXXX";
    if (!::mkdtemp(folder)) return 1;
    const std::string root = folder;
    platform::Sandbox::configure({root + "/bundle", root + "/home", root + "/device"});
    platform::createDirectory(platform::Sandbox::libraryDirectory());
    MedialetsRunState::current()->runID = 800000000;
    bench::RatioReporter reporter;
    const bool ran = bench::runBenchmarks(argc, argv, reporter, {"--benchmark_repetitions=5"});
    platform::removeItem(root);
    return ran ? 0 : 1;
}
