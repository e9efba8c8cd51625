// Damaged tracking queues: a real queue (made once per process, through the library) with
// bytes changed by the input, opened as the library opens it. Every row that SQLite itself
// still reads from the damaged file (in table order, up to the first row that does not read)
// and that the queue's table takes must be in the queue after the opening exactly once: under
// its key, with its values. Rows that read as sent are left out: the opening deletes those.
//
// The input is a list of changes of 3 bytes each: a position (2 bytes, big-endian, taken
// modulo the file's length) and a byte written there. One byte left over cuts the file to that
// many 256ths of its length.
#include <sqlite3.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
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

// Rows by key (dbID as text): every version read of each, all its values as text.
struct Rows {
    std::map<std::string, std::vector<std::string>> byKey;
};

std::string textOf(sqlite3_stmt* row, int column) {
    const unsigned char* text = sqlite3_column_text(row, column);
    return text ? reinterpret_cast<const char*>(text) : "NULL";
}

// The rows SQLite reads from `path` in table order up to the first that does not read, each
// passed through a table of the queue's schema in memory (which drops those it refuses and
// converts values as the queue's table does), the sent ones left out. Empty when the damaged
// table's columns are not the queue's: its rows then have another shape.
Rows readableRows(const std::string& path, const std::string& schema) {
    Rows rows;
    sqlite3* memory = nullptr;
    sqlite3* db = nullptr;
    sqlite3_stmt* read = nullptr;
    sqlite3_stmt* keep = nullptr;
    sqlite3_stmt* back = nullptr;
    if (sqlite3_open(":memory:", &memory) != SQLITE_OK ||
        sqlite3_exec(memory, schema.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(memory, "SELECT * FROM v2TrackedEvents WHERE wasBroadcast = 0;", -1, &back, nullptr) !=
            SQLITE_OK)
        std::abort();
    bool sameShape = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
                     sqlite3_prepare_v2(db, "SELECT * FROM v2TrackedEvents;", -1, &read, nullptr) == SQLITE_OK &&
                     sqlite3_column_count(read) == sqlite3_column_count(back);
    for (int i = 0; sameShape && i < sqlite3_column_count(back); ++i)
        sameShape = std::string(sqlite3_column_name(read, i)) == sqlite3_column_name(back, i);
    if (sameShape) {
        const int columns = sqlite3_column_count(read);
        std::string marks;
        for (int i = 0; i < columns; ++i) marks += i ? ", ?" : "?";
        if (sqlite3_prepare_v2(memory, ("INSERT OR IGNORE INTO v2TrackedEvents VALUES (" + marks + ");").c_str(), -1,
                               &keep, nullptr) != SQLITE_OK)
            std::abort();
        while (sqlite3_step(read) == SQLITE_ROW) {
            sqlite3_exec(memory, "DELETE FROM v2TrackedEvents;", nullptr, nullptr, nullptr);
            sqlite3_reset(keep);
            for (int i = 0; i < columns; ++i) sqlite3_bind_value(keep, i + 1, sqlite3_column_value(read, i));
            sqlite3_step(keep);
            sqlite3_reset(back);
            while (sqlite3_step(back) == SQLITE_ROW) {
                std::string values;
                for (int i = 0; i < columns; ++i) values += textOf(back, i) + "|";
                rows.byKey[textOf(back, 0)].push_back(values);
            }
        }
    }
    sqlite3_finalize(read);
    sqlite3_finalize(keep);
    sqlite3_finalize(back);
    sqlite3_close(db);
    sqlite3_close(memory);
    return rows;
}

// The queue's unsent rows after the opening; aborts when its file does not read whole.
Rows queuedRows(const std::string& path) {
    Rows rows;
    sqlite3* db = nullptr;
    sqlite3_stmt* read = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, "SELECT * FROM v2TrackedEvents WHERE wasBroadcast = 0;", -1, &read, nullptr) !=
            SQLITE_OK)
        std::abort();
    int step;
    while ((step = sqlite3_step(read)) == SQLITE_ROW) {
        std::string values;
        for (int i = 0; i < sqlite3_column_count(read); ++i) values += textOf(read, i) + "|";
        rows.byKey[textOf(read, 0)].push_back(values);
    }
    if (step != SQLITE_DONE) std::abort();
    sqlite3_finalize(read);
    sqlite3_close(db);
    return rows;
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

    removeQueueFiles();
    const std::string path = queuePath();
    if (!platform::writeFileAtomically(path, std::string_view(bytes))) std::abort();
    const Rows readable = readableRows(path, schema);
    {
        MedialetsTrackedEventDatabase opened;
        opened.retrieveQueuedEvents();
    }
    // Nothing to find (the bytes no longer make a file SQLite opens, say): no demand on the queue.
    if (readable.byKey.empty()) return 0;
    const Rows queued = queuedRows(path);
    for (const auto& [key, versions] : readable.byKey) {
        auto found = queued.byKey.find(key);
        // Not in the queue, or there twice.
        if (found == queued.byKey.end() || found->second.size() != 1) std::abort();
        // Under its key with its values (a key read twice may come with either of its versions).
        bool same = false;
        for (const std::string& version : versions) same = same || version == found->second.front();
        if (!same) std::abort();
    }
    return 0;
}
