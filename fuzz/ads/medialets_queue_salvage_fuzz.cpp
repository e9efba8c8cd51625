// Damaged tracking queues: a real queue (made once per process, through the library) with
// bytes changed by the input, opened as the library opens it. When the opening sets the file
// aside and copies what it still holds, every unsent event on a table-leaf page of the queue
// that the damage left intact must be in the new queue exactly once, with its values (under
// its key or a fresh one, with its identifier or a fresh one), whatever the damage did to the
// header, the schema, the root or the interior pages that lead to it; no unsent event of the
// queue is there twice, and no two events share an identifier. Rows that read as sent are left
// out: the opening deletes those. (The pages a leaf's reading depends on apart from itself are
// those of the header's fields for the reserved space, the free list and the text encoding: a
// damage there makes no demand.)
//
// The input is a list of changes of 3 bytes each: a position (2 bytes, big-endian, taken
// modulo the file's length) and a byte written there. One byte left over cuts the file to that
// many 256ths of its length. (Another process tracking during the salvage has a test of its
// own: here each input is one opening, many a second.)
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fuzz/support/temporary_home.h"
#include "platform/foundation/date.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/log.h"
#include "platform/foundation/value.h"
#include "src/ads/medialets/analytics/medialets_tracked_event_database.h"
#include "src/ads/medialets/analytics/mm_sqlite3_db.h"

namespace {

std::string queuePath() {
    return MMSQLite3DB::databasePath(MedialetsTrackedEventDatabase::DBName, MedialetsTrackedEventDatabase::V2DBDocSubdir);
}

void removeQueueFiles() {
    const std::string path = queuePath();
    const std::string folder = path.substr(0, path.rfind('/'));
    for (const std::string& entry : platform::contentsOfDirectory(folder).value_or(std::vector<std::string>{}))
        if (MMSQLite3DB::isFileOfDatabase(entry, MedialetsTrackedEventDatabase::DBName))
            platform::removeItem(folder + "/" + entry);
}

// A queue of 160 events of varied sizes, some of them confirmed.
std::string makeQueue() {
    removeQueueFiles();
    {
        MedialetsTrackedEventDatabase queue;
        std::vector<std::uint64_t> confirmed;
        for (int i = 0; i < 160; ++i) {
            MedialetsTrackedEvent event;
            event.eventType = "event " + std::to_string(i);
            event.timestamp = platform::Date{1.0e9 + i};
            if (i % 3 == 0)
                event.userDict = platform::Value::dictionary({{"pad", std::string(std::size_t(40 + 7 * i), 'p')}});
            if (!queue.insertTrackedEventToQueue(event)) std::abort();
            if (i % 10 == 0) confirmed.push_back(event.eventID);
        }
        if (!queue.updateEventsAsBroadcast(confirmed)) std::abort();
    }
    auto bytes = platform::readFileString(queuePath());
    if (!bytes) std::abort();
    removeQueueFiles();
    return *bytes;
}

// A row's values, each with its type, as SQLite gives them; "|" between them.
std::string valuesOf(sqlite3_stmt* row, int from, int to, int skip = -1) {
    std::string values;
    for (int i = from; i < to; ++i) {
        if (i == skip) continue;
        const int type = sqlite3_column_type(row, i);
        values += std::to_string(type) + ":";
        if (type == SQLITE_INTEGER) {
            values += std::to_string(sqlite3_column_int64(row, i));
        } else if (type == SQLITE_FLOAT) {
            const double value = sqlite3_column_double(row, i);
            values.append(reinterpret_cast<const char*>(&value), sizeof value);
        } else if (type != SQLITE_NULL) {
            const void* data = type == SQLITE_BLOB ? sqlite3_column_blob(row, i) : sqlite3_column_text(row, i);
            if (data) values.append(static_cast<const char*>(data), std::size_t(sqlite3_column_bytes(row, i)));
        }
        values += "|";
    }
    return values;
}

constexpr int kIdentifier = 32;  // eventID
constexpr std::size_t kPageSize = 4096;  // SQLite's default, which the queue keeps

// The unsent events of the file at `path`, each as its values but key and identifier, by key.
std::map<std::int64_t, std::string> unsentEvents(const std::string& path) {
    std::map<std::int64_t, std::string> events;
    sqlite3* db = nullptr;
    sqlite3_stmt* read = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, "SELECT * FROM v2TrackedEvents WHERE wasBroadcast = 0;", -1, &read, nullptr) != SQLITE_OK)
        std::abort();
    while (sqlite3_step(read) == SQLITE_ROW)
        events[sqlite3_column_int64(read, 0)] = valuesOf(read, 1, sqlite3_column_count(read), kIdentifier);
    sqlite3_finalize(read);
    sqlite3_close(db);
    return events;
}

