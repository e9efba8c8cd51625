// Damaged tracking queues: a real queue (made once per process, through the library) with
// bytes changed by the input, opened as the library opens it. Every row that SQLite itself
// still reads from the damaged file must be in the queue after the opening exactly once, with
// its values as the queue's kept file takes them (through that file's own schema, damaged or
// not). The rows read in table order, up to the first that does not read: the same row read
// twice is one row; the first row of each key under that key, a later row of a key already
// read (with other values) under a key of its own; each with its event identifier, but a row
// whose identifier an earlier row holds, which gets one of its own. Past that first row,
// every row that reads when asked for by its key (up to the largest key found), under its key
// or a fresh one. No two rows share an identifier. Rows that read as sent are left out: the
// opening deletes those.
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

// What the queue must hold of the damaged file's readable rows: by key, the values of the
// first row of each key (all columns but the identifier when it was taken), and the values
// (but key and identifier) of the later rows of a key, which go under keys of their own, and
// of the rows found by key past the damage, under their key or another.
struct Expected {
    struct Row {
        std::string values;
        bool ownIdentifier = true;
    };
    std::map<std::int64_t, Row> underTheirKey;
    std::multiset<std::string> underNewKeys;
    std::map<std::int64_t, std::multiset<std::string>> underAnyKey;
    bool empty() const { return underTheirKey.empty() && underNewKeys.empty() && underAnyKey.empty(); }
};

constexpr int kKey = 0;         // dbID
constexpr int kSent = 1;        // wasBroadcast
constexpr int kIdentifier = 32; // eventID

// The keys asked for one by one past the damage: those the file was made with and any larger
// one read, up to this many (the library asks as many one by one before it searches).
constexpr std::int64_t kMostKeysAsked = 4096;

// A row of the damaged file as the queue keeps it. When the queue kept the file itself (it
// reads whole), the row as stored, unless it is not unsent; when the queue copied what reads
// into a new file, the row passed through a table of that file's schema in memory (which
// refuses some and converts values as the new table does).
class KeptForm {
public:
    // A row as kept: its table's columns are those of `row` from `first` on.
    struct Row {
        sqlite3_stmt* row = nullptr;
        int first = 0;
    };

