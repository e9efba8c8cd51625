// Events the queue held because it could not store them (another connection's lock, a path it
// cannot open) outlive the process that tracked them: its exit keeps them beside the queue, and
// the next opening stores each exactly once, under an identifier no other event holds, even
// when a kill interrupts that opening.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <set>
#include <string>

#include "platform/foundation/file_system.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "platform/ui/application.h"
#include "src/ads/medialets/analytics/file_lock.h"
#include "src/ads/medialets/analytics/held_events_file.h"
#include "src/ads/medialets/analytics/medialets_tracked_event_database.h"
#include "src/ads/medialets/analytics/sqlite_salvage.h"
#include "tests/src/ads/medialets/ads/damaged_database_files.h"
#include "tests/src/ads/medialets/analytics/medialets_test.h"
#include "tests/support/child_process.h"

namespace {

constexpr int kHeldCount = 20;

// Tracks an event of `type` through `queue` now; whether the queue stored it at once.
bool track(MedialetsTrackedEventDatabase& queue, const std::string& type) {
    MedialetsTrackedEvent event;
    event.eventType = type;
    event.timestamp = platform::Date::now();
    return queue.insertTrackedEventToQueue(event);
}

std::string queueFile() { return platform::Sandbox::libraryDirectory() + "/Medialets/MMTracking/MMTracking.sql"; }
std::string heldFolder() { return platform::Sandbox::libraryDirectory() + "/Medialets/MMTracking/HeldEvents"; }

// The held-events files waiting for the queue's owner.
std::vector<std::string> heldFiles() { return medialets::HeldEventsFile::waitingIn(heldFolder()); }

// Tracks the held events through `queue`; how many it stored at once.
int trackHeldEvents(MedialetsTrackedEventDatabase& queue) {
    int stored = 0;
    for (int i = 0; i < kHeldCount; ++i) {
        stored += track(queue, "held " + std::to_string(i));
    }
    return stored;
}

// How many rows of the queue hold each held event.
std::map<std::string, int> heldEventsInQueue() {
    std::map<std::string, int> rows;
    for (const std::string& type :
         damaged_database_files::readRows(queueFile(), "SELECT eventType FROM v2TrackedEvents WHERE eventType LIKE 'held %';"))
        ++rows[type];
    return rows;
}

}  // namespace

class HeldEventsTest : public MedialetsTest {
protected:
    // Events already in the queue, whose clock-based identifiers the held ones share.
    void storeEarlierEvents() {
        MedialetsTrackedEventDatabase queue;
        for (int i = 0; i < 5; ++i) {
            ASSERT_TRUE(track(queue, "earlier " + std::to_string(i)));
        }
    }

    // The next launch's opening stores every held event once, under identifiers of their own.
    void expectEachHeldEventOnceAtTheNextOpening() {
        relaunch();
        { MedialetsTrackedEventDatabase queue; }
        const std::map<std::string, int> rows = heldEventsInQueue();
        for (int i = 0; i < kHeldCount; ++i) {
            const auto found = rows.find("held " + std::to_string(i));
            EXPECT_EQ(found == rows.end() ? 0 : found->second, 1) << "held " << i;
        }
        EXPECT_EQ(damaged_database_files::rowsIn(queueFile(), "SELECT count(*) - count(DISTINCT eventID) FROM v2TrackedEvents;"),
                  0u)
            << "identifiers held by two events";
        EXPECT_TRUE(heldFiles().empty()) << "taken, they go";
    }
};

