// The tracking queue shared by processes and objects: one connection at a time holds it; the
// others keep their events beside it for the holder, each in a file of its own, waiting for no
// one. Every event tracked is in the queue exactly once at the end, whatever damage the holder
// met and salvaged meanwhile (but the rows the damage itself destroyed), and whichever process
// was stopped or killed where.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/file_system.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/strings.h"
#include "platform/foundation/work_account.h"
#include "src/ads/medialets/analytics/held_events_file.h"
#include "src/ads/medialets/analytics/medialets_tracked_event_database.h"
#include "src/ads/medialets/analytics/sqlite_salvage.h"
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

std::vector<std::string> heldFiles() {
    return medialets::HeldEventsFile::waitingIn(platform::Sandbox::libraryDirectory() + "/Medialets/MMTracking/HeldEvents");
}

bool track(MedialetsTrackedEventDatabase& queue, const std::string& type) {
    MedialetsTrackedEvent event;
    event.eventType = type;
    event.timestamp = platform::Date::now();
    return queue.insertTrackedEventToQueue(event);
}

// Tracks the event named "<kind> <n>" as an application tracks many of one kind: of the type
// "<kind>", with n in its user count. The queue keeps statistics per type, so thousands of
// events of a few types cost each insertion what they cost in use, where thousands of types
// would make every insertion's work grow with the types the run has seen.
bool trackNumbered(MedialetsTrackedEventDatabase& queue, const std::string& name) {
    const std::size_t space = name.rfind(' ');
    MedialetsTrackedEvent event;
    event.eventType = name.substr(0, space);
    event.userCount = std::stoi(name.substr(space + 1));
    event.timestamp = platform::Date::now();
    return queue.insertTrackedEventToQueue(event);
}

// The queue's column that names an event tracked by trackNumbered, as it was named.
constexpr const char* kNumberedName = "eventType || ' ' || userCount";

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

// Every event tracked, and how many rows of the queue hold it (each named by `name`, a column
// or an expression of the queue's); no identifier held twice. How many of the events told were
// kept once.
std::size_t expectEachEventOnce(const std::vector<std::string>& tracked, const std::set<std::string>& lost,
                                const std::string& name = "eventType") {
    std::map<std::string, int> rows;
    for (const std::string& type : damaged_database_files::readRows(queueFile(), "SELECT " + name + " FROM v2TrackedEvents;"))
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

// A one-way signal between processes: a byte through a pipe.
class Signal {
public:
    Signal() {
        if (::pipe(ends_) != 0) ends_[0] = ends_[1] = -1;
    }
    ~Signal() {
        ::close(ends_[0]);
        ::close(ends_[1]);
    }
    void give() {
        const char byte = 1;
        if (::write(ends_[1], &byte, 1) != 1) ::close(ends_[1]);
    }
    bool await() {
        char byte = 0;
        return ::read(ends_[0], &byte, 1) == 1;
    }

private:
    int ends_[2];
};

// Waits until the child stopped itself (SIGSTOP); false when it ended instead.
bool stopped(pid_t child) {
    int status = 0;
    return ::waitpid(child, &status, WUNTRACED) == child && WIFSTOPPED(status);
}

// Stops the process at the named point of its work on the queue, the `nth` time it passes there.
void stopAt(const std::string& point, int nth = 1) {
    medialets::salvageSeam().at = [point, nth, passes = 0](const char* at) mutable {
        if (point == at && ++passes == nth) ::raise(SIGSTOP);
    };
}

// The events "<name> 0" to "<name> count-1".
std::vector<std::string> named(const std::string& name, int count) {
    std::vector<std::string> types;
    for (int i = 0; i < count; ++i) types.push_back(name + " " + std::to_string(i));
    return types;
}

// An owner takes what the held files hold: its opening takes a pass, the run loop the next ones
// (a pass is bounded in events, files and time), until no pass follows at once.
void takeWhatWaits() {
    int passes = 0;
    auto& seam = medialets::salvageSeam();
    const auto earlier = seam.at;
    seam.at = [&](const char* point) {
        if (std::string_view(point) == "held events pass") ++passes;
        if (earlier) earlier(point);
    };
    {
        MedialetsTrackedEventDatabase queue;
        for (int before = -1; passes != before;) {
            before = passes;
            platform::RunLoop::current().runUntil([] { return false; }, 0);
        }
    }
    seam.at = earlier;
}

}  // namespace

