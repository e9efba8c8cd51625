// A damaged tracking queue whose rows no statement reaches (a torn header, schema, root or
// interior page) keeps every event whose leaf page is intact: at least those SQLite's own
// recovery reads from the same bytes, run as its shell's .recover runs it (the file's schema as
// far as it reads, and a lost-and-found table for the rows on pages no table reaches).
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sqlite3recover.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/file_system.h"
#include "platform/foundation/sandbox.h"
#include "src/ads/medialets/analytics/recovered_copy.h"
#include "tests/src/ads/medialets/ads/damaged_database_files.h"
#include "tests/src/ads/medialets/analytics/medialets_test.h"

namespace {

using damaged_database_files::kPageSize;

std::size_t byteAt(const std::string& bytes, std::size_t at) { return std::size_t(std::uint8_t(bytes[at])); }
std::size_t twoBytesAt(const std::string& bytes, std::size_t at) { return byteAt(bytes, at) << 8 | byteAt(bytes, at + 1); }

void zeroPage(std::string& bytes, std::size_t page) {
    std::fill_n(bytes.begin() + std::ptrdiff_t((page - 1) * kPageSize), kPageSize, '\0');
}

// The timestamps (one per event, as text) of the events a query gives.
std::set<std::string> timestamps(const std::string& path, const std::string& query) {
    const std::vector<std::string> rows = damaged_database_files::readRows(path, query);
    return {rows.begin(), rows.end()};
}

// The events SQLite's own recovery reads from `bytes`: those of the table, and those it found on
// pages no table reaches.
std::set<std::string> eventsRecoveryReads(const std::string& bytes) {
    const std::string folder = platform::Sandbox::temporaryDirectory();
    const std::string damaged = folder + "/oracle.sql", recovered = folder + "/oracle-recovered.sql";
    platform::removeItem(recovered);
    EXPECT_TRUE(platform::writeFileAtomically(damaged, bytes));
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(damaged.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_recover* recovery = sqlite3_recover_init(db, "main", recovered.c_str());
    sqlite3_recover_config(recovery, SQLITE_RECOVER_LOST_AND_FOUND, const_cast<char*>("lost_and_found"));
    // Bytes it cannot open at all (a torn format byte) give none.
    sqlite3_recover_run(recovery);
    sqlite3_recover_finish(recovery);
    sqlite3_close(db);
    std::set<std::string> events =
        timestamps(recovered, "SELECT printf('%.3f', timestamp) FROM v2TrackedEvents WHERE eventType = 'filler';");
    for (const std::string& table : damaged_database_files::readRows(
             recovered, "SELECT name FROM sqlite_master WHERE name LIKE 'lost!_and!_found%' ESCAPE '!';"))
        events.merge(timestamps(recovered, "SELECT printf('%.3f', c2) FROM \"" + table + "\" WHERE c3 = 'filler';"));
    return events;
}

}  // namespace

class DamagedQueuePagesTest : private HomeInMemory, public MedialetsTest {
protected:
    static std::string queueFile() {
        return platform::Sandbox::libraryDirectory() + "/Medialets/MMTracking/MMTracking.sql";
    }

    static void removeQueueFiles() {
        const std::string file = queueFile(), folder = file.substr(0, file.rfind('/'));
        for (const std::string& entry : platform::contentsOfDirectory(folder).value_or(std::vector<std::string>{}))
            if (entry.starts_with("MMTracking.sql")) platform::removeItem(folder + "/" + entry);
    }

