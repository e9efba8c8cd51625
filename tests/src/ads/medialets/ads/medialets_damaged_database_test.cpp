// A damaged database file of any of the library's three databases (the tracking queue, the
// ad cache, the close-button cache) is set aside at opening, and the next row is stored in a
// new file. Damage found only after opening (torn or zeroed pages past the schema, a cut
// file) is set aside the same way, keeping the rows that still read; on a disk out of room,
// those that fit, and the rest at the next opening.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "platform/foundation/file_system.h"
#include "platform/foundation/sandbox.h"
#include "src/ads/medialets/ads/medialets_ad_server.h"
#include "src/ads/medialets/ads/mm_cached_ad_database.h"
#include "src/ads/medialets/ads/mm_cached_close_button_database.h"
#include "src/ads/medialets/analytics/medialets_tracked_event_database.h"
#include "src/ads/medialets/analytics/medialets_event.h"
#include "tests/src/ads/medialets/ads/damaged_database_files.h"
#include "tests/src/ads/medialets/analytics/medialets_test.h"
#include "tests/support/child_process.h"

namespace {

std::string garbage() { return std::string(4096, '\x5a'); }

// A real database file with a few pages of rows, its second half cut off.
std::string cutDatabase() {
    const std::string path = platform::Sandbox::temporaryDirectory() + "/whole.sql";
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db,
                           "CREATE TABLE filler (b BLOB);"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 64) "
                           "INSERT INTO filler SELECT zeroblob(1000) FROM n;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    std::string bytes = platform::readFileString(path).value_or("");
    platform::removeItem(path);
    return bytes.substr(0, bytes.size() / 2);
}

}  // namespace

class DamagedDatabaseTest : public MedialetsTest {
protected:
    static std::string queueFile() {
        return platform::Sandbox::libraryDirectory() + "/Medialets/MMTracking/MMTracking.sql";
    }
    // A past run's queue at `file`: an event padded to 400 bytes, copied into some 300 rows,
    // each under an identifier of its own.
    static void fillThePastRunsQueue(const std::string& file) {
        start();
        manager()->reset();
        manager()->trackEventWithUserDict("filler", platform::Value::dictionary({{"pad", std::string(400, 'p')}}));
        damaged_database_files::copyTheRow(file, "v2TrackedEvents", "dbID = NULL, eventID = eventID + #");
    }
};

TEST_F(DamagedDatabaseTest, ADamagedFileIsSetAsideAndANewOneStarted) {
    struct Database {
        const char* name;
        std::string folder;
        std::string file;
        // Opens the database as the library does and stores one row; true when it went in.
        std::function<bool()> storeARow;
    };
    const Database databases[] = {
        {"tracking queue", platform::Sandbox::libraryDirectory() + "/Medialets/MMTracking", "MMTracking.sql",
         [] {
             start();
             manager()->trackEvent("tap");
             auto queued = manager()->trackedEventDB()->retrieveQueuedEvents();
             return queued && !queued->empty() && queued->back().eventType == "tap";
         }},
        {"ad cache", MedialetsAdServer::cachedAdsFolderPath(), "MMAdCache.sql",
         [] {
             auto ad = MMCachedAd::initWithDictionary(platform::Value::dictionary({{"adID", "ad-1"}, {"adSlotType", 3}}));
             return MMCachedAdDatabase::sharedInstance()->insertCachedAd(*ad);
         }},
        {"close-button cache", MedialetsAdServer::cachedCloseButtonsFolderPath(), "MMCloseButtonCache.sql",
         [] {
             return MMCachedCloseButtonDatabase::sharedInstance()->insertCachedCloseButton(
                 MMCachedCloseButton::fromSkinPropertyList("Skin", platform::Value()));
         }},
    };
    const std::pair<const char*, std::string> damages[] = {{"garbage", garbage()}, {"cut", cutDatabase()}};
    for (const Database& database : databases) {
        for (const auto& [damage, bytes] : damages) {
            SCOPED_TRACE(std::string(database.name) + ", " + damage);
            relaunch();
            log.clear();
            const std::string file = database.folder + "/" + database.file;
            ASSERT_TRUE(platform::createDirectory(database.folder));
            ASSERT_TRUE(platform::writeFileAtomically(file, std::string_view(bytes)));

            EXPECT_TRUE(database.storeARow());
            EXPECT_EQ(platform::readFileString(file + ".damaged"), bytes);
            EXPECT_EQ(linesContaining("is damaged"), 1u);
            EXPECT_TRUE(log.contains("*MMT* database '" + file + "' is damaged"));
        }
    }
}

