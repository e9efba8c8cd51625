// A damaged tracking queue or ad cache keeps every row that still reads exactly once, whatever
// stops its salvage: a disk out of room at any size, a kill at any point, another process
// writing meanwhile, a copy that is no file to read. Each test counts, across all openings,
// every row that reads and every event a writer was told was tracked: each is in the store
// once, or (an event) was confirmed as sent once; no event identifier is held by two events.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/file_system.h"
#include "platform/foundation/sandbox.h"
#include "src/ads/medialets/ads/medialets_ad_server.h"
#include "src/ads/medialets/ads/mm_cached_ad_database.h"
#include "src/ads/medialets/analytics/medialets_tracked_event_database.h"
#include "src/ads/medialets/analytics/sqlite_salvage.h"
#include "tests/src/ads/medialets/ads/damaged_database_files.h"
#include "tests/src/ads/medialets/analytics/medialets_test.h"
#include "tests/support/child_process.h"

namespace {

// What must come through: the keys of rows that read or of events a writer was told were
// tracked, and those confirmed as sent.
struct Ledger {
    std::set<std::string> expected;
    std::set<std::string> confirmed;

    // As lines "e KEY" and "c KEY", for a child process to hand back.
    std::string text() const {
        std::string lines;
        for (const std::string& key : expected) lines += "e " + key + "\n";
        for (const std::string& key : confirmed) lines += "c " + key + "\n";
        return lines;
    }
    void add(const std::string& lines) {
        for (std::size_t at = 0, end; (end = lines.find('\n', at)) != std::string::npos; at = end + 1)
            (lines[at] == 'e' ? expected : confirmed).insert(lines.substr(at + 2, end - at - 2));
    }
};

// Each row of `table` that reads whole, by rowid (1 to 1,000): its key, and all its values as text.
std::map<std::string, std::string> rowsByRowid(const std::string& path, const std::string& table, const std::string& key) {
    std::map<std::string, std::string> rows;
    sqlite3* db = nullptr;
    sqlite3_stmt* row = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, ("SELECT " + key + ", * FROM " + table + " WHERE rowid = ?;").c_str(), -1, &row,
                           nullptr) == SQLITE_OK) {
        for (int rowid = 1; rowid <= 1000; ++rowid) {
            sqlite3_reset(row);
            sqlite3_bind_int(row, 1, rowid);
            if (sqlite3_step(row) != SQLITE_ROW) continue;
            std::string values;
            for (int i = 1; i < sqlite3_column_count(row); ++i) {
                const unsigned char* text = sqlite3_column_text(row, i);
                values += (text ? reinterpret_cast<const char*>(text) : "NULL") + std::string("|");
            }
            rows[reinterpret_cast<const char*>(sqlite3_column_text(row, 0))] = values;
        }
    }
    sqlite3_finalize(row);
    sqlite3_close(db);
    return rows;
}

// The keys of the rows of the damaged file that read whole and as they were written: those the
// tearing left alone. (A row the tearing changed but that still reads may say it was sent,
// or that the ad expired, and go for that reason.)
std::set<std::string> intactKeys(const std::string& damaged, const std::string& whole, const std::string& table,
                                 const std::string& key) {
    const std::map<std::string, std::string> before = rowsByRowid(whole, table, key);
    std::set<std::string> keys;
    for (const auto& [found, values] : rowsByRowid(damaged, table, key)) {
        auto was = before.find(found);
        if (was != before.end() && was->second == values) keys.insert(found);
    }
    return keys;
}

// Every expected key is in the file once and not sent, or was confirmed and is not back
// unsent; no key is on two rows. `rows` gives "key state" per row, state 1 for a sent row.
void expectExactlyOnce(const std::string& file, const std::string& rows, const Ledger& ledger) {
    std::map<std::string, std::vector<std::string>> states;
    for (const std::string& row : damaged_database_files::readRows(file, rows))
        states[row.substr(0, row.find(' '))].push_back(row.substr(row.find(' ') + 1));
    for (const auto& [key, found] : states) EXPECT_LE(found.size(), 1u) << "rows sharing the key " << key;
    std::size_t lost = 0, twice = 0, back = 0;
    std::string lostKeys;
    for (const std::string& key : ledger.expected) {
        const auto found = states.find(key);
        const std::size_t unsent =
            found == states.end() ? 0 : std::size_t(std::count(found->second.begin(), found->second.end(), "0"));
        if (ledger.confirmed.count(key))
            back += unsent;
        else if (unsent == 0 && ++lost <= 5)
            lostKeys += " " + key;
        else if (unsent > 1)
            ++twice;
    }
    EXPECT_EQ(lost, 0u) << "of " << ledger.expected.size() << " rows and events:" << lostKeys;
    EXPECT_EQ(twice, 0u);
    EXPECT_EQ(back, 0u) << "confirmed rows back as not sent";
}