    // A schema the damage changed so that it makes no table of the queue's shape (a column
    // renamed, say) gives no usable form: the queue can neither read nor write such a table.
    KeptForm(const std::string& schema, bool copied) : copied_(copied) {
        if (sqlite3_open(":memory:", &memory_) != SQLITE_OK) std::abort();
        usable_ = sqlite3_exec(memory_, schema.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK &&
                  sqlite3_prepare_v2(memory_, "SELECT * FROM v2TrackedEvents;", -1, &back_, nullptr) == SQLITE_OK &&
                  sqlite3_column_count(back_) > kIdentifier &&
                  std::string(sqlite3_column_name(back_, kIdentifier)) == "eventID";
        if (!usable_) return;
        std::string marks;
        for (int i = 0; i < columns(); ++i) marks += i ? ", ?" : "?";
        if (sqlite3_prepare_v2(memory_, ("INSERT OR IGNORE INTO v2TrackedEvents VALUES (" + marks + ");").c_str(), -1,
                               &keep_, nullptr) != SQLITE_OK)
            std::abort();
    }
    ~KeptForm() {
        sqlite3_finalize(keep_);
        sqlite3_finalize(back_);
        sqlite3_close(memory_);
    }
    KeptForm(const KeptForm&) = delete;
    KeptForm& operator=(const KeptForm&) = delete;

    bool usable() const { return usable_; }
    int columns() const { return usable_ ? sqlite3_column_count(back_) : 0; }
    const char* columnName(int i) const { return sqlite3_column_name(back_, i); }
    std::vector<std::string> columnNames() const {
        std::vector<std::string> names;
        for (int i = 0; i < columns(); ++i) names.push_back(columnName(i));
        return names;
    }

    // The row `read` holds (rowid in column 0, the table's columns from 1, then whether the
    // file's own table takes it as unsent) as kept; no row when it is refused or not unsent.
    Row kept(sqlite3_stmt* read) {
        if (!copied_) return sqlite3_column_int(read, columns() + 1) == 1 ? Row{read, 1} : Row{};
        sqlite3_exec(memory_, "DELETE FROM v2TrackedEvents;", nullptr, nullptr, nullptr);
        sqlite3_reset(keep_);
        for (int i = 0; i < columns(); ++i) sqlite3_bind_value(keep_, i + 1, sqlite3_column_value(read, i + 1));
        sqlite3_step(keep_);
        sqlite3_reset(back_);
        return sqlite3_step(back_) == SQLITE_ROW && sqlite3_column_int64(back_, kSent) == 0 ? Row{back_, 0} : Row{};
    }

    // The values of a kept row's columns from `from` on, but `skip` (-1 for none).
    std::string values(const Row& row, int from, int skip = -1) const {
        return valuesOf(row.row, row.first + from, row.first + columns(), skip < 0 ? -1 : row.first + skip);
    }

private:
    bool copied_;
    bool usable_ = false;
    sqlite3* memory_ = nullptr;
    sqlite3_stmt* back_ = nullptr;
    sqlite3_stmt* keep_ = nullptr;
};

// The rows SQLite reads from `path`: in table order up to the first that does not read, then
// (when one did not) each that reads by its key, up to the largest key found; each as the
// queue keeps it, in the file itself or `copied` into a file of `schema`. Empty when the
// damaged table's columns or the kept one's are not the queue's (`queueColumns`): its rows
// then have another shape.
Expected readableRows(const std::string& path, const std::string& schema, bool copied,
                      const std::vector<std::string>& queueColumns, std::int64_t keysMade) {
    Expected expected;
    KeptForm form(schema, copied);
    const int columns = form.columns();
    sqlite3* db = nullptr;
    sqlite3_stmt* read = nullptr;
    sqlite3_stmt* byKey = nullptr;
    bool sameShape = form.usable() && sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
                     sqlite3_prepare_v2(db, "SELECT rowid, *, wasBroadcast = 0 FROM v2TrackedEvents NOT INDEXED;", -1, &read,
                                        nullptr) ==
                         SQLITE_OK &&
                     sqlite3_prepare_v2(db, "SELECT rowid, *, wasBroadcast = 0 FROM v2TrackedEvents NOT INDEXED WHERE rowid = ?;",
                                        -1, &byKey, nullptr) == SQLITE_OK &&
                     sqlite3_column_count(read) == columns + 2 && form.columnNames() == queueColumns;
    for (int i = 0; sameShape && i < columns; ++i)
        sameShape = std::string(sqlite3_column_name(read, i + 1)) == form.columnName(i);
    if (sameShape) {
        std::set<std::string> rowsRead;
        std::set<std::int64_t> keys, identifiers;
        std::int64_t largestKey = keysMade;
        int step;
        while ((step = sqlite3_step(read)) == SQLITE_ROW) {
            // The same row read twice is one row.
            if (!rowsRead.insert(valuesOf(read, 0, columns + 1)).second) continue;
            const std::int64_t key = sqlite3_column_int64(read, 0);
            if (key <= kMostKeysAsked) largestKey = std::max(largestKey, key);
            const bool ownKey = keys.insert(key).second;
            const bool ownIdentifier = sqlite3_column_type(read, kIdentifier + 1) != SQLITE_INTEGER ||
                                       identifiers.insert(sqlite3_column_int64(read, kIdentifier + 1)).second;
            const KeptForm::Row kept = form.kept(read);
            if (!kept.row) continue;
            if (ownKey)
                expected.underTheirKey[key] = {form.values(kept, 0, ownIdentifier ? -1 : kIdentifier), ownIdentifier};
            else
                expected.underNewKeys.insert(form.values(kept, 1, kIdentifier));
        }
        // Past the damage, each row by its key; in whatever order the library finds them, so
        // under its key or another, its identifier its own or a fresh one.
        for (std::int64_t key = 1; step != SQLITE_DONE && key <= largestKey; ++key) {
            sqlite3_reset(byKey);
            sqlite3_bind_int64(byKey, 1, key);
            if (sqlite3_step(byKey) != SQLITE_ROW || !rowsRead.insert(valuesOf(byKey, 0, columns + 1)).second) continue;
            if (const KeptForm::Row kept = form.kept(byKey); kept.row)
                expected.underAnyKey[sqlite3_column_int64(byKey, 0)].insert(form.values(kept, 1, kIdentifier));
        }
    }
    sqlite3_finalize(read);
    sqlite3_finalize(byKey);
    sqlite3_close(db);
    return expected;
}

// Checks the queue's unsent rows against what must be there; aborts when a row is missing or
// there twice, when the file does not read whole, or (in a `copied` file) when two rows share
// an identifier. A file the queue kept as it was holds its values as they are: damage within
// a row that still reads (one identifier made another's) is no damage SQLite can tell.
void checkQueue(const std::string& path, Expected expected, bool copied) {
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
        if (copied && sqlite3_column_type(read, kIdentifier) == SQLITE_INTEGER &&
            !identifiers.insert(sqlite3_column_int64(read, kIdentifier)).second)
            std::abort();  // an identifier two rows share
        const auto ofKey = expected.underTheirKey.find(sqlite3_column_int64(read, kKey));
        if (ofKey != expected.underTheirKey.end() &&
            ofKey->second.values == valuesOf(read, 0, columns, ofKey->second.ownIdentifier ? -1 : kIdentifier)) {
            expected.underTheirKey.erase(ofKey);
            continue;
        }
        const std::string values = valuesOf(read, 1, columns, kIdentifier);
        if (const auto elsewhere = expected.underNewKeys.find(values); elsewhere != expected.underNewKeys.end()) {
            expected.underNewKeys.erase(elsewhere);
            continue;
        }
        // A row found by its key: under that key first, else under any.
        auto byKey = expected.underAnyKey.find(sqlite3_column_int64(read, kKey));
        if (byKey == expected.underAnyKey.end() || !byKey->second.contains(values))
            byKey = std::find_if(expected.underAnyKey.begin(), expected.underAnyKey.end(),
                                 [&](const auto& rows) { return rows.second.contains(values); });
        if (byKey != expected.underAnyKey.end()) {
            byKey->second.erase(byKey->second.find(values));
            if (byKey->second.empty()) expected.underAnyKey.erase(byKey);
        }
    }
    if (step != SQLITE_DONE) std::abort();
    sqlite3_finalize(read);
    sqlite3_close(db);
    // A readable row not in the queue (or not with its values).
    if (!expected.empty()) std::abort();
}