namespace {

std::string halfCut(std::string bytes) { return bytes.substr(0, bytes.size() / damaged_database_files::kPageSize / 2 * damaged_database_files::kPageSize); }

// The page in the middle of the file, well past the schema, all zeros.
std::string zeroedPage(std::string bytes) {
    std::size_t page = bytes.size() / damaged_database_files::kPageSize / 2;
    std::fill_n(bytes.begin() + std::ptrdiff_t(page * damaged_database_files::kPageSize), damaged_database_files::kPageSize, '\0');
    return bytes;
}

std::string integrityOf(const std::string& path) {
    sqlite3* db = nullptr;
    std::string result;
    if (sqlite3_open(path.c_str(), &db) == SQLITE_OK)
        sqlite3_exec(
            db, "PRAGMA integrity_check;",
            [](void* out, int, char** values, char**) {
                *static_cast<std::string*>(out) += values[0] ? values[0] : "";
                return 0;
            },
            &result, nullptr);
    sqlite3_close(db);
    return result;
}

std::size_t queuedCount() {
    auto queued = MedialetsAnalyticsManager::sharedInstance()->trackedEventDB()->retrieveQueuedEvents();
    return queued ? queued->size() : 0;
}

void removeQueueFiles(const std::string& file) {
    const std::string folder = file.substr(0, file.rfind('/'));
    for (const std::string& entry : platform::contentsOfDirectory(folder).value_or(std::vector<std::string>{}))
        platform::removeItem(folder + "/" + entry);
}

std::size_t cachedCount() {
    auto ads = MMCachedAdDatabase::sharedInstance()->retrieveAllAds();
    return ads ? ads->size() : 0;
}

}  // namespace

TEST_F(DamagedDatabaseTest, DamageFoundAfterOpeningIsSetAsideKeepingWhatStillReads) {
    struct Store {
        const char* name;
        std::string file;
        // 300 rows of a past run, as the library writes them.
        std::function<void(const std::string& file)> fill;
        // Opens the store as the library does, adds one new row and reads every row (as an
        // upload or an ad selection does); true when the new row is among them.
        std::function<bool()> addOne;
        std::function<std::size_t()> count;
    };
    const std::string pad(400, 'p');
    const Store stores[] = {
        {"tracking queue", queueFile(), fillThePastRunsQueue,
         [] {
             start();
             manager()->trackEvent("after the damage");
             auto queued = manager()->trackedEventDB()->retrieveQueuedEvents();
             return queued && std::any_of(queued->begin(), queued->end(),
                                          [](const auto& e) { return e.eventType == "after the damage"; });
         },
         queuedCount},
        {"ad cache", MedialetsAdServer::cachedAdsFolderPath() + "/MMAdCache.sql",
         [&](const std::string& file) {
             auto ad = MMCachedAd::initWithDictionary(
                 platform::Value::dictionary({{"adID", "ad-0"}, {"adSlotType", 3}, {"clickThroughURLString", pad}}));
             ASSERT_TRUE(MMCachedAdDatabase::sharedInstance()->insertCachedAd(*ad));
             damaged_database_files::copyTheRow(file, "cachedAds", "adID = 'ad-#'");
         },
         [] {
             auto ad = MMCachedAd::initWithDictionary(platform::Value::dictionary({{"adID", "new"}, {"adSlotType", 3}}));
             auto cache = MMCachedAdDatabase::sharedInstance();
             cache->updateOrInsertCachedAd(*ad);
             auto ads = cache->retrieveAllAds();
             return ads && std::any_of(ads->begin(), ads->end(), [](const auto& a) { return a->adID == "new"; });
         },
         cachedCount},
    };
    struct Damage {
        const char* name;
        std::string (*apply)(std::string);
        // Of the 300 rows, at least this many are on pages that still read.
        std::size_t kept;
    };
    const Damage damages[] = {{"torn pages", damaged_database_files::tornPages, 250}, {"cut in half", halfCut, 100}, {"a zeroed page", zeroedPage, 280}};
    for (const Store& store : stores) {
        relaunch();
        store.fill(store.file);
        relaunch();
        const std::string whole = platform::readFileString(store.file).value_or("");
        ASSERT_GT(whole.size(), 20 * damaged_database_files::kPageSize) << store.name;
        for (const Damage& damage : damages) {
            SCOPED_TRACE(std::string(store.name) + ", " + damage.name);
            relaunch();
            setLogLevel("");  // the line is one users see
            platform::removeItem(store.file + ".damaged");
            ASSERT_TRUE(platform::writeFileAtomically(store.file, damage.apply(whole)));
            log.clear();

            EXPECT_TRUE(store.addOne());
            EXPECT_TRUE(platform::fileExists(store.file + ".damaged"));
            EXPECT_EQ(linesContaining("is damaged"), 1u);
            EXPECT_TRUE(log.contains("*MMT* database '" + store.file + "' is damaged ('database disk image is malformed')"))
                << "SQLite's reason";
            EXPECT_GE(store.count(), damage.kept);

            // The new file is whole, and the next launch finds it so.
            relaunch();
            log.clear();
            EXPECT_EQ(integrityOf(store.file), "ok");
            EXPECT_TRUE(store.addOne());
            EXPECT_EQ(linesContaining("is damaged"), 0u);
        }
    }
}