void removeStoreFiles(const std::string& file) {
    const std::string folder = file.substr(0, file.rfind('/'));
    const std::string name = file.substr(file.rfind('/') + 1);
    for (const std::string& entry : platform::contentsOfDirectory(folder).value_or(std::vector<std::string>{}))
        if (entry.starts_with(name)) platform::removeItem(folder + "/" + entry);
}

bool anyCopyWaits(const std::string& file) {
    const std::string folder = file.substr(0, file.rfind('/')), waiting = file.substr(file.rfind('/') + 1) + ".unsalvaged-";
    for (const std::string& entry : platform::contentsOfDirectory(folder).value_or(std::vector<std::string>{}))
        if (entry.starts_with(waiting)) return true;
    return false;
}

// Makes the process stop itself (as kill -9 does) the `nth` time the salvage reaches `point`.
void killAt(const std::string& point, int nth) {
    medialets::salvageSeam().batchRows = 64;
    medialets::salvageSeam().at = [point, nth, seen = 0](const char* reached) mutable {
        if (point == reached && ++seen == nth) ::raise(SIGKILL);
    };
}

// A damaged store: its file, how to fill it with 300 rows as the library writes them, how to
// open it as the library does, what a later run adds to it (and confirms of it), and its rows.
struct DamagedStore {
    const char* name;
    std::string file;
    std::string table, key;
    std::function<void()> fill;
    std::function<void()> open;
    std::function<void(Ledger&)> useAfter;
    // "key state" per row.
    std::string rows;
};

std::string salvagedQueueFile() {
    return platform::Sandbox::libraryDirectory() + "/Medialets/MMTracking/MMTracking.sql";
}

// Tracks `count` events named `prefix` N through a connection of its own; the identifiers told.
void trackThrough(MedialetsTrackedEventDatabase& queue, const std::string& prefix, int count, Ledger& ledger) {
    for (int i = 0; i < count; ++i) {
        MedialetsTrackedEvent event;
        event.eventType = prefix + " " + std::to_string(i);
        event.timestamp = platform::Date::now();
        if (queue.insertTrackedEventToQueue(event)) ledger.expected.insert(std::to_string(event.eventID));
    }
}

// A queue of 300 rows torn as a power cut leaves it: its bytes, and the keys of the rows the
// tearing left alone.
struct TornQueue {
    std::string torn;
    std::set<std::string> intact;
};

}  // namespace

// In memory where the machine allows: each of these tests commits a few thousand times.
class SalvageExactlyOnceTest : private HomeInMemory, public MedialetsTest {
protected:
    // The queue filled as the library writes it, then torn in place.
    TornQueue tearTheQueue(const DamagedStore& queue) {
        queue.fill();
        relaunch();
        const std::string whole = platform::Sandbox::temporaryDirectory() + "/whole";
        platform::removeItem(whole);
        EXPECT_TRUE(platform::copyItem(queue.file, whole));
        TornQueue torn{damaged_database_files::tornPages(platform::readFileString(queue.file).value_or("")), {}};
        EXPECT_TRUE(platform::writeFileAtomically(queue.file, torn.torn));
        torn.intact = intactKeys(queue.file, whole, queue.table, queue.key);
        return torn;
    }