// The queue table's definition in the file at `path`; empty when it does not read.
std::string schemaOf(const std::string& path) {
    std::string schema;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
        sqlite3_exec(
            db, "SELECT sql FROM sqlite_master WHERE name = 'v2TrackedEvents';",
            [](void* out, int, char** values, char**) {
                *static_cast<std::string*>(out) = values[0] ? values[0] : "";
                return 0;
            },
            &schema, nullptr);
    sqlite3_close(db);
    return schema;
}

// The columns of the queue's table in the file of `bytes`.
std::vector<std::string> columnsOfQueue(const std::string& bytes) {
    const std::string path = queuePath() + ".made";
    if (!platform::writeFileAtomically(path, std::string_view(bytes))) std::abort();
    const std::string schema = schemaOf(path);
    platform::removeItem(path);
    if (schema.empty()) std::abort();
    KeptForm form(schema, true);
    if (!form.usable()) std::abort();
    return form.columnNames();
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

// The queue's events: keys 1 to this.
constexpr std::int64_t kEventsMade = 160;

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
    static const std::string queue = makeQueue();
    static const std::vector<std::string> queueColumns = columnsOfQueue(queue);
    std::string bytes = queue;
    for (std::size_t at = 0; at + 3 <= size; at += 3)
        bytes[((std::size_t(data[at]) << 8) | data[at + 1]) % bytes.size()] = char(data[at + 2]);
    if (size % 3 == 1) bytes.resize(bytes.size() * data[size - 1] / 256);

    removeQueueFiles();
    const std::string path = queuePath(), input = path + ".input";
    if (!platform::writeFileAtomically(path, std::string_view(bytes)) ||
        !platform::writeFileAtomically(input, std::string_view(bytes)))
        std::abort();
    {
        MedialetsTrackedEventDatabase opened;
        opened.retrieveQueuedEvents();
    }
    // A file SQLite will not read at all (its schema format unknown, say) is kept as it is,
    // and nothing in it reads: no demand.
    const std::string kept = schemaOf(path);
    if (kept.empty()) return 0;
    // Copied when the damaged file was set aside; otherwise it is the queue's file still.
    const bool copied = platform::fileExists(path + ".damaged") || platform::fileExists(path + ".unsalvaged-1");
    const Expected readable = readableRows(input, kept, copied, queueColumns, kEventsMade);
    platform::removeItem(input);
    // Nothing to find (the bytes no longer make a file SQLite opens, say): no demand.
    if (!readable.empty()) checkQueue(path, readable, copied);
    return 0;
}
