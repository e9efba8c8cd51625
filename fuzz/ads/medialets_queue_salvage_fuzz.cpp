// Damaged tracking queues: a real queue (made once per process, through the library) with
// bytes changed by the input, opened as the library opens it. Every row that SQLite itself
// still reads from the damaged file (in table order, up to the first row that does not read)
// and that the queue's table takes must be in the queue after the opening exactly once, with
// its values as the queue's table takes them: the same row read twice is one row; the first
// row of each key under that key, a later row of a key already read (with other values)
// under a key of its own; each with its event identifier, but a row whose identifier an
// earlier row holds, which gets one of its own. No two rows share an identifier. Rows that
// read as sent are left out: the opening deletes those.
//
// The input is a list of changes of 3 bytes each: a position (2 bytes, big-endian, taken
// modulo the file's length) and a byte written there. One byte left over cuts the file to that
// many 256ths of its length. Two bytes left over bring another process, which tracks as many
// events (the first byte's number, 1 to 64) while this one meets the damage: each of them
// must be in the queue once too, once this process has read the queue again.
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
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

// What the queue must hold of the damaged file's readable rows: by key, the values of the
// first row of each key (all columns but the identifier when it was taken), and the values
// (but key and identifier) of the later rows of a key, which go under keys of their own.
struct Expected {
    struct Row {
        std::string values;
        bool ownIdentifier = true;
    };
    std::map<std::int64_t, Row> underTheirKey;
    std::multiset<std::string> underNewKeys;
    bool empty() const { return underTheirKey.empty() && underNewKeys.empty(); }
};

constexpr int kKey = 0;         // dbID
constexpr int kSent = 1;        // wasBroadcast
constexpr int kIdentifier = 32; // eventID

// The rows SQLite reads from `path` in table order up to the first that does not read, each
// passed through a table of the queue's schema in memory (which drops those it refuses and
// converts values as the queue's table does). Empty when the damaged table's columns are not
// the queue's: its rows then have another shape.
Expected readableRows(const std::string& path, const std::string& schema) {
    Expected expected;
    sqlite3* memory = nullptr;
    sqlite3* db = nullptr;
    sqlite3_stmt* read = nullptr;
    sqlite3_stmt* keep = nullptr;
    sqlite3_stmt* back = nullptr;
    if (sqlite3_open(":memory:", &memory) != SQLITE_OK ||
        sqlite3_exec(memory, schema.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(memory, "SELECT * FROM v2TrackedEvents;", -1, &back, nullptr) != SQLITE_OK ||
        std::string(sqlite3_column_name(back, kIdentifier)) != "eventID")
        std::abort();
    bool sameShape = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
                     sqlite3_prepare_v2(db, "SELECT rowid, * FROM v2TrackedEvents;", -1, &read, nullptr) == SQLITE_OK &&
                     sqlite3_column_count(read) == sqlite3_column_count(back) + 1;
    for (int i = 0; sameShape && i < sqlite3_column_count(back); ++i)
        sameShape = std::string(sqlite3_column_name(read, i + 1)) == sqlite3_column_name(back, i);
    if (sameShape) {
        const int columns = sqlite3_column_count(back);
        std::string marks;
        for (int i = 0; i < columns; ++i) marks += i ? ", ?" : "?";
        if (sqlite3_prepare_v2(memory, ("INSERT OR IGNORE INTO v2TrackedEvents VALUES (" + marks + ");").c_str(), -1,
                               &keep, nullptr) != SQLITE_OK)
            std::abort();
        std::set<std::string> rowsRead;
        std::set<std::int64_t> keys, identifiers;
        while (sqlite3_step(read) == SQLITE_ROW) {
            // The same row read twice is one row.
            if (!rowsRead.insert(valuesOf(read, 0, columns + 1)).second) continue;
            const std::int64_t key = sqlite3_column_int64(read, 0);
            const bool ownKey = keys.insert(key).second;
            const bool ownIdentifier = sqlite3_column_type(read, kIdentifier + 1) != SQLITE_INTEGER ||
                                       identifiers.insert(sqlite3_column_int64(read, kIdentifier + 1)).second;
            sqlite3_exec(memory, "DELETE FROM v2TrackedEvents;", nullptr, nullptr, nullptr);
            sqlite3_reset(keep);
            for (int i = 0; i < columns; ++i) sqlite3_bind_value(keep, i + 1, sqlite3_column_value(read, i + 1));
            sqlite3_step(keep);
            sqlite3_reset(back);
            if (sqlite3_step(back) != SQLITE_ROW || sqlite3_column_int64(back, kSent) != 0) continue;
            if (ownKey)
                expected.underTheirKey[key] = {valuesOf(back, 0, columns, ownIdentifier ? -1 : kIdentifier),
                                               ownIdentifier};
            else
                expected.underNewKeys.insert(valuesOf(back, 1, columns, kIdentifier));
        }
    }
    sqlite3_finalize(read);
    sqlite3_finalize(keep);
    sqlite3_finalize(back);
    sqlite3_close(db);
    sqlite3_close(memory);
    return expected;
}

// Checks the queue's unsent rows against what must be there; aborts when a row is missing or
// there twice, or when the file does not read whole. The event types found, counted.
std::map<std::string, int> checkQueue(const std::string& path, Expected expected) {
    std::map<std::string, int> types;
    sqlite3* db = nullptr;
    sqlite3_stmt* read = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, "SELECT * FROM v2TrackedEvents WHERE wasBroadcast = 0;", -1, &read, nullptr) !=
            SQLITE_OK)
        std::abort();
    const int columns = sqlite3_column_count(read);
    std::set<std::int64_t> identifiers;
    int step;
    while ((step = sqlite3_step(read)) == SQLITE_ROW) {
        if (sqlite3_column_type(read, kIdentifier) == SQLITE_INTEGER &&
            !identifiers.insert(sqlite3_column_int64(read, kIdentifier)).second)
            std::abort();  // an identifier two rows share
        ++types[reinterpret_cast<const char*>(sqlite3_column_text(read, 3))];
        const auto ofKey = expected.underTheirKey.find(sqlite3_column_int64(read, kKey));
        if (ofKey != expected.underTheirKey.end() &&
            ofKey->second.values == valuesOf(read, 0, columns, ofKey->second.ownIdentifier ? -1 : kIdentifier)) {
            expected.underTheirKey.erase(ofKey);
            continue;
        }
        const auto elsewhere = expected.underNewKeys.find(valuesOf(read, 1, columns, kIdentifier));
        if (elsewhere != expected.underNewKeys.end()) expected.underNewKeys.erase(elsewhere);
    }
    if (step != SQLITE_DONE) std::abort();
    sqlite3_finalize(read);
    sqlite3_close(db);
    // A readable row not in the queue (or not with its values).
    if (!expected.empty()) std::abort();
    return types;
}