    std::vector<DamagedStore> stores() {
        const std::string pad(400, 'p');
        return {
            {"tracking queue", salvagedQueueFile(), "v2TrackedEvents", "eventID",
             [this, pad] {
                 start();
                 manager()->reset();
                 manager()->trackEventWithUserDict("filler", platform::Value::dictionary({{"pad", pad}}));
                 damaged_database_files::copyTheRow(salvagedQueueFile(), "v2TrackedEvents",
                                                    "dbID = NULL, eventID = eventID + #");
             },
             [] {
                 MedialetsTrackedEventDatabase queue;
                 queue.retrieveQueuedEvents();
             },
             [](Ledger& ledger) {
                 MedialetsTrackedEventDatabase queue;
                 trackThrough(queue, "later", 50, ledger);
                 // Every other queued event is confirmed, as an upload does.
                 std::vector<std::uint64_t> sent;
                 auto queued = queue.retrieveQueuedEvents();
                 ASSERT_TRUE(queued);
                 for (std::size_t i = 0; i < queued->size(); i += 2) sent.push_back((*queued)[i].eventID);
                 ASSERT_TRUE(queue.updateEventsAsBroadcast(sent));
                 for (std::uint64_t id : sent) ledger.confirmed.insert(std::to_string(id));
             },
             "SELECT eventID || ' ' || wasBroadcast FROM v2TrackedEvents;"},
            {"ad cache", MedialetsAdServer::cachedAdsFolderPath() + "/MMAdCache.sql", "cachedAds", "adID",
             [pad] {
                 auto ad = MMCachedAd::initWithDictionary(
                     platform::Value::dictionary({{"adID", "ad-0"}, {"adSlotType", 3}, {"clickThroughURLString", pad}}));
                 ASSERT_TRUE(MMCachedAdDatabase::sharedInstance()->insertCachedAd(*ad));
                 damaged_database_files::copyTheRow(MedialetsAdServer::cachedAdsFolderPath() + "/MMAdCache.sql",
                                                    "cachedAds", "adID = 'ad-#'");
             },
             [] { MMCachedAdDatabase::sharedInstance()->retrieveAllAds(); },
             [](Ledger& ledger) {
                 auto cache = MMCachedAdDatabase::sharedInstance();
                 for (int i = 0; i < 20; ++i) {
                     const std::string id = "later-" + std::to_string(i);
                     auto ad = MMCachedAd::initWithDictionary(platform::Value::dictionary({{"adID", id}, {"adSlotType", 3}}));
                     if (cache->insertCachedAd(*ad)) ledger.expected.insert(id);
                 }
             },
             "SELECT adID || ' 0' FROM cachedAds;"},
        };
    }
};

TEST_F(SalvageExactlyOnceTest, ASalvageStoppedAnywhereKeepsEveryRowThatReadsOnce) {
    struct Interruption {
        const char* name;
        rlim_t limit;
        const char* killPoint;
        int nth;
    };
    const Interruption interruptions[] = {
        {"no room at all", 0, nullptr, 0},
        {"room for 16 KB", 16 * 1024, nullptr, 0},
        {"room for 64 KB", 64 * 1024, nullptr, 0},
        {"killed once set aside", RLIM_INFINITY, "set aside", 1},
        {"killed with the new file in place", RLIM_INFINITY, "new file in place", 1},
        {"killed before the first batch commits", RLIM_INFINITY, "before commit", 1},
        {"killed after two batches", RLIM_INFINITY, "batch written", 2},
    };
    for (const DamagedStore& store : stores()) {
        relaunch();
        removeStoreFiles(store.file);
        store.fill();
        relaunch();
        const std::string whole = platform::Sandbox::temporaryDirectory() + "/whole";
        platform::removeItem(whole);
        ASSERT_TRUE(platform::copyItem(store.file, whole));
        const std::string torn = damaged_database_files::tornPages(platform::readFileString(store.file).value_or(""));
        for (const Interruption& interruption : interruptions) {
            SCOPED_TRACE(std::string(store.name) + ", " + interruption.name);
            relaunch();
            removeStoreFiles(store.file);
            ASSERT_TRUE(platform::writeFileAtomically(store.file, torn));
            Ledger ledger;
            ledger.expected = intactKeys(store.file, whole, store.table, store.key);
            ASSERT_GT(ledger.expected.size(), 200u);
            ASSERT_LT(ledger.expected.size(), 300u) << "the tearing damaged rows";

            // The run that meets the damage; when room comes back in it, it adds rows (and
            // confirms some). A run killed in the salvage is followed by one that does.
            const std::string handedBack = platform::Sandbox::temporaryDirectory() + "/ledger";
            platform::removeItem(handedBack);
            const int status = testsupport::inChild(interruption.limit, [&] {
                if (interruption.killPoint) killAt(interruption.killPoint, interruption.nth);
                store.open();
                struct rlimit room {RLIM_INFINITY, RLIM_INFINITY};
                ::setrlimit(RLIMIT_FSIZE, &room);
                Ledger later;
                store.useAfter(later);
                return platform::writeFileAtomically(handedBack, std::string_view(later.text())) ? 0 : 1;
            });
            relaunch();
            if (interruption.killPoint) {
                EXPECT_EQ(status, -SIGKILL) << "the salvage reached the point";
                store.useAfter(ledger);
            } else {
                EXPECT_EQ(status, 0);
                ledger.add(platform::readFileString(handedBack).value_or(""));
            }

            // The next run opens the store.
            relaunch();
            store.open();
            relaunch();
            EXPECT_FALSE(anyCopyWaits(store.file));
            expectExactlyOnce(store.file, store.rows, ledger);
        }
    }
}