    // A queue of `events` events as the library writes them (one tracked, the rest copies of it,
    // each at a time of its own), made once per suite.
    const std::string& queueOf(std::size_t events) {
        static std::map<std::size_t, std::string> made;
        std::string& bytes = made[events];
        if (!bytes.empty()) return bytes;
        removeQueueFiles();
        start();
        manager()->reset();
        manager()->trackEventWithUserDict("filler", platform::Value::dictionary({{"label", std::string("value")}}));
        relaunch();
        const std::string file = queueFile();
        std::string columns;
        for (const std::string& name :
             damaged_database_files::readRows(file, "SELECT name FROM pragma_table_info('v2TrackedEvents');"))
            columns += (columns.empty() ? "" : ", ") +
                       (name == "dbID"        ? std::string("NULL")
                        : name == "eventID"   ? std::string("e.eventID + i")
                        : name == "timestamp" ? std::string("e.timestamp + i")
                                              : "e." + name);
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        const std::string copies = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                                   std::to_string(events - 1) + ") INSERT INTO v2TrackedEvents SELECT " + columns +
                                   " FROM v2TrackedEvents AS e, n WHERE e.eventType = 'filler';";
        EXPECT_EQ(sqlite3_exec(db, copies.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
        bytes = platform::readFileString(file).value_or("");
        removeQueueFiles();
        return bytes;
    }

    static std::size_t eventsRoot(const std::string& bytes) {
        const std::string path = platform::Sandbox::temporaryDirectory() + "/whole.sql";
        EXPECT_TRUE(platform::writeFileAtomically(path, bytes));
        const auto roots = damaged_database_files::readRows(path, "SELECT rootpage FROM sqlite_master WHERE name = 'v2TrackedEvents';");
        return roots.empty() ? 0 : std::stoul(roots.front());
    }
};

TEST_F(DamagedQueuePagesTest, EveryEventOnAnIntactLeafPageIsKeptWhateverHidesItFromStatements) {
    struct Damage {
        const char* name;
        std::size_t events;
        std::function<void(std::string&, std::size_t root)> apply;
    };
    const Damage damages[] = {
        {"the table's root page zeroed", 3000, [](std::string& bytes, std::size_t root) { zeroPage(bytes, root); }},
        {"the page size in the header changed", 3000, [](std::string& bytes, std::size_t) { bytes[16] = '\x20'; }},
        {"page 1's cell pointers overwritten", 3000,
         [](std::string& bytes, std::size_t) {
             const std::size_t pointers = byteAt(bytes, 100) == 0x0d ? 108 : 112;
             std::fill_n(bytes.begin() + std::ptrdiff_t(pointers), 2 * twoBytesAt(bytes, 103), '\x5a');
         }},
        {"page 1's schema records overwritten", 3000,
         [](std::string& bytes, std::size_t) {
             const std::size_t content = twoBytesAt(bytes, 105);
             std::fill(bytes.begin() + std::ptrdiff_t(content), bytes.begin() + std::ptrdiff_t(kPageSize), '\x5a');
         }},
        {"page 1 zeroed", 3000, [](std::string& bytes, std::size_t) { zeroPage(bytes, 1); }},
        {"one byte of the table's name in the schema torn", 3000,
         [](std::string& bytes, std::size_t) {
             // The schema record's type, then the name, the table's name, the root and the statement.
             const std::size_t at = bytes.find("tablev2TrackedEvents");
             ASSERT_LT(at, kPageSize);
             bytes[at + 9] = 'M';
         }},
        {"the header's reading format torn", 3000, [](std::string& bytes, std::size_t) { bytes[19] = '\x30'; }},
        {"an interior page under the root zeroed", 30000,
         [](std::string& bytes, std::size_t root) {
             const std::size_t at = (root - 1) * kPageSize;
             ASSERT_EQ(byteAt(bytes, at), 0x05u) << "the root is an interior page";
             const std::size_t cell = at + twoBytesAt(bytes, at + 12);
             const std::size_t child = byteAt(bytes, cell) << 24 | byteAt(bytes, cell + 1) << 16 |
                                       byteAt(bytes, cell + 2) << 8 | byteAt(bytes, cell + 3);
             ASSERT_EQ(byteAt(bytes, (child - 1) * kPageSize), 0x05u) << "its first child is an interior page";
             zeroPage(bytes, child);
         }},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        std::string bytes = queueOf(damage.events);
        damage.apply(bytes, eventsRoot(bytes));
        const std::set<std::string> recovered = eventsRecoveryReads(bytes);
        relaunch();
        removeQueueFiles();
        ASSERT_TRUE(platform::writeFileAtomically(queueFile(), bytes));
        log.clear();
        start();
        ASSERT_TRUE(manager()->trackedEventDB()->retrieveQueuedEvents());
        ASSERT_TRUE(platform::fileExists(queueFile() + ".damaged")) << "the damage was met";
        const std::set<std::string> kept =
            timestamps(queueFile(), "SELECT printf('%.3f', timestamp) FROM v2TrackedEvents WHERE eventType = 'filler';");
        std::vector<std::string> lost;
        std::set_difference(recovered.begin(), recovered.end(), kept.begin(), kept.end(), std::back_inserter(lost));
        EXPECT_TRUE(lost.empty()) << lost.size() << " of the " << recovered.size() << " events recovery reads are lost";
        EXPECT_GE(kept.size(), damage.events * 99 / 100) << "every event on an intact leaf page is kept";
        EXPECT_EQ(damaged_database_files::rowsIn(queueFile(), "SELECT count(*) FROM v2TrackedEvents WHERE eventType = 'filler';"),
                  kept.size())
            << "an event kept twice";
        relaunch();
    }
}

// The recovery reads the pages with the size it finds in them, whatever the header says: what the
// salvage spares it (the index pages) is found with the same size, or bytes inside a page would be
// taken for a page's kind and changed. Every value here is lines, whose byte is an index leaf's kind.
TEST_F(DamagedQueuePagesTest, AHeaderNamingASmallerPageSizeChangesNoValue) {
    constexpr int kRows = 2000;
    const std::string lines(300, '\n');
    const std::string path = platform::Sandbox::temporaryDirectory() + "/lines.sql";
    platform::removeItem(path);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const std::string make = "CREATE TABLE t (a INTEGER PRIMARY KEY, b TEXT); CREATE INDEX tb ON t(b); "
                             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                             std::to_string(kRows) + ") INSERT INTO t SELECT i, i || '" + lines + "' FROM n;";
    EXPECT_EQ(sqlite3_exec(db, make.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
    std::string bytes = platform::readFileString(path).value_or("");
    ASSERT_GT(bytes.size(), std::size_t(4 * 65536)) << "pages past those the recovery judges the size by";
    bytes[16] = '\x04';  // 1024
    ASSERT_TRUE(platform::writeFileAtomically(path, bytes));

    sqlite3* to = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &to), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(to, "CREATE TABLE t (a INTEGER PRIMARY KEY, b TEXT);", nullptr, nullptr, nullptr), SQLITE_OK);
    {
        const medialets::RecoveredCopy copy(path, to);
        std::vector<std::string> columns;
        int whole = 0, changed = 0;
        for (medialets::FoundRows::Cursor row = copy.rowsOf("t", columns).cursor(); row.next();)
            ++(row[2].bytes == std::to_string(row[0].integer) + lines ? whole : changed);
        EXPECT_EQ(changed, 0);
        EXPECT_EQ(whole, kRows);
    }
    sqlite3_close(to);
}

// Events deleted before the damage (sent, say) stay deleted: the pages their deletion freed keep
// their bytes where a file was written without overwriting deleted content, yet are not read.
TEST_F(DamagedQueuePagesTest, EventsOnPagesTheFileFreedAreNotReadBack) {
    const std::string path = platform::Sandbox::temporaryDirectory() + "/freed.sql";
    ASSERT_TRUE(platform::writeFileAtomically(path, queueOf(3000)));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "PRAGMA secure_delete = OFF; DELETE FROM v2TrackedEvents WHERE dbID <= 2000;", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    ASSERT_GT(damaged_database_files::rowsIn(path, "SELECT freelist_count FROM pragma_freelist_count;"), 10u);
    const std::set<std::string> left =
        timestamps(path, "SELECT printf('%.3f', timestamp) FROM v2TrackedEvents WHERE eventType = 'filler';");
    std::string bytes = platform::readFileString(path).value_or("");
    zeroPage(bytes, eventsRoot(bytes));

    ASSERT_TRUE(platform::createDirectory(queueFile().substr(0, queueFile().rfind('/'))));
    ASSERT_TRUE(platform::writeFileAtomically(queueFile(), bytes));
    start();
    ASSERT_TRUE(manager()->trackedEventDB()->retrieveQueuedEvents());
    ASSERT_TRUE(platform::fileExists(queueFile() + ".damaged")) << "the damage was met";
    const std::set<std::string> kept =
        timestamps(queueFile(), "SELECT printf('%.3f', timestamp) FROM v2TrackedEvents WHERE eventType = 'filler';");
    EXPECT_EQ(kept, left);
}