std::string schemaOf(const std::string& bytes) {
    const std::string path = queuePath() + ".schema";
    if (!platform::writeFileAtomically(path, std::string_view(bytes))) std::abort();
    std::string schema;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) std::abort();
    sqlite3_exec(
        db, "SELECT sql FROM sqlite_master WHERE name = 'v2TrackedEvents';",
        [](void* out, int, char** values, char**) {
            *static_cast<std::string*>(out) = values[0] ? values[0] : "";
            return 0;
        },
        &schema, nullptr);
    sqlite3_close(db);
    platform::removeItem(path);
    if (schema.empty()) std::abort();
    return schema;
}

// Another process, started once this one holds the queue: it tracks `count` events, which it
// keeps beside the queue for the holder, and ends.
pid_t startAnotherProcess(int count) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    {
        MedialetsTrackedEventDatabase other;
        for (int i = 0; i < count; ++i) {
            MedialetsTrackedEvent event;
            event.eventType = "other " + std::to_string(i);
            event.timestamp = platform::Date{2.0e9 + i};
            other.insertTrackedEventToQueue(event);
        }
    }
    ::_exit(0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::setLogToStderr(false);
    // In memory when the machine has such a folder: every commit of the queue waits for its
    // file to reach the disk, which on a disk costs more than the rest of a run.
    fuzz_support::setUpTemporaryHome(::access("/dev/shm", W_OK) == 0 ? "/dev/shm/varnex-queue-salvage-fuzz-home-XXXXXX"
                                                                      : "/tmp/varnex-queue-salvage-fuzz-home-XXXXXX");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string queue = makeQueue();
    static const std::string schema = schemaOf(queue);
    std::string bytes = queue;
    for (std::size_t at = 0; at + 3 <= size; at += 3)
        bytes[((std::size_t(data[at]) << 8) | data[at + 1]) % bytes.size()] = char(data[at + 2]);
    if (size % 3 == 1) bytes.resize(bytes.size() * data[size - 1] / 256);
    const int others = size % 3 == 2 ? data[size - 2] % 64 + 1 : 0;

    removeQueueFiles();
    const std::string path = queuePath();
    if (!platform::writeFileAtomically(path, std::string_view(bytes))) std::abort();
    const Expected readable = readableRows(path, schema);
    {
        MedialetsTrackedEventDatabase opened;
        const pid_t other = others ? startAnotherProcess(others) : 0;
        opened.retrieveQueuedEvents();
        if (other) {
            // The fuzzer's own timer may interrupt the wait.
            int status = 0;
            pid_t ended;
            while ((ended = ::waitpid(other, &status, 0)) < 0 && errno == EINTR) {
            }
            if (ended != other || !WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
            // The other process's events are taken at the next reading.
            opened.retrieveQueuedEvents();
        }
    }
    // Nothing to find (the bytes no longer make a file SQLite opens, say): no demand on the
    // damaged rows; the other process's events are still the queue's to keep.
    if (readable.empty() && !others) return 0;
    const std::map<std::string, int> types = checkQueue(path, readable.empty() ? Expected{} : readable);
    for (int i = 0; i < others; ++i) {
        const auto found = types.find("other " + std::to_string(i));
        if (found == types.end() || found->second != 1) std::abort();
    }
    return 0;
}