TEST_F(SalvageExactlyOnceTest, EventsTrackedByAnotherProcessDuringTheSalvageWaitBesideTheQueueAndLandOnce) {
    const DamagedStore queue = stores().front();
    Ledger ledger;
    ledger.expected = tearTheQueue(queue).intact;
    const std::size_t intact = ledger.expected.size();

    // The salvaging process stops after its first batch until the others have written.
    int paused[2], resume[2];
    ASSERT_EQ(::pipe(paused), 0);
    ASSERT_EQ(::pipe(resume), 0);
    const pid_t salvager = ::fork();
    if (salvager == 0) {
        medialets::salvageSeam().batchRows = 64;
        medialets::salvageSeam().at = [&](const char* point) {
            char byte = 1;
            if (std::string(point) != "batch written") return;
            if (::write(paused[1], &byte, 1) == 1) (void)!::read(resume[0], &byte, 1);
            medialets::salvageSeam().at = nullptr;
        };
        queue.open();
        ::_exit(0);
    }
    ::close(paused[1]);  // a salvager that ends without pausing ends the wait too
    ::close(resume[0]);
    char byte = 0;
    ASSERT_EQ(::read(paused[0], &byte, 1), 1);
    std::vector<std::string> tracked;
    {
        // Two more connections, opened as other processes open them, track in turns: the
        // salvager holds the queue, so they keep their events beside it, without waiting.
        MedialetsTrackedEventDatabase first, second;
        for (int round = 0; round < 5; ++round) {
            for (auto* other : {&first, &second}) {
                for (int i = 0; i < 10; ++i) {
                    MedialetsTrackedEvent event;
                    event.eventType = (other == &first ? "first " : "second ") + std::to_string(round * 10 + i);
                    event.timestamp = platform::Date::now();
                    EXPECT_FALSE(other->insertTrackedEventToQueue(event)) << "stored while another holds the queue";
                    tracked.push_back(*event.eventType);
                }
            }
        }
        EXPECT_EQ(linesContaining("kept for the next try"), 0u) << "no event waited for a lock";
    }
    EXPECT_EQ(::write(resume[1], &byte, 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(salvager, &status, 0), salvager);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ledger.expected.size(), intact);

    relaunch();
    queue.open();
    EXPECT_FALSE(anyCopyWaits(queue.file));
    expectExactlyOnce(queue.file, queue.rows, ledger);
    std::map<std::string, int> rows;
    for (const std::string& type : damaged_database_files::readRows(queue.file, "SELECT eventType FROM v2TrackedEvents;"))
        ++rows[type];
    for (const std::string& type : tracked) EXPECT_EQ(rows[type], 1) << type;
}