TEST_F(HeldEventsTest, EventsHeldWhenTheProcessEndsAreStoredOnceAtTheNextLaunch) {
    struct Case {
        const char* name;
        bool pathTakenByFolder;  // otherwise another connection holds the queue's lock
        // In the child: tracks the held events and ends the run as the application does; 0 when
        // every event was held.
        std::function<int()> run;
    };
    const Case cases[] = {
        {"held by another connection, application terminates", false,
         [this] {
             start();
             auto queue = manager()->trackedEventDB();
             if (!queue || trackHeldEvents(*queue) != 0) return 1;
             platform::Application::sharedApplication()->terminate();
             return 0;  // the process ends without the queue going
         }},
        {"path taken by a folder, queue goes", true,
         [] {
             MedialetsTrackedEventDatabase queue;
             return trackHeldEvents(queue) == 0 ? 0 : 1;
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        relaunch();
        platform::removeItem(queueFile().substr(0, queueFile().rfind('/')));
        storeEarlierEvents();
        const std::string aside = queueFile() + ".aside";
        sqlite3* lock = nullptr;
        if (test.pathTakenByFolder) {
            ASSERT_TRUE(platform::moveItem(queueFile(), aside));
            ASSERT_TRUE(platform::createDirectory(queueFile()));
        } else {
            ASSERT_EQ(sqlite3_open(queueFile().c_str(), &lock), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(lock, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        relaunch();
        EXPECT_EQ(testsupport::inChild(RLIM_INFINITY, test.run), 0);
        if (lock) sqlite3_exec(lock, "ROLLBACK;", nullptr, nullptr, nullptr);
        sqlite3_close(lock);
        if (test.pathTakenByFolder) {
            ASSERT_TRUE(platform::removeItem(queueFile()));
            ASSERT_TRUE(platform::moveItem(aside, queueFile()));
        }
        expectEachHeldEventOnceAtTheNextOpening();
        // A later opening takes nothing again.
        expectEachHeldEventOnceAtTheNextOpening();
    }
}

TEST_F(HeldEventsTest, AKillWhileTheHeldEventsAreStoredLeavesThemAllWaiting) {
    storeEarlierEvents();
    sqlite3* lock = nullptr;
    ASSERT_EQ(sqlite3_open(queueFile().c_str(), &lock), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(lock, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
    relaunch();
    EXPECT_EQ(testsupport::inChild(RLIM_INFINITY,
                             [] {
                                 MedialetsTrackedEventDatabase queue;
                                 return trackHeldEvents(queue) == 0 ? 0 : 1;
                             }),
              0);
    sqlite3_exec(lock, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(lock);
    relaunch();
    EXPECT_EQ(testsupport::inChild(RLIM_INFINITY,
                             [] {
                                 medialets::salvageSeam().at = [](const char* point) {
                                     if (std::string(point) == "held events copied") ::raise(SIGKILL);
                                 };
                                 MedialetsTrackedEventDatabase queue;
                                 return 0;
                             }),
              -SIGKILL)
        << "the opening reached the copy";
    expectEachHeldEventOnceAtTheNextOpening();
}

TEST_F(HeldEventsTest, HeldEventsThatCannotBeKeptAreCountedInOneLineWithTheTrueReason) {
    struct Case {
        const char* name;
        bool pathTakenByFolder;  // otherwise another connection holds the queue
    };
    for (const Case& test : {Case{"path taken by a folder", true}, Case{"held by another connection", false}}) {
        SCOPED_TRACE(test.name);
        relaunch();
        platform::removeItem(queueFile().substr(0, queueFile().rfind('/')));
        storeEarlierEvents();
        if (test.pathTakenByFolder) {
            ASSERT_TRUE(platform::removeItem(queueFile()));
            ASSERT_TRUE(platform::createDirectory(queueFile()));
        }
        relaunch();
        log.clear();
        // No room for the held-events file either: what each line says is what the write met.
        EXPECT_EQ(testsupport::inChild(0,
                                       [&] {
                                           {
                                               MedialetsTrackedEventDatabase holder, queue;
                                               if (!queue.heldByAnotherConnection() ||
                                                   trackHeldEvents(test.pathTakenByFolder ? holder : queue) != 0)
                                                   return 1;
                                           }
                                           const std::string reason = "'disk I/O error'";
                                           if (linesContaining(std::to_string(kHeldCount) + " tracked events are lost") != 1)
                                               return 2;
                                           if (linesContaining(" tracked events are lost") !=
                                               linesContaining(" tracked events are lost: they could not be kept for the "
                                                               "next launch in '" +
                                                               heldFolder() + "' (" + reason + ")"))
                                               return 3;
                                           if (!test.pathTakenByFolder &&
                                               linesContaining("kept in memory for now: " + reason) != kHeldCount)
                                               return 4;
                                           return 0;
                                       }),
                  0);
    }
}

namespace {

// Fills a held-events file of one event with copies of its row in one transaction ("held N",
// N its rowid), `count` in all.
void fillHeldFile(const std::string& file, int count) {
    const std::string sql = "BEGIN; CREATE TEMP TABLE one AS SELECT * FROM heldEvents; "
                            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                            std::to_string(count - 1) +
                            ") INSERT INTO heldEvents SELECT one.* FROM one, n; "
                            "UPDATE heldEvents SET eventType = 'held ' || rowid; COMMIT;";
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Events a connection that does not hold the queue kept beside it: one tracked through the
// library, then copies of it (fillHeldFile), `count` in all; their file.
std::string keepEventsBesideTheQueue(int count) {
    {
        MedialetsTrackedEventDatabase holder, other;
        EXPECT_TRUE(other.heldByAnotherConnection());
        EXPECT_FALSE(track(other, "held"));
    }
    EXPECT_EQ(heldFiles().size(), 1u);
    const std::string file = heldFiles().empty() ? std::string() : heldFiles().front();
    fillHeldFile(file, count);
    return file;
}

// The event types of the held file's rows that read, each asked for by its rowid (1 to `most`).
std::set<std::string> heldEventsThatRead(const std::string& path, int most) {
    std::set<std::string> types;
    sqlite3* db = nullptr;
    sqlite3_stmt* row = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT eventType FROM heldEvents WHERE rowid = ?;", -1, &row, nullptr) == SQLITE_OK) {
        for (int rowid = 1; rowid <= most; ++rowid) {
            sqlite3_reset(row);
            sqlite3_bind_int(row, 1, rowid);
            if (sqlite3_step(row) == SQLITE_ROW) types.insert(reinterpret_cast<const char*>(sqlite3_column_text(row, 0)));
        }
    }
    sqlite3_finalize(row);
    sqlite3_close(db);
    return types;
}

}  // namespace

TEST_F(HeldEventsTest, ADamagedHeldFileIsSetAsideApartAndTheEventsThatStillReadAreTaken) {
    storeEarlierEvents();
    const std::string held = keepEventsBesideTheQueue(300);
    ASSERT_TRUE(platform::writeFileAtomically(
        held, damaged_database_files::tornPages(platform::readFileString(held).value_or(""))));
    const std::set<std::string> readable = heldEventsThatRead(held, 300);
    ASSERT_GT(readable.size(), 200u);
    ASSERT_LT(readable.size(), 300u) << "the tearing took rows";
    setLogLevel("");  // the line is one users see
    for (int launch = 0; launch < 2; ++launch) {
        SCOPED_TRACE("launch " + std::to_string(launch));
        relaunch();
        log.clear();
        {
            // The opening takes a slice, the run loop's passes the rest.
            MedialetsTrackedEventDatabase queue;
            for (int pass = 0; pass < 100 && !heldFiles().empty(); ++pass)
                platform::RunLoop::current().runUntil([] { return false; }, 0);
        }
        EXPECT_EQ(linesContaining("'" + held + "' is damaged"), launch == 0 ? 1u : 0u);
        for (const std::string& line : log.lines())
            EXPECT_EQ(line.find('\n'), std::string::npos) << "one line: " << line;
        EXPECT_EQ(linesContaining("database '" + queueFile() + "' is damaged"), 0u) << "the queue is untouched";
        EXPECT_FALSE(platform::fileExists(queueFile() + ".damaged"));
        EXPECT_TRUE(platform::fileExists(heldFolder() + "/damaged"));
        const std::map<std::string, int> rows = heldEventsInQueue();
        for (const std::string& type : readable) EXPECT_EQ(rows.count(type) ? rows.at(type) : 0, 1) << type;
        EXPECT_EQ(damaged_database_files::rowsIn(queueFile(), "SELECT count(*) FROM v2TrackedEvents WHERE eventType "
                                                              "LIKE 'earlier %';"),
                  5u);
    }
}

TEST_F(HeldEventsTest, AConnectionsHeldFileKeepsItsBoundSaysSoOnceAndGoesOnceTaken) {
    constexpr int kMost = int(medialets::HeldEventsFile::kMostEvents);
    setLogLevel("");  // the line is one users see
    relaunch();
    log.clear();
    {
        MedialetsTrackedEventDatabase holder, other;
        ASSERT_TRUE(other.heldByAnotherConnection());
        EXPECT_FALSE(track(other, "held"));
        ASSERT_EQ(heldFiles().size(), 1u);
        const std::string held = heldFiles().front();
        fillHeldFile(held, kMost);
        for (int i = 0; i < 10; ++i) {
            EXPECT_FALSE(track(other, "later " + std::to_string(i)));
        }
        EXPECT_EQ(linesContaining("keeps at most " + std::to_string(kMost) + " tracked events for the queue; the oldest 1 "
                                  "were dropped"),
                  1u)
            << "said once";
        EXPECT_EQ(linesContaining("keeps at most"), 1u);
        EXPECT_EQ(heldFiles(), std::vector<std::string>{held}) << "one file a connection";
        EXPECT_EQ(damaged_database_files::rowsIn(held, "SELECT count(*) FROM heldEvents;"), std::size_t(kMost));
        EXPECT_EQ(damaged_database_files::rowsIn(held, "SELECT count(*) FROM heldEvents WHERE eventType IN ('held 1', "
                                                       "'held 10', 'held 11', 'later 0', 'later 9');"),
                  3u)
            << "the oldest went";
        // The next opening takes what is held and removes the file; a few events suffice for that.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(held.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "DELETE FROM heldEvents WHERE eventType LIKE 'held %';", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    relaunch();
    { MedialetsTrackedEventDatabase queue; }
    EXPECT_EQ(damaged_database_files::rowsIn(queueFile(), "SELECT count(*) FROM v2TrackedEvents WHERE eventType LIKE "
                                                          "'later %';"),
              10u);
    EXPECT_TRUE(heldFiles().empty()) << "taken, it goes";
    EXPECT_EQ(platform::contentsOfDirectory(heldFolder()).value_or(std::vector<std::string>{"unread"}).size(), 0u)
        << "its lock too";
}

TEST_F(HeldEventsTest, AHeldFileOfManyEventsIsTakenASliceAPassOfTheRunLoop) {
    constexpr std::size_t kSlice = MedialetsTrackedEventDatabase::kHeldEventsPerPass;
    constexpr std::size_t kCount = 3 * kSlice + 7;
    keepEventsBesideTheQueue(int(kCount));
    relaunch();
    const auto taken = [] {
        return damaged_database_files::rowsIn(queueFile(), "SELECT count(*) FROM v2TrackedEvents WHERE eventType LIKE "
                                                           "'held %';");
    };
    {
        // Each pass takes a slice, at most kSlice events and within its time, and moves on.
        MedialetsTrackedEventDatabase queue;
        std::size_t before = 0;
        for (int pass = 1; taken() < kCount && pass <= int(kCount); ++pass) {
            if (pass > 1) platform::RunLoop::current().runUntil([] { return false; }, 0);
            EXPECT_GT(taken(), before) << "pass " << pass;
            EXPECT_LE(taken() - before, kSlice) << "pass " << pass;
            before = taken();
        }
        EXPECT_EQ(taken(), kCount);
        EXPECT_TRUE(heldFiles().empty());
    }
    const std::map<std::string, int> rows = heldEventsInQueue();
    EXPECT_EQ(rows.size(), kCount);
    for (const auto& [type, count] : rows) EXPECT_EQ(count, 1) << type;
    EXPECT_EQ(damaged_database_files::rowsIn(queueFile(), "SELECT count(*) - count(DISTINCT eventID) FROM v2TrackedEvents;"),
              0u)
        << "identifiers held by two events";
}

TEST_F(HeldEventsTest, HeldEventsAreNeverReadOrWrittenOutsideTheQueuesFolder) {
    // The folder of held files made a link to another folder, which holds a held file of its own.
    const std::string elsewhere = platform::Sandbox::temporaryDirectory() + "/elsewhere";
    const std::string held = keepEventsBesideTheQueue(3);
    ASSERT_TRUE(platform::moveItem(heldFolder(), elsewhere));
    ASSERT_EQ(::symlink(elsewhere.c_str(), heldFolder().c_str()), 0);
    relaunch();
    {
        MedialetsTrackedEventDatabase holder, other;
        EXPECT_FALSE(track(other, "other"));
        EXPECT_EQ(linesContaining("kept in memory for now: ''" + heldFolder() + "' is not a folder'"), 1u);
    }
    EXPECT_EQ(heldEventsInQueue().size(), 0u) << "nothing taken from elsewhere";
    EXPECT_EQ(platform::contentsOfDirectory(elsewhere).value_or(std::vector<std::string>{}).size(), 2u)
        << "nothing written there: the file and its lock only";
}

TEST_F(HeldEventsTest, FilesPlantedAmongTheHeldOnesAreRefusedUnchangedAndSaidOnce) {
    // Each planted beside a held file of our own, which is taken as ever.
    struct Case {
        const char* name;
        // Plants what the case is about in the folder; the file outside it that must stay as it
        // was, if any.
        std::function<std::string()> plant;
        const char* line;
    };
    const std::string outside = platform::Sandbox::temporaryDirectory() + "/outside.sql";
    const std::string planted = heldFolder() + "/planted.held";
    // A file of another program: a table of its own, with a row.
    auto foreignFile = [](const std::string& path, const char* table) {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        const std::string sql = std::string("CREATE TABLE ") + table + " (eventType TEXT); INSERT INTO " + table +
                                " VALUES ('held outside');";
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    };
    // A held file as ours are, with one event, whose path is then given to `planted`.
    auto heldFileOfOurs = [&] {
        const std::string ours = keepEventsBesideTheQueue(2);
        EXPECT_TRUE(platform::moveItem(ours, planted));
        platform::removeItem(ours + ".lock");
        return planted;
    };
    const Case cases[] = {
        {"a held file that is a link to a file outside",
         [&] {
             foreignFile(outside, "heldEvents");
             EXPECT_EQ(::symlink(outside.c_str(), planted.c_str()), 0);
             return outside;
         },
         "is not taken (it is not a regular file)"},
        {"a hard link to a file outside",
         [&] {
             foreignFile(outside, "heldEvents");
             EXPECT_EQ(::link(outside.c_str(), planted.c_str()), 0);
             return outside;
         },
         "is not taken (it has another name elsewhere (a hard link))"},
        {"another program's file named as a held one",
         [&] {
             foreignFile(planted, "other");
             return planted;
         },
         "is not taken (it holds no table of held events)"},
        {"a held file whose lock is a link",
         [&] {
             heldFileOfOurs();
             ::close(::open(outside.c_str(), O_WRONLY | O_CREAT, 0600));
             EXPECT_EQ(::symlink(outside.c_str(), (planted + ".lock").c_str()), 0);
             return planted;
         },
         "is not taken (its lock is not a regular file)"},
        {"a held file whose lock is a folder",
         [&] {
             heldFileOfOurs();
             EXPECT_TRUE(platform::createDirectory(planted + ".lock"));
             return planted;
         },
         "is not taken (its lock is not a regular file)"},
    };
    setLogLevel("");  // the lines are ones users see
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        relaunch();
        platform::removeItem(queueFile().substr(0, queueFile().rfind('/')));
        platform::removeItem(outside);
        storeEarlierEvents();
        ASSERT_TRUE(platform::createDirectory(heldFolder(), nullptr, 0700));
        const std::string kept = test.plant();
        const std::string bytes = platform::readFileString(kept).value_or("");
        ASSERT_FALSE(bytes.empty());
        {
            MedialetsTrackedEventDatabase holder, other;
            ASSERT_FALSE(track(other, "held 0"));
        }
        relaunch();
        log.clear();
        {
            MedialetsTrackedEventDatabase queue;
            for (int reading = 0; reading < 3; ++reading) ASSERT_TRUE(queue.retrieveQueuedEvents());
        }
        EXPECT_EQ(linesContaining("'" + planted + "' " + test.line), 1u) << "said once in a run";
        EXPECT_EQ(linesContaining("'" + planted + "'"), 1u);
        EXPECT_EQ(platform::readFileString(kept).value_or(""), bytes) << "read, written or removed nothing of it";
        EXPECT_EQ(heldEventsInQueue(), (std::map<std::string, int>{{"held 0", 1}})) << "ours are taken as ever";
        EXPECT_EQ(heldFiles(), std::vector<std::string>{planted});
    }
}

TEST_F(HeldEventsTest, AnOwnerWithoutRoomKeepsItsEventsOnDiskAtOnceSoAKillLosesNone) {
    constexpr int kTracked = 50;
    // The queue as large as its files may grow in the child: its events have no room there, a
    // small held file has.
    {
        MedialetsTrackedEventDatabase queue;
        ASSERT_TRUE(track(queue, "earlier"));
    }
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(queueFile().c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "CREATE TABLE filler (b BLOB); INSERT INTO filler VALUES (zeroblob(262144));", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    struct stat info {};
    ASSERT_EQ(::stat(queueFile().c_str(), &info), 0);
    relaunch();
    EXPECT_EQ(testsupport::inChild(rlim_t(info.st_size),
                                   [] {
                                       MedialetsTrackedEventDatabase queue;
                                       if (!queue.dbOK()) return 1;
                                       for (int i = 0; i < kTracked; ++i) track(queue, "held " + std::to_string(i));
                                       ::raise(SIGKILL);  // before the run's end keeps anything
                                       return 2;
                                   }),
              -SIGKILL);
    ASSERT_LT(heldEventsInQueue().size(), std::size_t(kTracked)) << "some found no room";
    relaunch();
    { MedialetsTrackedEventDatabase queue; }
    const std::map<std::string, int> rows = heldEventsInQueue();
    for (int i = 0; i < kTracked; ++i) {
        const auto found = rows.find("held " + std::to_string(i));
        EXPECT_EQ(found == rows.end() ? 0 : found->second, 1) << "held " << i;
    }
    EXPECT_TRUE(heldFiles().empty());
}