TEST_F(DamagedDatabaseTest, ASalvageOutOfRoomKeepsWhatFitsAndTheRestAtTheNextOpening) {
    const std::string file = queueFile();
    fillThePastRunsQueue(file);
    relaunch();
    ASSERT_TRUE(platform::writeFileAtomically(file, damaged_database_files::tornPages(platform::readFileString(file).value_or(""))));
    setLogLevel("");

    // The queue meets the damage where its new file may not grow past 64 KB.
    const int status = testsupport::inChild(64 * 1024, [&] {
        MedialetsTrackedEventDatabase queue;
        queue.retrieveQueuedEvents();
        return log.contains("could not be written") && log.contains("to be copied at the next opening") ? 0 : 1;
    });
    EXPECT_EQ(status, 0) << "the line says what was not kept";
    const std::string count = "SELECT count(*) FROM v2TrackedEvents;";
    const std::size_t kept = damaged_database_files::rowsIn(file, count);
    EXPECT_GT(kept, 20u) << "what fits is kept";
    EXPECT_LT(kept, 250u);
    const std::string waiting = file + ".unsalvaged-1";
    ASSERT_TRUE(platform::fileExists(waiting));

    // The next launch, with room again.
    relaunch();
    log.clear();
    start();
    EXPECT_GE(queuedCount(), 250u) << "the rest came in at the next opening";
    const std::string fillers = " FROM v2TrackedEvents WHERE eventType = 'filler';";
    EXPECT_EQ(damaged_database_files::rowsIn(file, "SELECT count(DISTINCT eventID)" + fillers), damaged_database_files::rowsIn(file, "SELECT count(*)" + fillers))
        << "no row twice";
    EXPECT_FALSE(platform::fileExists(waiting));
    EXPECT_EQ(linesContaining("that could not be written before"), 1u);
}

TEST_F(DamagedDatabaseTest, ATornCloseButtonCacheIsSalvagedAtTheReadingThatMeetsTheDamage) {
    const std::string file = MedialetsAdServer::cachedCloseButtonsFolderPath() + "/MMCloseButtonCache.sql";
    ASSERT_TRUE(MMCachedCloseButtonDatabase::sharedInstance()->insertCachedCloseButton(MMCachedCloseButton::fromSkinPropertyList(
        "skin-0", platform::Value::dictionary({{"horizonalAdAsset", std::string(400, 'p')}}))));
    damaged_database_files::copyTheRow(file, "cachedCloseButtons", "closebuttonName = 'skin-#'");
    relaunch();
    ASSERT_TRUE(platform::writeFileAtomically(file, damaged_database_files::tornPages(platform::readFileString(file).value_or(""))));
    // The one reading that meets the torn page answers with what the salvage kept, not with the
    // rows before the tear.
    const auto skins = MMCachedCloseButtonDatabase::sharedInstance()->retrieveAllCloseButtons();
    ASSERT_TRUE(skins);
    EXPECT_GE(skins->size(), 250u);
    EXPECT_TRUE(platform::fileExists(file + ".damaged"));
}