TEST_F(SalvageExactlyOnceTest, EventsThatFindTheDiskFullAreHeldAndStoredWhenRoomComesBack) {
    const DamagedStore queue = stores().front();
    queue.fill();
    relaunch();
    setLogLevel("");  // the line is one users see
    const std::string file = queue.file;
    const int status = testsupport::inChild(RLIM_INFINITY, [&] {
        struct stat info {};
        if (::stat(file.c_str(), &info) != 0) return 10;
        // No more room than the file takes now.
        struct rlimit full {rlim_t(info.st_size), RLIM_INFINITY}, room {RLIM_INFINITY, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &full);
        MedialetsTrackedEventDatabase queue;
        int stored = 0;
        for (int i = 0; i < 30; ++i) {
            MedialetsTrackedEvent event;
            event.eventType = "full " + std::to_string(i);
            event.timestamp = platform::Date::now();
            stored += queue.insertTrackedEventToQueue(event);
        }
        if (stored == 30) return 11;
        if (linesContaining("until the database can store them") != 1) return 12;
        ::setrlimit(RLIMIT_FSIZE, &room);
        MedialetsTrackedEvent last;
        last.eventType = "full 30";
        last.timestamp = platform::Date::now();
        return queue.insertTrackedEventToQueue(last) ? 0 : 13;
    });
    ASSERT_EQ(status, 0);
    std::map<std::string, int> stored;
    for (const std::string& type : damaged_database_files::readRows(file, "SELECT eventType FROM v2TrackedEvents;"))
        ++stored[type];
    for (int i = 0; i <= 30; ++i) EXPECT_EQ(stored["full " + std::to_string(i)], 1) << i;
}

TEST_F(SalvageExactlyOnceTest, ACopyThatIsNoFileOrNoDatabaseIsSaidSoAtOnce) {
    for (const DamagedStore& store : stores()) {
        SCOPED_TRACE(store.name);
        relaunch();
        removeStoreFiles(store.file);
        ASSERT_TRUE(platform::createDirectory(store.file.substr(0, store.file.rfind('/'))));
        ASSERT_EQ(::mkfifo((store.file + ".unsalvaged-1").c_str(), 0600), 0);
        ASSERT_TRUE(platform::writeFileAtomically(store.file + ".unsalvaged-2", std::string(4096, '\x5a')));
        setLogLevel("");
        log.clear();
        // In a child, so that an opening that waits on the FIFO ends the test instead of holding it.
        const int status = testsupport::inChild(RLIM_INFINITY, [&] {
            store.open();
            return (linesContaining("'" + store.file + ".unsalvaged-1' is not a regular file; it is not read") == 1 ? 0
                                                                                                                 : 1) |
                   (linesContaining("in '" + store.file + ".unsalvaged-2' (it does not read: 'file is not a database')") ==
                            1
                        ? 0
                        : 2) |
                   (linesContaining("took the") == 0 ? 0 : 4);
        });
        EXPECT_EQ(status, 0);
        EXPECT_FALSE(platform::fileExists(store.file + ".unsalvaged-2")) << "nothing left to take in it";
    }
}

namespace {

// What another connection does to the waiting copy when the salvage reaches a point.
void lockTheCopy(const std::string& copy) {
    sqlite3* other = nullptr;
    sqlite3_open(copy.c_str(), &other);
    // Kept until the process ends; while the copy is being read the lock is refused.
    sqlite3_exec(other, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr);
}

void leaveAHotJournalOnTheCopy(const std::string& copy) {
    const pid_t writer = ::fork();
    if (writer == 0) {
        sqlite3* other = nullptr;
        sqlite3_open(copy.c_str(), &other);
        sqlite3_exec(other,
                     "PRAGMA cache_size = 1; BEGIN; CREATE TABLE other (x); INSERT INTO other VALUES (zeroblob(20000));",
                     nullptr, nullptr, nullptr);
        ::raise(SIGKILL);  // the transaction cut short: its journal stays
    }
    testsupport::waitForChild(writer);
}

}  // namespace