std::uint64_t bigEndian(const std::string& bytes, std::size_t at, int size) {
    std::uint64_t value = 0;
    for (int i = 0; i < size; ++i) value = value << 8 | std::uint8_t(bytes[at + std::size_t(i)]);
    return value;
}

// SQLite's variable-length integer at `at`; `at` moves past it.
std::uint64_t varint(const std::string& bytes, std::size_t& at) {
    std::uint64_t value = 0;
    for (int i = 0; i < 9; ++i) {
        const auto byte = std::uint8_t(bytes[at++]);
        if (i == 8) return value << 8 | byte;
        value = value << 7 | (byte & 0x7f);
        if (!(byte & 0x80)) break;
    }
    return value;
}

// The queue as made: its bytes, and the keys of the events on each leaf page of its table.
struct Made {
    std::string bytes;
    std::map<std::int64_t, std::string> events;
    std::map<std::size_t, std::vector<std::int64_t>> keysOnLeaf;
};

// Walks the queue table's tree from page `page` of the undamaged file.
void collectLeaves(Made& made, std::size_t page) {
    const std::size_t start = (page - 1) * kPageSize, header = start + (page == 1 ? 100 : 0);
    const auto type = std::uint8_t(made.bytes[header]);
    const std::size_t cells = bigEndian(made.bytes, header + 3, 2);
    if (type == 0x05) {
        for (std::size_t i = 0; i < cells; ++i)
            collectLeaves(made, bigEndian(made.bytes, start + bigEndian(made.bytes, header + 12 + 2 * i, 2), 4));
        collectLeaves(made, bigEndian(made.bytes, header + 8, 4));
    } else if (type == 0x0d) {
        for (std::size_t i = 0; i < cells; ++i) {
            std::size_t at = start + bigEndian(made.bytes, header + 8 + 2 * i, 2);
            varint(made.bytes, at);  // the payload's size
            made.keysOnLeaf[page].push_back(std::int64_t(varint(made.bytes, at)));
        }
    } else {
        std::abort();
    }
}

Made makeQueueAndMap() {
    Made made{makeQueue(), {}, {}};
    const std::string path = queuePath() + ".made";
    if (!platform::writeFileAtomically(path, std::string_view(made.bytes))) std::abort();
    made.events = unsentEvents(path);
    sqlite3* db = nullptr;
    sqlite3_stmt* root = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE name = 'v2TrackedEvents';", -1, &root,
                           nullptr) != SQLITE_OK ||
        sqlite3_step(root) != SQLITE_ROW)
        std::abort();
    collectLeaves(made, std::size_t(sqlite3_column_int64(root, 0)));
    sqlite3_finalize(root);
    sqlite3_close(db);
    platform::removeItem(path);
    if (made.events.empty()) std::abort();
    return made;
}