TEST_F(DamagedDatabaseTest, RowsTheDamageGaveOneKeyOrOneIdentifierAreEachKeptAsTheirOwn) {
    // 300 events of a past run, each of its own type; a tear gave six of them one identifier.
    const std::string file = queueFile();
    fillThePastRunsQueue(file);
    relaunch();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db,
                           "UPDATE v2TrackedEvents SET eventType = 'event ' || dbID;"
                           "UPDATE v2TrackedEvents SET eventID = 0x5A5A5A5A5A5A WHERE dbID BETWEEN 100 AND 105;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    const std::vector<std::string> keys = damaged_database_files::readRows(file, "SELECT dbID FROM v2TrackedEvents;");
    const std::string whole = platform::readFileString(file).value_or("");
    const auto cells = damaged_database_files::leafCells(whole);
    // Row 28's key became that of another event, and a page further on was torn: past the
    // raised key, or before it (the rows between then read only by their keys); or with the
    // first row broken too, so that nothing reads in table order and every search starts from
    // nothing.
    struct Damage {
        std::int64_t raisedTo, tornAt;
        bool firstRowBroken = false;
    };
    for (const Damage damage : {Damage{52, 250}, Damage{127, 80}, Damage{52, 127, true}}) {
        SCOPED_TRACE("row 28 as " + std::to_string(damage.raisedTo) + ", the page of " + std::to_string(damage.tornAt) +
                     " torn" + (damage.firstRowBroken ? ", the first row broken" : ""));
        ASSERT_EQ(cells.count(28), 1u);
        ASSERT_EQ(cells.count(damage.tornAt), 1u);
        ASSERT_NE(cells.find(28)->second.page, cells.find(damage.raisedTo)->second.page);
        std::string bytes = whole;
        bytes[cells.find(28)->second.rowidAt] = char(damage.raisedTo);
        const std::size_t torn = cells.find(damage.tornAt)->second.page;
        ASSERT_NE(torn, cells.find(damage.raisedTo)->second.page);
        std::fill_n(bytes.begin() + std::ptrdiff_t((torn - 1) * damaged_database_files::kPageSize),
                    damaged_database_files::kPageSize, '\0');
        // The first row's record header made longer than the record (its size's first byte
        // past its one-byte key). Its page is that of the first key no other table holds.
        if (damage.firstRowBroken) {
            const std::int64_t firstKey = std::stoll(keys.front());
            const auto once = std::find_if(cells.begin(), cells.end(),
                                           [&](const auto& cell) { return cells.count(cell.first) == 1; });
            ASSERT_NE(once, cells.end());
            const auto first = std::find_if(cells.lower_bound(firstKey), cells.upper_bound(firstKey),
                                            [&](const auto& cell) { return cell.second.page == once->second.page; });
            ASSERT_NE(first, cells.upper_bound(firstKey));
            ASSERT_LT(firstKey, 128);
            bytes[first->second.rowidAt + 1] = '\xff';
        }
        // The salvage at once, or on a full disk first (the copy then read again at the next opening).
        for (const rlim_t room : {rlim_t(RLIM_INFINITY), rlim_t(64 * 1024)}) {
            SCOPED_TRACE(room == RLIM_INFINITY ? "room" : "a full disk first");
            relaunch();
            removeQueueFiles(file);
            ASSERT_TRUE(platform::writeFileAtomically(file, bytes));
            if (damage.firstRowBroken) {
                ASSERT_TRUE(damaged_database_files::readRows(file, "SELECT * FROM v2TrackedEvents NOT INDEXED;").empty())
                    << "nothing reads in table order";
            }
            setLogLevel("");  // the line is one users see
            log.clear();
            if (room != RLIM_INFINITY) {
                EXPECT_EQ(testsupport::inChild(room,
                                               [&] {
                                                   MedialetsTrackedEventDatabase queue;
                                                   queue.retrieveQueuedEvents();
                                                   return platform::fileExists(file + ".unsalvaged-1") ? 0 : 1;
                                               }),
                          0)
                    << "the copy waits";
                relaunch();
            }
            start();
            ASSERT_TRUE(manager()->trackedEventDB()->retrieveQueuedEvents());
            ASSERT_TRUE(platform::fileExists(file + ".damaged")) << "the damage was met and its rows taken";
            std::map<std::string, int> rows;
            for (const std::string& type :
                 damaged_database_files::readRows(file, "SELECT eventType FROM v2TrackedEvents;"))
                ++rows[type];
            for (const std::string& key : keys) {
                const bool broken = damage.firstRowBroken && key == keys.front();
                if (broken || cells.lower_bound(std::stoll(key))->second.page == torn) continue;
                const std::string type = "event " + key;
                EXPECT_EQ(rows.count(type) ? rows[type] : 0, 1) << type;
            }
            EXPECT_EQ(damaged_database_files::rowsIn(
                          file, "SELECT count(*) - count(DISTINCT eventID) FROM v2TrackedEvents;"),
                      0u)
                << "identifiers held by two events";
            if (room == RLIM_INFINITY) {
                // (A broken row that still shows on its page is said too, as refused.)
                EXPECT_EQ(linesContaining("(1 of them under a new key, theirs being another row's; 5 of them with a "
                                          "new identifier, theirs being another row's"),
                          1u);
                // The events counted apart from the statistics' rows.
                const std::size_t events = damaged_database_files::rowsIn(
                    file, "SELECT count(*) FROM v2TrackedEvents WHERE eventType LIKE 'event %';");
                EXPECT_EQ(linesContaining("a new one started with the " + std::to_string(events) +
                                          " rows of 'v2TrackedEvents', "),
                          1u);
            }
        }
    }
}