TEST_F(SalvageExactlyOnceTest, AnotherConnectionsLockOrHotJournalOnTheCopyLeavesItWaiting) {
    const DamagedStore queue = stores().front();
    const TornQueue torn = tearTheQueue(queue);
    const std::string copy = queue.file + ".unsalvaged-1";
    struct Case {
        std::string name;
        const char* point;  // nullptr: before the salvage starts
        std::function<void()> act;
    };
    std::vector<Case> cases;
    for (const char* point : {"set aside", "new file in place", "before commit", "batch written"}) {
        cases.push_back({std::string("a lock at ") + point, point, [copy] { lockTheCopy(copy); }});
        cases.push_back({std::string("a hot journal at ") + point, point, [copy] { leaveAHotJournalOnTheCopy(copy); }});
    }
    cases.push_back({"a stale journal file under the waiting name", nullptr, [copy] {
                         ASSERT_TRUE(platform::writeFileAtomically(copy + "-journal", std::string(4096, '\x5a')));
                     }});
    cases.push_back({"a folder under the waiting name's journal", nullptr,
                     [copy] { ASSERT_TRUE(platform::createDirectory(copy + "-journal")); }});
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        relaunch();
        removeStoreFiles(queue.file);
        ASSERT_TRUE(platform::writeFileAtomically(queue.file, torn.torn));
        Ledger ledger;
        ledger.expected = torn.intact;
        if (!test.point) test.act();
        const int status = testsupport::inChild(RLIM_INFINITY, [&] {
            medialets::salvageSeam().batchRows = 64;
            if (test.point)
                medialets::salvageSeam().at = [&](const char* reached) {
                    if (std::string(reached) != test.point) return;
                    medialets::salvageSeam().at = nullptr;
                    test.act();
                };
            queue.open();
            return 0;
        });
        EXPECT_EQ(status, 0);
        // The next opening, the other connection gone.
        relaunch();
        queue.open();
        relaunch();
        EXPECT_FALSE(anyCopyWaits(queue.file));
        expectExactlyOnce(queue.file, queue.rows, ledger);
    }
}

TEST_F(SalvageExactlyOnceTest, ANinthDamageWithEightCopiesWaitingIsSetAsideAndEveryCopyTaken) {
    const DamagedStore queue = stores().front();
    const TornQueue torn = tearTheQueue(queue);
    Ledger ledger;
    ledger.expected = torn.intact;
    // Eight damages whose copies still wait (a disk that stayed full), and a ninth at the path:
    // a file that is no database at all, which takes no row.
    for (int number = 1; number <= 8; ++number)
        ASSERT_TRUE(platform::writeFileAtomically(queue.file + ".unsalvaged-" + std::to_string(number), torn.torn));
    ASSERT_TRUE(platform::writeFileAtomically(queue.file, std::string(4096, '\x5a')));
    relaunch();
    {
        MedialetsTrackedEventDatabase opened;
        MedialetsTrackedEvent event;
        event.eventType = "after";
        event.timestamp = platform::Date::now();
        EXPECT_TRUE(opened.insertTrackedEventToQueue(event)) << "the queue works again";
        ledger.expected.insert(std::to_string(event.eventID));
        EXPECT_TRUE(opened.retrieveQueuedEvents());
    }
    relaunch();
    EXPECT_FALSE(anyCopyWaits(queue.file));
    expectExactlyOnce(queue.file, queue.rows, ledger);
}

TEST_F(SalvageExactlyOnceTest, RowsConfirmedWhileACopyWaitsForRoomNeverComeBackUnsent) {
    const DamagedStore queue = stores().front();
    Ledger ledger;
    ledger.expected = tearTheQueue(queue).intact;
    const std::string handedBack = platform::Sandbox::temporaryDirectory() + "/confirmed";
    // The run that meets the damage on a full disk confirms what it has, as an upload does.
    ASSERT_EQ(testsupport::inChild(64 * 1024,
                                   [&] {
                                       MedialetsTrackedEventDatabase opened;
                                       auto queued = opened.retrieveQueuedEvents();
                                       if (!queued || queued->empty() || !anyCopyWaits(queue.file)) return 1;
                                       std::vector<std::uint64_t> sent;
                                       Ledger confirmed;
                                       for (const auto& event : *queued) {
                                           sent.push_back(event.eventID);
                                           confirmed.confirmed.insert(std::to_string(event.eventID));
                                       }
                                       if (!opened.updateEventsAsBroadcast(sent)) return 2;
                                       return platform::writeFileAtomically(handedBack,
                                                                            std::string_view(confirmed.text()))
                                                  ? 0
                                                  : 3;
                                   }),
              0);
    ledger.add(platform::readFileString(handedBack).value_or(""));
    ASSERT_FALSE(ledger.confirmed.empty());
    // More openings with the disk still full, then one with room.
    for (int opening = 0; opening < 2; ++opening)
        EXPECT_EQ(testsupport::inChild(64 * 1024, [&] { return queue.open(), 0; }), 0);
    relaunch();
    queue.open();
    relaunch();
    EXPECT_FALSE(anyCopyWaits(queue.file));
    expectExactlyOnce(queue.file, queue.rows, ledger);
}
