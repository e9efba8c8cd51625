// The tracking queue shared by processes and objects: one connection at a time holds it; the
// others keep their events beside it for the holder, without waiting for it. Every event
// tracked is in the queue exactly once at the end, whatever damage the holder met and
// salvaged meanwhile (but the rows the damage itself destroyed).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/file_system.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/strings.h"
#include "src/ads/medialets/analytics/medialets_tracked_event_database.h"
#include "tests/src/ads/medialets/ads/damaged_database_files.h"
#include "tests/src/ads/medialets/analytics/medialets_test.h"
#include "tests/support/child_process.h"

namespace {

std::string queueFile() { return platform::Sandbox::libraryDirectory() + "/Medialets/MMTracking/MMTracking.sql"; }

void removeQueueFiles() {
    const std::string folder = queueFile().substr(0, queueFile().rfind('/'));
    for (const std::string& entry : platform::contentsOfDirectory(folder).value_or(std::vector<std::string>{}))
        platform::removeItem(folder + "/" + entry);
}

bool track(MedialetsTrackedEventDatabase& queue, const std::string& type) {
    MedialetsTrackedEvent event;
    event.eventType = type;
    event.timestamp = platform::Date::now();
    return queue.insertTrackedEventToQueue(event);
}

// The whole values of each row of the file by rowid, keyed by its event type.
std::map<long long, std::string> rowsOf(const std::string& path) {
    std::map<long long, std::string> rows;
    sqlite3* db = nullptr;
    sqlite3_stmt* row = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT * FROM v2TrackedEvents NOT INDEXED WHERE rowid = ?;", -1, &row, nullptr) ==
            SQLITE_OK) {
        for (long long rowid = 1; rowid <= 3000; ++rowid) {
            sqlite3_reset(row);
            sqlite3_bind_int64(row, 1, rowid);
            if (sqlite3_step(row) != SQLITE_ROW) continue;
            std::string values;
            for (int i = 0; i < sqlite3_column_count(row); ++i) {
                const unsigned char* text = sqlite3_column_text(row, i);
                values += (text ? reinterpret_cast<const char*>(text) : "NULL") + std::string("|");
            }
            rows[rowid] = values;
        }
    }
    sqlite3_finalize(row);
    sqlite3_close(db);
    return rows;
}

// Tears pages of the queue file in place, as a power cut would, while this process holds it;
// the event types of the rows the tearing changed or took, one per line, go to `lostFile`.
bool tearInPlace(const std::string& lostFile) {
    const std::string whole = platform::readFileString(queueFile()).value_or("");
    const std::string torn = damaged_database_files::tornPages(whole);
    const std::string tmp = platform::Sandbox::temporaryDirectory();
    if (whole.empty() || !platform::writeFileAtomically(tmp + "/whole", std::string_view(whole)) ||
        !platform::writeFileAtomically(tmp + "/torn", std::string_view(torn)))
        return false;
    const int fd = ::open(queueFile().c_str(), O_WRONLY);
    const bool written = fd >= 0 && ::pwrite(fd, torn.data(), torn.size(), 0) == ssize_t(torn.size());
    if (fd >= 0) ::close(fd);
    std::string lost;
    const std::map<long long, std::string> before = rowsOf(tmp + "/whole"), after = rowsOf(tmp + "/torn");
    for (const auto& [rowid, values] : before) {
        auto found = after.find(rowid);
        if (found == after.end() || found->second != values) lost += platform::split(values, "|")[3] + "\n";
    }
    return written && platform::writeFileAtomically(lostFile, std::string_view(lost));
}

std::set<std::string> linesOf(const std::string& path) {
    std::set<std::string> lines;
    for (std::string& line : platform::split(platform::readFileString(path).value_or(""), "\n"))
        if (!line.empty()) lines.insert(std::move(line));
    return lines;
}

// Every event type tracked, and how many rows of the queue hold it; no identifier held twice.
// How many of the events told were kept once.
std::size_t expectEachEventOnce(const std::vector<std::string>& tracked, const std::set<std::string>& lost) {
    std::map<std::string, int> rows;
    for (const std::string& type : damaged_database_files::readRows(queueFile(), "SELECT eventType FROM v2TrackedEvents;"))
        ++rows[type];
    std::size_t missing = 0, twice = 0, once = 0;
    std::string some;
    for (const std::string& type : tracked) {
        if (lost.count(type)) continue;
        const int found = rows.count(type) ? rows[type] : 0;
        if (found == 0 && ++missing <= 5) some += " '" + type + "'";
        if (found > 1) ++twice;
        if (found == 1) ++once;
    }
    EXPECT_EQ(missing, 0u) << "of " << tracked.size() - lost.size() << " events:" << some;
    EXPECT_EQ(twice, 0u);
    EXPECT_EQ(damaged_database_files::rowsIn(queueFile(), "SELECT count(*) - count(DISTINCT eventID) FROM v2TrackedEvents;"),
              0u)
        << "identifiers held by two events";
    return once;
}

}  // namespace