// The unsent events of the queue's leaf pages that `bytes` holds as they were made, with the
// header fields their reading depends on: those that must be in the new queue.
std::multiset<std::string> eventsOnIntactLeaves(const Made& made, const std::string& bytes) {
    std::multiset<std::string> events;
    auto intact = [&](std::size_t from, std::size_t size) {
        return from + size <= bytes.size() && bytes.compare(from, size, made.bytes, from, size) == 0;
    };
    if (!intact(20, 1) || !intact(32, 8) || !intact(56, 4)) return events;
    for (const auto& [page, keys] : made.keysOnLeaf) {
        if (!intact((page - 1) * kPageSize, kPageSize)) continue;
        for (const std::int64_t key : keys)
            if (const auto event = made.events.find(key); event != made.events.end()) events.insert(event->second);
    }
    return events;
}

// Aborts when an event that must be in the queue is not there exactly once, when an event of
// the queue as made is there twice, or when two events share an identifier.
void checkQueue(const std::string& path, const Made& made, const std::multiset<std::string>& demanded) {
    sqlite3* db = nullptr;
    sqlite3_stmt* read = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, "SELECT * FROM v2TrackedEvents WHERE wasBroadcast = 0;", -1, &read, nullptr) != SQLITE_OK)
        std::abort();
    std::set<std::int64_t> identifiers;
    std::map<std::string, int> found;
    int step;
    while ((step = sqlite3_step(read)) == SQLITE_ROW) {
        if (sqlite3_column_type(read, kIdentifier) == SQLITE_INTEGER &&
            !identifiers.insert(sqlite3_column_int64(read, kIdentifier)).second)
            std::abort();  // an identifier two events share
        ++found[valuesOf(read, 1, sqlite3_column_count(read), kIdentifier)];
    }
    if (step != SQLITE_DONE) std::abort();
    sqlite3_finalize(read);
    sqlite3_close(db);
    for (const auto& [key, values] : made.events)
        if (found.count(values) && found[values] > 1) std::abort();  // an event there twice
    for (const std::string& values : demanded)
        if (!found.count(values)) std::abort();  // an intact event lost
}

// A folder in memory outlives a crashed run (nothing clears it): a watcher process, in a
// session of its own, removes it once every holder of a pipe's writing end (this process) is
// gone, however it ended.
void removeWhenThisProcessEnds(const std::string& folder) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) std::abort();
    const pid_t watcher = ::fork();
    if (watcher < 0) std::abort();
    if (watcher == 0) {
        ::setsid();
        ::dup2(ends[0], STDIN_FILENO);
        ::execl("/bin/sh", "sh", "-c", "exec >/dev/null 2>&1; cat; exec rm -rf -- \"$0\"", folder.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ends[0]);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::setLogToStderr(false);
    // In memory when the machine has such a folder: every commit of the queue waits for its
    // file to reach the disk, which on a disk costs more than the rest of a run.
    const bool inMemory = ::access("/dev/shm", W_OK) == 0;
    const std::string home = fuzz_support::setUpTemporaryHome(
        inMemory ? "/dev/shm/varnex-queue-salvage-fuzz-home-XXXXXX" : "/tmp/varnex-queue-salvage-fuzz-home-XXXXXX");
    if (inMemory) removeWhenThisProcessEnds(std::filesystem::path(home).parent_path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Made made = makeQueueAndMap();
    std::string bytes = made.bytes;
    for (std::size_t at = 0; at + 3 <= size; at += 3)
        bytes[((std::size_t(data[at]) << 8) | data[at + 1]) % bytes.size()] = char(data[at + 2]);
    if (size % 3 == 1) bytes.resize(bytes.size() * data[size - 1] / 256);

    removeQueueFiles();
    const std::string path = queuePath();
    if (!platform::writeFileAtomically(path, std::string_view(bytes))) std::abort();
    {
        MedialetsTrackedEventDatabase opened;
        opened.retrieveQueuedEvents();
    }
    // A file the queue kept as it was (no damage met) holds what SQLite reads from it: no demand.
    if (!platform::fileExists(path + ".damaged")) return 0;
    checkQueue(path, made, eventsOnIntactLeaves(made, bytes));
    return 0;
}
