// Choosing the next ad for a banner slot among 500 cached ads of its type with
// MedialetsAdServer::nextAdForAdView: the database query, a record per row, the display
// rules of each ad (its folder on disk, network, dates, time slices, run limit), the slot
// key pick and the weighted rotation. Compared in the same run with raw SQLite running the
// same SELECT on the same file and reading every column of every row.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <string>

#include "bench/support/ratio_report.h"
#include "bench/support/run_benchmarks.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/sandbox.h"
#include "src/ads/medialets/ads/medialets_ad_server.h"
#include "src/ads/medialets/ads/mm_cached_ad_database.h"

namespace {

// Number of cached ads of the banner type. It is also the row count the raw SELECT must return and
// the item count per call.
constexpr int kAds = 500;
constexpr int kBannerSlot = 3;

// Shared by cacheAds and OursNextAdForAdView. It is created in main after the sandbox is
// configured and released there before the temporary tree is removed.
std::shared_ptr<MedialetsAdServer> server;

// Inserts each ad's record through the server's own database and creates the ad's folder under the
// cached-ads folder. It returns false at the first failed insert, which makes main exit with 1.
// Weights cycle from 1 to 5; for example, ad 7 gets 3.
bool cacheAds() {
    for (int i = 0; i < kAds; ++i) {
        const std::string id = "ad-" + std::to_string(i);
        auto ad = MMCachedAd::initWithDictionary(platform::Value::dictionary({{"adID", id},
                                                                               {"adSlotType", kBannerSlot},
                                                                               {"mainFile", "index.html"},
                                                                               {"displaysCloseButton", false},
                                                                               {"adWeight", double(1 + i % 5)},
                                                                               {"endDate", 4000000000.0}}));
        if (!server->adDB()->insertCachedAd(*ad)) return false;
        platform::createDirectory(MedialetsAdServer::cachedAdsFolderPath() + "/" + id);
    }
    return true;
}

// Each call runs the whole choice for the banner slot keyed "home", and a null result marks an
// error. Items count the 500 candidates, matching the peer's rows.
void OursNextAdForAdView(benchmark::State& state) {
    MedialetsAdSlot slot;
    slot.adSlotType = kBannerSlot;
    slot.adSlotKey = "home";
    for (auto _ : state) {
        auto ad = server->nextAdForAdView(slot);
        if (!ad) state.SkipWithError("no ad chosen");
        benchmark::DoNotOptimize(ad);
    }
    state.SetItemsProcessed(state.iterations() * kAds);
}
BENCHMARK(OursNextAdForAdView)->Unit(benchmark::kMicrosecond);

void PeerRawSQLiteSelect(benchmark::State& state) {
    // Opens the server's own database file read-only and prepares the same query once, outside the
    // loop.
    const std::string path = MedialetsAdServer::cachedAdsFolderPath() + "/MMAdCache.sql";
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT * FROM cachedAds WHERE impressions < maxImpressions and adSlotType = ? ORDER BY "
                       "lastDisplayTimestamp ASC;",
                       -1, &select, nullptr);
    for (auto _ : state) {
        // Binding on every pass keeps the per-call cost of a parameterized query inside the timed
        // work.
        sqlite3_bind_int(select, 1, kBannerSlot);
        std::size_t bytes = 0;
        int rows = 0;
        while (sqlite3_step(select) == SQLITE_ROW) {
            ++rows;
            // Every column of every row is fetched as a blob and its byte count summed, so no
            // value read can be skipped.
            for (int c = 0, n = sqlite3_column_count(select); c < n; ++c) {
                benchmark::DoNotOptimize(sqlite3_column_blob(select, c));
                bytes += std::size_t(sqlite3_column_bytes(select, c));
            }
        }
        // Reset after the rows run out, so the statement can be stepped again on the next pass.
        // Any row count other than 500 then marks an error.
        sqlite3_reset(select);
        if (rows != kAds) state.SkipWithError("rows missing");
        benchmark::DoNotOptimize(bytes);
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kAds);
}
BENCHMARK(PeerRawSQLiteSelect)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    char folder[] = "/tmp/varnex-medialets-selection-bench-XXXXXX";
    if (!::mkdtemp(folder)) return 1;
    const std::string root = folder;
    platform::Sandbox::configure({root + "/bundle", root + "/home", root + "/device"});
    // The library folder is created before the server is.
    platform::createDirectory(platform::Sandbox::libraryDirectory());
    server = MedialetsAdServer::create();
    if (!server || !cacheAds()) return 1;

    bench::RatioReporter reporter;
    bool ran = bench::runBenchmarks(argc, argv, reporter, {"--benchmark_repetitions=3"});
    if (ran)
        reporter.printRatios("\nratio (our selection / raw SQLite SELECT, lower is better):",
                             {{"OursNextAdForAdView", "PeerRawSQLiteSelect"}});
    server.reset();
    platform::removeItem(root);
    return ran ? 0 : 1;
}