class QueueProcessesTest : private HomeInMemory, public MedialetsTest {
protected:
    // In a child: tracks the events through a queue another process holds (with `tracker`); 0
    // when none was said lost.
    int trackAsAnotherProcess(const std::vector<std::string>& types,
                              bool (*tracker)(MedialetsTrackedEventDatabase&, const std::string&) = track) {
        {
            MedialetsTrackedEventDatabase queue;
            if (!queue.heldByAnotherConnection()) return 10;
            for (const std::string& type : types) tracker(queue, type);
        }
        return linesContaining("are lost") == 0 ? 0 : 11;
    }

    // Three processes tracking 50 events each through a queue another process holds, to their end.
    std::vector<std::string> threeOtherProcesses() {
        std::vector<pid_t> children;
        std::vector<std::string> tracked;
        for (int k = 0; k < 3; ++k) {
            const std::vector<std::string> types = named("process " + std::to_string(k), 50);
            tracked.insert(tracked.end(), types.begin(), types.end());
            children.push_back(testsupport::startChild(RLIM_INFINITY, [&, types] { return trackAsAnotherProcess(types); }));
        }
        for (pid_t child : children) EXPECT_EQ(testsupport::waitForChild(child), 0) << "none said lost";
        return tracked;
    }
};

TEST_F(QueueProcessesTest, TwoProcessesTrackingWhileOneSalvagesKeepEveryEventOnce) {
    constexpr int kEvents = 900;
    const std::string tmp = platform::Sandbox::temporaryDirectory();
    // Each run meets another interleaving of the two processes; two of them with a tear in the
    // test run (--gtest_repeat gives more), and one without, where the second process keeps
    // every one of its events for the first.
    struct Run {
        int tearAt;  // kEvents: no tear
    };
    const Run runs[] = {{300}, {300}, {kEvents}};
    for (std::size_t r = 0; r < std::size(runs); ++r) {
        const int kTearAt = runs[r].tearAt;
        SCOPED_TRACE(kTearAt == kEvents ? std::string("no tear") : "tear at " + std::to_string(kTearAt));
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

        // A fresh connection takes what waits, over as many passes as that needs.
        relaunch();
        takeWhatWaits();
        EXPECT_TRUE(heldFiles().empty());
        std::vector<std::string> tracked;
        for (const char* name : {"first ", "second "})
            for (int i = 0; i < kEvents; ++i) tracked.push_back(name + std::to_string(i));
        const std::set<std::string> lost = linesOf(lostFile);
        EXPECT_LT(lost.size(), std::size_t(kTearAt) / 3) << "the tearing took a few pages' rows";
        const std::size_t kept = expectEachEventOnce(tracked, lost);
        RecordProperty("run " + std::to_string(r), std::to_string(tracked.size() - lost.size()) + " events told, " +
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
    // The other object holds the queue once the holder has gone, and takes what waits over the
    // passes of the run loop.
    EXPECT_TRUE(track(other, "other last"));
    tracked.push_back("other last");
    for (int pass = 0; pass < 100 && !heldFiles().empty(); ++pass)
        platform::RunLoop::current().runUntil([] { return false; }, 0);
    expectEachEventOnce(tracked, linesOf(lostFile));
    EXPECT_TRUE(heldFiles().empty()) << "emptied, they go";
}

TEST_F(QueueProcessesTest, AnOwnerStoppedInsideItsTurnKeepsNoOtherProcesssEventsOutOfTheQueue) {
    removeQueueFiles();
    // Something for the owner to take: an event another connection kept.
    EXPECT_EQ(testsupport::inChild(RLIM_INFINITY,
                                   [] {
                                       MedialetsTrackedEventDatabase holder, other;
                                       return track(other, "kept before") ? 1 : 0;
                                   }),
              0);
    // Ctrl-Z, a debugger, a platform freezing a background process: inside its turn at a held file.
    const pid_t owner = testsupport::startChild(RLIM_INFINITY, [] {
        stopAt("held events copied");
        MedialetsTrackedEventDatabase queue;
        return 0;
    });
    ASSERT_TRUE(stopped(owner));
    std::vector<std::string> tracked = threeOtherProcesses();
    tracked.push_back("kept before");
    ::kill(owner, SIGKILL);
    EXPECT_EQ(testsupport::waitForChild(owner), -SIGKILL);
    relaunch();
    takeWhatWaits();
    EXPECT_EQ(expectEachEventOnce(tracked, {}), tracked.size());
    EXPECT_TRUE(heldFiles().empty());
}

TEST_F(QueueProcessesTest, AProcessStoppedInsideItsOwnAppendKeepsNoOtherProcesssEventsOutOfTheQueue) {
    removeQueueFiles();
    Signal ownerReady, ownerDone;
    const pid_t owner = testsupport::startChild(RLIM_INFINITY, [&] {
        MedialetsTrackedEventDatabase queue;
        ownerReady.give();
        return queue.dbOK() && ownerDone.await() ? 0 : 1;
    });
    ASSERT_TRUE(ownerReady.await());
    const std::vector<std::string> stoppedOnes = named("stopped", 20);
    const pid_t writer = testsupport::startChild(RLIM_INFINITY, [&] {
        stopAt("held events appending", 11);
        return trackAsAnotherProcess(stoppedOnes);
    });
    ASSERT_TRUE(stopped(writer));
    const std::vector<std::string> others = threeOtherProcesses();
    ownerDone.give();
    EXPECT_EQ(testsupport::waitForChild(owner), 0);
    // While the writer stays stopped, everyone else's events reach the queue.
    relaunch();
    takeWhatWaits();
    EXPECT_EQ(expectEachEventOnce(others, {}), others.size());
    // And its own, once it goes on.
    ::kill(writer, SIGCONT);
    EXPECT_EQ(testsupport::waitForChild(writer), 0);
    relaunch();
    takeWhatWaits();
    std::vector<std::string> tracked = others;
    tracked.insert(tracked.end(), stoppedOnes.begin(), stoppedOnes.end());
    EXPECT_EQ(expectEachEventOnce(tracked, {}), tracked.size());
    EXPECT_TRUE(heldFiles().empty());
}

TEST_F(QueueProcessesTest, SixProcessesAtFullSpeedAndOneKilledKeepEveryToldEventOnce) {
    constexpr int kEach = 3000;
    removeQueueFiles();
    Signal ownerReady;
    std::vector<std::string> tracked = named("owner", kEach);
    // The owner reads the queue every 50 events, as a run's uploads do (without the run's own
    // events): each reading takes what the held files hold first, which is what this test is
    // about; reading back every event stored would make the readings' work grow with the run.
    // Its guard against a hang is made wider than a child's usual two minutes, so a busy machine
    // does not end it.
    const pid_t owner = testsupport::startChild(RLIM_INFINITY, [&] {
        ::alarm(900);
        MedialetsTrackedEventDatabase queue;
        if (!queue.dbOK()) return 1;
        ownerReady.give();
        for (int i = 0; i < kEach; ++i) {
            trackNumbered(queue, tracked[std::size_t(i)]);
            if (i % 50 == 49) queue.retrieveQueuedEventsExcludeCurrentRun(true);
        }
        return 0;
    });
    ASSERT_TRUE(ownerReady.await());
    std::vector<pid_t> others;
    for (int k = 0; k < 5; ++k) {
        const std::vector<std::string> types = named("process " + std::to_string(k), kEach);
        tracked.insert(tracked.end(), types.begin(), types.end());
        others.push_back(
            testsupport::startChild(RLIM_INFINITY, [&, types] { return trackAsAnotherProcess(types, trackNumbered); }));
    }
    // One more, killed with -9 once it told 300 events (it would go on far longer): each told one counts.
    int told[2];
    ASSERT_EQ(::pipe(told), 0);
    const pid_t killed = testsupport::startChild(RLIM_INFINITY, [&] {
        ::close(told[0]);
        MedialetsTrackedEventDatabase queue;
        for (const std::string& type : named("killed", 10 * kEach)) {
            trackNumbered(queue, type);
            const std::string line = type + "\n";
            if (::write(told[1], line.data(), line.size()) != ssize_t(line.size())) return 1;
        }
        return 0;
    });
    ::close(told[1]);
    std::string lines;
    char chunk[4096];
    bool killedOnce = false;
    for (ssize_t n; (n = ::read(told[0], chunk, sizeof chunk)) > 0;) {
        lines.append(chunk, std::size_t(n));
        if (!killedOnce && std::count(lines.begin(), lines.end(), '\n') >= 300) killedOnce = ::kill(killed, SIGKILL) == 0;
    }
    ::close(told[0]);
    EXPECT_EQ(testsupport::waitForChild(killed), -SIGKILL);
    for (std::string& line : platform::split(lines, "\n"))
        if (!line.empty()) tracked.push_back(std::move(line));
    EXPECT_GE(tracked.size(), std::size_t(6 * kEach + 300));
    for (pid_t child : others) EXPECT_EQ(testsupport::waitForChild(child), 0) << "none said lost";
    EXPECT_EQ(testsupport::waitForChild(owner), 0);
    relaunch();
    takeWhatWaits();
    const std::size_t kept = expectEachEventOnce(tracked, {}, kNumberedName);
    EXPECT_EQ(kept, tracked.size());
    RecordProperty("told", std::to_string(tracked.size()) + " events told, " + std::to_string(kept) + " kept once");
}

namespace {

// The owner's passes over the held files, as the points of its work show them: how many, and
// the most files and main-thread CPU one of them took.
struct PassMeter {
    int passes = 0;
    std::size_t files = 0, mostFiles = 0;
    double start = 0, mostCPUSeconds = 0;

    void watch() {
        medialets::salvageSeam().at = [this](const char* point) {
            const std::string at = point;
            if (at == "held events pass") {
                ++passes;
                files = 0;
                start = platform::WorkAccount::threadCPUSeconds();
            } else if (at == "held file looked at") {
                ++files;
            } else if (at == "held events pass done") {
                mostFiles = std::max(mostFiles, files);
                mostCPUSeconds = std::max(mostCPUSeconds, platform::WorkAccount::threadCPUSeconds() - start);
            }
        };
    }
};

// `count` held files beside the queue that hold no event, half as a writer that ended before its
// first append went in leaves one (no bytes), half as one whose events were all taken (its table).
void plantEmptyHeldFiles(int count) {
    {
        MedialetsTrackedEventDatabase holder, other;
        EXPECT_FALSE(track(other, "planted"));
    }
    ASSERT_EQ(heldFiles().size(), 1u);
    const std::string model = heldFiles().front();
    ASSERT_EQ(damaged_database_files::rowsIn(model, "SELECT count(*) FROM heldEvents;"), 1u);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(model.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "DELETE FROM heldEvents;", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    const std::string table = platform::readFileString(model).value_or("");
    ASSERT_FALSE(table.empty());
    ASSERT_TRUE(platform::removeItem(model));
    ASSERT_TRUE(platform::removeItem(model + ".lock"));
    const std::string folder = model.substr(0, model.rfind('/'));
    for (int i = 0; i < count; ++i) {
        const std::string path = folder + "/planted-" + std::to_string(i) + ".held";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0) << path;
        const std::string& bytes = i % 2 ? table : std::string();
        EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        ::close(fd);
    }
}

}  // namespace

TEST_F(QueueProcessesTest, TheOwnersPassesStayShortAmongManyEmptyFilesAndShortLivedWriters) {
    // Ten times the files a pass may look at: one pass that took them all, or a pass bounded by
    // events alone (an empty file holds none), would look at ten times the bound.
    constexpr std::size_t kMostFiles = MedialetsTrackedEventDatabase::kHeldFilesPerPass;
    constexpr int kPlanted = 10 * int(kMostFiles), kWriters = 40, kEach = 3;
    removeQueueFiles();
    plantEmptyHeldFiles(kPlanted);
    Signal opened, writersDone;
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t owner = testsupport::startChild(RLIM_INFINITY, [&] {
        ::close(report[0]);
        PassMeter meter;
        meter.watch();
        MedialetsTrackedEventDatabase queue;
        opened.give();
        if (!queue.dbOK() || !writersDone.await()) return 1;
        // Its readings go on until no held file is left (each reading is one pass).
        const double cpu = platform::WorkAccount::threadCPUSeconds();
        const auto wall = std::chrono::steady_clock::now();
        queue.retrieveQueuedEvents();
        const double nextReadingCPU = platform::WorkAccount::threadCPUSeconds() - cpu;
        const double nextReadingWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
        // Until a pass finds no file left.
        while (meter.files > 0) queue.retrieveQueuedEvents();
        const std::string line = std::to_string(meter.passes) + " " + std::to_string(meter.mostFiles) + " " +
                                 std::to_string(meter.mostCPUSeconds) + " " + std::to_string(nextReadingCPU) + " " +
                                 std::to_string(nextReadingWall);
        return ::write(report[1], line.data(), line.size()) == ssize_t(line.size()) ? 0 : 2;
    });
    ::close(report[1]);
    ASSERT_TRUE(opened.await());
    std::vector<std::string> tracked;
    std::vector<pid_t> writers;
    for (int k = 0; k < kWriters; ++k) {
        const std::vector<std::string> types = named("writer " + std::to_string(k), kEach);
        tracked.insert(tracked.end(), types.begin(), types.end());
        writers.push_back(testsupport::startChild(RLIM_INFINITY, [&, types] { return trackAsAnotherProcess(types); }));
    }
    for (pid_t writer : writers) EXPECT_EQ(testsupport::waitForChild(writer), 0) << "none said lost";
    writersDone.give();
    std::string line(256, '\0');
    const ssize_t n = ::read(report[0], line.data(), line.size());
    ::close(report[0]);
    EXPECT_EQ(testsupport::waitForChild(owner), 0);
    line.resize(std::size_t(std::max<ssize_t>(n, 0)));
    const std::vector<std::string> figures = platform::split(line, " ");
    ASSERT_EQ(figures.size(), 5u) << line;
    EXPECT_GE(std::stoi(figures[0]), kPlanted / int(kMostFiles)) << "passes";
    EXPECT_LE(std::stoul(figures[1]), kMostFiles) << "files in the longest pass";
#if !defined(__SANITIZE_ADDRESS__)
    // The pass ends after the file that took it past 15 ms of the main thread's CPU; a file with
    // events, or the listing of the folder at a sweep's start, adds to that. Far above, and far
    // below the seconds one pass spent when only events bounded it. (The sanitizer's allocator
    // charges a thread that frees with bursts of its own, tenths of a second now and then: there
    // the count of files bounds a pass.)
    constexpr double kLongestPassCPUSeconds = 0.05;
    EXPECT_LE(std::stod(figures[2]), kLongestPassCPUSeconds) << "main-thread CPU of the longest pass";
#endif
    RecordProperty("passes", figures[0]);
    RecordProperty("longest pass", figures[1] + " files, " + figures[2] + " s CPU");
    RecordProperty("next reading after the writers", figures[3] + " s CPU, " + figures[4] + " s wall");
    relaunch();
    EXPECT_EQ(expectEachEventOnce(tracked, {}), tracked.size());
    EXPECT_TRUE(heldFiles().empty());
    EXPECT_EQ(platform::contentsOfDirectory(platform::Sandbox::libraryDirectory() + "/Medialets/MMTracking/HeldEvents")
                  .value_or(std::vector<std::string>{"unread"}),
              std::vector<std::string>{})
        << "their locks and wishes too";
}

TEST_F(QueueProcessesTest, AWriterThatAppendsWithoutPauseYieldsItsFileAtEachReading) {
    constexpr int kReadings = 8, kEventsBetween = 5;
    removeQueueFiles();
    MedialetsTrackedEventDatabase owner;
    ASSERT_TRUE(owner.dbOK());
    // Another process tracks without pause, telling each event once it is kept, until it is stopped.
    int told[2];
    ASSERT_EQ(::pipe(told), 0);
    const pid_t writer = testsupport::startChild(RLIM_INFINITY, [&] {
        ::close(told[0]);
        MedialetsTrackedEventDatabase queue;
        if (!queue.heldByAnotherConnection()) return 1;
        for (int i = 0;; ++i) {
            track(queue, "busy " + std::to_string(i));
            if (::write(told[1], "\n", 1) != 1) return 2;
        }
    });
    ::close(told[1]);
    std::size_t before = owner.retrieveQueuedEvents().value_or(std::vector<MedialetsTrackedEvent>{}).size();
    int readingsThatTookNothing = 0;
    for (int reading = 0; reading < kReadings; ++reading) {
        // Some events kept since the last reading, whatever the machine's speed: what the pipe
        // held from before goes first.
        char lines[4096];
        ::fcntl(told[0], F_SETFL, O_NONBLOCK);
        while (::read(told[0], lines, sizeof lines) > 0) {
        }
        ::fcntl(told[0], F_SETFL, 0);
        for (std::size_t got = 0; got < std::size_t(kEventsBetween);) {
            const ssize_t n = ::read(told[0], lines, std::size_t(kEventsBetween) - got);
            ASSERT_GT(n, 0);
            got += std::size_t(n);
        }
        const std::size_t now = owner.retrieveQueuedEvents().value_or(std::vector<MedialetsTrackedEvent>{}).size();
        if (now == before) ++readingsThatTookNothing;
        before = now;
    }
    ::kill(writer, SIGKILL);
    ::close(told[0]);
    EXPECT_EQ(testsupport::waitForChild(writer), -SIGKILL);
    EXPECT_EQ(readingsThatTookNothing, 0) << "the owner's turn came at each reading";
}