class QueueProcessesTest : private HomeInMemory, public MedialetsTest {};

TEST_F(QueueProcessesTest, TwoProcessesTrackingWhileOneSalvagesKeepEveryEventOnce) {
    constexpr int kEvents = 900, kTearAt = 300;
    const std::string tmp = platform::Sandbox::temporaryDirectory();
    // Each run meets another interleaving of the two processes; two of them in the test run
    // (--gtest_repeat gives more).
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        relaunch();
        removeQueueFiles();
        const std::string lostFile = tmp + "/lost";
        platform::removeItem(lostFile);
        int opened[2];
        ASSERT_EQ(::pipe(opened), 0);
        // The first opens the queue before the second starts, so it holds the queue; at its
        // 300th event it tears the file and goes on with a fresh connection, which meets the
        // damage. The second tracks meanwhile, and may become the holder while the first has none.
        const pid_t first = testsupport::startChild(RLIM_INFINITY, [&] {
            ::close(opened[0]);
            auto queue = std::make_unique<MedialetsTrackedEventDatabase>();
            char byte = 1;
            if (::write(opened[1], &byte, 1) != 1) return 1;
            ::close(opened[1]);
            for (int i = 0; i < kEvents; ++i) {
                if (i == kTearAt) {
                    if (!queue->dbOK() || !tearInPlace(lostFile)) return 2;
                    queue.reset();
                    queue = std::make_unique<MedialetsTrackedEventDatabase>();
                }
                track(*queue, "first " + std::to_string(i));
            }
            return 0;
        });
        ::close(opened[1]);
        char byte = 0;
        ASSERT_EQ(::read(opened[0], &byte, 1), 1);
        ::close(opened[0]);
        const pid_t second = testsupport::startChild(RLIM_INFINITY, [&] {
            MedialetsTrackedEventDatabase queue;
            for (int i = 0; i < kEvents; ++i) track(queue, "second " + std::to_string(i));
            return 0;
        });
        EXPECT_EQ(testsupport::waitForChild(first), 0);
        EXPECT_EQ(testsupport::waitForChild(second), 0);

        // A fresh connection takes what waits.
        relaunch();
        { MedialetsTrackedEventDatabase queue; }
        std::vector<std::string> tracked;
        for (const char* name : {"first ", "second "})
            for (int i = 0; i < kEvents; ++i) tracked.push_back(name + std::to_string(i));
        const std::set<std::string> lost = linesOf(lostFile);
        EXPECT_LT(lost.size(), std::size_t(kTearAt) / 3) << "the tearing took a few pages' rows";
        const std::size_t kept = expectEachEventOnce(tracked, lost);
        RecordProperty("run " + std::to_string(run), std::to_string(tracked.size() - lost.size()) + " events told, " +
                                                         std::to_string(kept) + " kept once");
    }
}

TEST_F(QueueProcessesTest, AnotherObjectKeepsItsEventsForTheHolderWhoSalvagesAndTakesThem) {
    // Two objects of one process, as two connections: the second neither opens the file nor
    // waits; what it tracks is the holder's to store, also after the holder set a damaged
    // file aside and started a new one.
    auto holder = std::make_unique<MedialetsTrackedEventDatabase>();
    MedialetsTrackedEventDatabase other;
    ASSERT_TRUE(holder->dbOK());
    EXPECT_FALSE(other.dbOK());
    EXPECT_TRUE(other.heldByAnotherConnection());
    std::vector<std::string> tracked;
    for (int i = 0; i < 200; ++i) {
        for (auto* queue : {holder.get(), &other}) {
            const std::string type = (queue == &other ? "other " : "holder ") + std::to_string(i);
            tracked.push_back(type);
            const bool stored = track(*queue, type);
            EXPECT_EQ(stored, queue == holder.get()) << type;
        }
    }
    const std::string lostFile = platform::Sandbox::temporaryDirectory() + "/lost";
    ASSERT_TRUE(tearInPlace(lostFile));
    holder.reset();
    holder = std::make_unique<MedialetsTrackedEventDatabase>();
    for (int i = 200; i < 220; ++i) {
        tracked.push_back("other " + std::to_string(i));
        track(other, tracked.back());
    }
    ASSERT_TRUE(holder->retrieveQueuedEvents());
    EXPECT_TRUE(platform::fileExists(queueFile() + ".damaged")) << "the damage was met";
    holder.reset();
    // The other object holds the queue once the holder has gone.
    EXPECT_TRUE(track(other, "other last"));
    tracked.push_back("other last");
    expectEachEventOnce(tracked, linesOf(lostFile));
    EXPECT_FALSE(platform::fileExists(queueFile() + ".held")) << "emptied, it goes";
}