namespace {

// Hands the test's home to an unprivileged user and becomes that user, where the process runs
// with privileges (which read any folder); false when it could not.
bool actAsAnUnprivilegedUser(const std::string& home) {
    if (::geteuid() != 0) return true;
    constexpr uid_t kNobody = 65534;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(home, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (::lchown(it->path().c_str(), kNobody, kNobody) != 0) return false;
    return !error && ::lchown(home.c_str(), kNobody, kNobody) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
}

}  // namespace

TEST_F(DamagedDatabaseTest, ADamagedCacheInAFolderThatCannotBeLockedIsSaidSo) {
    const std::string folder = MedialetsAdServer::cachedAdsFolderPath(), file = folder + "/MMAdCache.sql";
    ASSERT_TRUE(platform::createDirectory(folder));
    ASSERT_TRUE(platform::writeFileAtomically(file, garbage()));
    setLogLevel("");  // the line is one users see
    relaunch();
    log.clear();
    // A folder the process can write to and pass through but not read.
    const int status = testsupport::inChild(RLIM_INFINITY, [&] {
        if (!actAsAnUnprivilegedUser(home.root()) || ::chmod(folder.c_str(), 0300) != 0) return 10;
        auto ad = MMCachedAd::initWithDictionary(platform::Value::dictionary({{"adID", "ad-1"}, {"adSlotType", 3}}));
        auto cache = MMCachedAdDatabase::sharedInstance();
        cache->insertCachedAd(*ad);
        cache->retrieveAllAds();
        return linesContaining("database '" + file + "' cannot be salvaged: its folder cannot be locked (Permission "
                               "denied); it is tried again at its next use.") == 1
                   ? 0
                   : 1;
    });
    EXPECT_EQ(status, 0);
}

TEST_F(DamagedDatabaseTest, ADamagedQueueInAFolderThatCannotBeListedReplacesNoWaitingCopy) {
    // The copy of an earlier damage waits with its rows, and the queue is damaged again.
    const std::string file = queueFile(), folder = file.substr(0, file.rfind('/'));
    fillThePastRunsQueue(file);
    relaunch();
    ASSERT_TRUE(platform::moveItem(file, file + ".unsalvaged-1"));
    ASSERT_TRUE(platform::writeFileAtomically(file, garbage()));
    const std::size_t waiting = damaged_database_files::rowsIn(file + ".unsalvaged-1", "SELECT count(*) FROM v2TrackedEvents;");
    ASSERT_GE(waiting, 300u);
    setLogLevel("");  // the line is one users see
    log.clear();
    // A folder the process can write to and pass through but not read.
    const int status = testsupport::inChild(RLIM_INFINITY, [&] {
        if (!actAsAnUnprivilegedUser(home.root()) || ::chmod(folder.c_str(), 0300) != 0) return 10;
        MedialetsTrackedEventDatabase queue;
        queue.retrieveQueuedEvents();
        if (damaged_database_files::rowsIn(file, "SELECT count(*) FROM v2TrackedEvents;") != waiting) return 1;
        if (linesContaining("database '" + file + "': its folder cannot be listed (") != 1) return 2;
        return 0;
    });
    EXPECT_EQ(status, 0) << "1: the waiting copy's rows are not all in the queue; 2: the folder is not said once";
}

TEST_F(DamagedDatabaseTest, TwoCopiesWhoseLargestIdentifierIsOneGiveOutNoIdentifierTwice) {
    // A first damage's copy waits; the file after it is damaged too. In each, a tear gave six
    // events one identifier, the largest of both files: the fresh identifiers of one copy must
    // start past those of the other, and an identifier an event of the first copy holds is
    // taken for the second's.
    const std::string file = queueFile();
    auto fill = [&](const std::string& name, int keysFrom) {
        fillThePastRunsQueue(file);
        relaunch();
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        const std::string sql = "UPDATE v2TrackedEvents SET eventType = '" + name + " ' || dbID;"
                                "UPDATE v2TrackedEvents SET dbID = dbID + " + std::to_string(keysFrom) +
                                ", eventID = eventID + " + std::to_string(keysFrom) + ";"
                                "UPDATE v2TrackedEvents SET eventID = 0x5A5A5A5A5A5A WHERE dbID % 1000 BETWEEN 100 AND 105;";
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    };
    // (The first put where no opening takes it until the second is made.)
    const std::string first = platform::Sandbox::temporaryDirectory() + "/first.sql";
    fill("first", 0);
    ASSERT_TRUE(platform::moveItem(file, first));
    fill("second", 1000);
    // The second file's page of row 1250 torn.
    std::string bytes = platform::readFileString(file).value_or("");
    const auto cells = damaged_database_files::leafCells(bytes);
    ASSERT_EQ(cells.count(1250), 1u);
    const std::size_t torn = cells.find(1250)->second.page;
    std::fill_n(bytes.begin() + std::ptrdiff_t((torn - 1) * damaged_database_files::kPageSize),
                damaged_database_files::kPageSize, '\0');
    ASSERT_TRUE(platform::writeFileAtomically(file, bytes));
    ASSERT_TRUE(platform::moveItem(first, file + ".unsalvaged-1"));
    // The first copy is locked by another connection while the queue opens, so it still waits
    // when the reading meets the damage: both copies are then taken into one new file.
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open((file + ".unsalvaged-1").c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
    start();
    sqlite3_exec(holder, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    ASSERT_TRUE(platform::fileExists(file + ".unsalvaged-1"));
    ASSERT_TRUE(manager()->trackedEventDB()->retrieveQueuedEvents());
    EXPECT_FALSE(platform::fileExists(file + ".unsalvaged-1")) << "both copies taken";
    EXPECT_EQ(damaged_database_files::rowsIn(file, "SELECT count(*) FROM v2TrackedEvents WHERE eventType LIKE 'first %';"),
              300u);
    EXPECT_GE(damaged_database_files::rowsIn(file, "SELECT count(*) FROM v2TrackedEvents WHERE eventType LIKE 'second %';"),
              250u);
    // The torn one's five of the first copy, and all six of the second (the one that kept it in
    // the first holds it), at least; more where the two files' own identifiers overlap.
    EXPECT_GE(damaged_database_files::rowsIn(file, "SELECT count(*) FROM v2TrackedEvents WHERE eventID > 0x5A5A5A5A5A5A;"),
              11u);
    EXPECT_EQ(damaged_database_files::rowsIn(file, "SELECT count(*) FROM v2TrackedEvents WHERE eventID = 0x5A5A5A5A5A5A;"),
              1u);
    EXPECT_EQ(damaged_database_files::rowsIn(file, "SELECT count(*) - count(DISTINCT eventID) FROM v2TrackedEvents;"), 0u)
        << "identifiers held by two events";
}
