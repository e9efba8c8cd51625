#include "src/ads/medialets/analytics/recovered_copy.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sqlite3recover.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "src/ads/medialets/analytics/mm_sqlite3_db.h"
#include "src/ads/medialets/analytics/sqlite_statement.h"

namespace medialets {

namespace {

// How long the copy's connection waits for another connection's lock before the reading
// stops (and the copy waits for its next try).
constexpr int kCopyLockWaitMs = 200;

// The table the recovery puts each row in, with its page's root ("rootpgno"), its page, its
// number of fields, its key ("id": none on an index page) and its values c0, c1, ...
constexpr const char* kLostAndFound = "lost_and_found";
constexpr std::size_t kLostAndFoundOwnColumns = 4;

struct OwnedConnection {
    sqlite3* db = nullptr;
    OwnedConnection() = default;
    OwnedConnection(const OwnedConnection&) = delete;
    OwnedConnection& operator=(const OwnedConnection&) = delete;
    ~OwnedConnection() { sqlite3_close(db); }
};

// Opens the copy read-write where the file allows (so that a hot journal beside it is rolled
// back), otherwise read-only; SQLite's message when neither works. writable_schema on: a file
// shorter than its header says does not open otherwise.
bool openCopy(const std::string& path, OwnedConnection& copy, std::string& failure) {
    for (int flags : {SQLITE_OPEN_READWRITE, SQLITE_OPEN_READONLY}) {
        // Used on one thread only: no mutex around each call.
        const int result = sqlite3_open_v2(path.c_str(), &copy.db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
        if (result == SQLITE_OK) {
            sqlite3_busy_timeout(copy.db, kCopyLockWaitMs);
            sqlite3_exec(copy.db, "PRAGMA writable_schema = ON;", nullptr, nullptr, nullptr);
            return true;
        }
        failure = copy.db ? sqlite3_errmsg(copy.db) : sqlite3_errstr(result);
        sqlite3_close(copy.db);
        copy.db = nullptr;
    }
    return false;
}

// The file's bytes; false with the reason when they could not be read.
bool readBytes(const std::string& path, std::string& bytes, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        error = std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return false;
    }
    bytes.resize(std::size_t(info.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (got == 0) break;
        done += std::size_t(got);
    }
    bytes.resize(done);
    ::close(fd);
    return true;
}

// Page 1's tree (the schema) made an empty table leaf, the file's header kept: the recovery then
// reads every table page as belonging to no table, each row under its own key.
void hideSchema(std::string& bytes) {
    constexpr std::size_t kTreeHeader = 100;
    const unsigned char emptyLeaf[8] = {0x0d, 0, 0, 0, 0, 0, 0, 0};
    if (bytes.size() >= kTreeHeader + sizeof emptyLeaf) std::memcpy(bytes.data() + kTreeHeader, emptyLeaf, sizeof emptyLeaf);
}

// Bytes the recovery judges the page size by (the first four blocks of the largest page size):
// left as they are, so that it reads the pages with the size it would have found in the file.
constexpr std::size_t kPageSizeWindow = 4 * 65536;

std::atomic<unsigned> recoveredNumber{0};

// A name for an in-memory database of this process that no other connection uses.
std::string freshMemoryDatabase() {
    return "file:/varnex-recovered-" + std::to_string(::getpid()) + "-" + std::to_string(++recoveredNumber) +
           "?vfs=memdb";
}

// The bytes as a read-only database of `db` (opened here); they stay the caller's.
bool loadBytes(std::string& bytes, OwnedConnection& db, std::string& failure) {
    int result = sqlite3_open_v2(":memory:", &db.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (result == SQLITE_OK)
        result = sqlite3_deserialize(db.db, "main", reinterpret_cast<unsigned char*>(bytes.data()),
                                     sqlite3_int64(bytes.size()), sqlite3_int64(bytes.size()),
                                     SQLITE_DESERIALIZE_READONLY);
    if (result != SQLITE_OK) failure = sqlite3_errstr(result);
    return result == SQLITE_OK;
}

// The page size the recovery reads the bytes with, 0 when it cannot tell. It judges by the
// pages themselves (a damaged header may name another size), so it is asked: a recovery that
// takes only its first step, which settles the size.
std::size_t pageSizeOfRecovery(std::string& bytes) {
    OwnedConnection probe;
    std::string failure;
    if (!loadBytes(bytes, probe, failure)) return 0;
    sqlite3_recover* recovery = sqlite3_recover_init(probe.db, "main", freshMemoryDatabase().c_str());
    std::int64_t size = 0;
    if (recovery && sqlite3_recover_step(recovery) == SQLITE_OK) {
        // Inside the recovery's reading, so the size is the one it settled, not the header's.
        SQLiteStatement pageSize(probe.db, "PRAGMA main.page_size;");
        if (pageSize.step() == SQLiteStatement::Step::Row) size = pageSize.int64Column(0);
    }
    sqlite3_recover_finish(recovery);
    return size > 0 ? std::size_t(size) : 0;
}

// Index pages (interior and leaf) made pages of no kind, which the recovery steps over: their
// entries have no key, so no row is ever taken from them, yet it would read and store each one
// (a queue's two indexes hold twice as many entries as it has rows). The pages the recovery
// judges the page size by are left as they are. Only a page whose first byte reads as an index
// page's kind is changed: such a byte on an overflow or free-list page would name a page past
// any file of ours, so the chain it continues is broken already.
void hideIndexPages(std::string& bytes, std::size_t pageSize) {
    constexpr unsigned char kInteriorIndex = 0x02, kLeafIndex = 0x0a;
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) return;
    for (std::size_t at = kPageSizeWindow; at < bytes.size(); at += pageSize) {
        const auto kind = static_cast<unsigned char>(bytes[at]);
        if (kind == kInteriorIndex || kind == kLeafIndex) bytes[at] = 0;
    }
}

// The kinds of value (typeof) a column of this declared type holds, by SQLite's affinity rules;
// empty for any.
std::string kindsOf(std::string type) {
    for (char& c : type) c = char(std::toupper(static_cast<unsigned char>(c)));
    auto has = [&type](const char* part) { return type.find(part) != std::string::npos; };
    if (has("INT")) return "'integer', 'real'";
    if (has("CHAR") || has("CLOB") || has("TEXT")) return "'text'";
    if (type.empty() || has("BLOB")) return "";
    if (has("REAL") || has("FLOA") || has("DOUB")) return "'real', 'integer'";
    return "'integer', 'real', 'text'";
}

struct ColumnOfTable {
    std::string name, type;
    bool notNull = false, key = false;
};

// `to`'s columns of `table` in order; `key` marks the one that is the rowid (INTEGER PRIMARY KEY).
std::vector<ColumnOfTable> columnsIn(sqlite3* to, const std::string& table) {
    std::vector<ColumnOfTable> columns;
    SQLiteStatement info(to, "SELECT name, type, \"notnull\", pk FROM pragma_table_info(?) ORDER BY cid;");
    if (!info.bind(1, table)) return columns;
    int keys = 0;
    while (info.step() == SQLiteStatement::Step::Row) {
        ColumnOfTable column{info.textColumn(0).value_or(""), info.textColumn(1).value_or(""), info.int64Column(2) != 0,
                             info.int64Column(3) > 0};
        keys += column.key;
        columns.push_back(std::move(column));
    }
    for (ColumnOfTable& column : columns) {
        std::string type = column.type;
        for (char& c : type) c = char(std::toupper(static_cast<unsigned char>(c)));
        column.key = column.key && keys == 1 && type == "INTEGER";
    }
    return columns;
}

}  // namespace

std::vector<std::string> tablesIn(sqlite3* db) {
    std::vector<std::string> tables;
    SQLiteStatement list(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite!_%' ESCAPE '!';");
    while (list.step() == SQLiteStatement::Step::Row) tables.push_back(list.textColumn(0).value_or(""));
    return tables;
}

bool interruptsReading(int result) {
    switch (result & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_IOERR:
        case SQLITE_NOMEM:
        case SQLITE_READONLY:
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
        case SQLITE_FULL:
        case SQLITE_PROTOCOL:
        case SQLITE_INTERRUPT:
            return true;
        default:
            return false;
    }
}

RecoveredCopy::RecoveredCopy(const std::string& path) { recover(path); }

RecoveredCopy::~RecoveredCopy() { sqlite3_close(rows_); }

void RecoveredCopy::recover(const std::string& path) {
    OwnedConnection copy;
    if (!openCopy(path, copy, failure_)) return;
    opened_ = true;
    // The first read rolls a hot journal back, and meets another connection's lock.
    const int first = sqlite3_exec(copy.db, "SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr);
    if (first != SQLITE_OK && interruptsReading(sqlite3_errcode(copy.db))) {
        interruption_ = sqlite3_errmsg(copy.db);
        return;
    }
    if (first == SQLITE_OK) {
        SQLiteStatement tables(copy.db, "SELECT name, rootpage FROM sqlite_master WHERE type = 'table';");
        while (tables.step() == SQLiteStatement::Step::Row)
            roots_[tables.textColumn(0).value_or("")] = (long long)tables.int64Column(1);
    }

    std::string bytes, error;
    if (!readBytes(path, bytes, error)) {
        interruption_ = error;
        return;
    }
    hideSchema(bytes);
    hideIndexPages(bytes, pageSizeOfRecovery(bytes));
    OwnedConnection pages;
    const std::string uri = freshMemoryDatabase();
    const int made = sqlite3_open_v2(uri.c_str(), &rows_,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                                     nullptr);
    if (made != SQLITE_OK) {
        interruption_ = rows_ ? sqlite3_errmsg(rows_) : sqlite3_errstr(made);
        return;
    }
    if (!loadBytes(bytes, pages, interruption_)) return;
    sqlite3_recover* recovery = sqlite3_recover_init(pages.db, "main", uri.c_str());
    if (!recovery) {
        interruption_ = sqlite3_errstr(SQLITE_NOMEM);
        return;
    }
    sqlite3_recover_config(recovery, SQLITE_RECOVER_LOST_AND_FOUND, const_cast<char*>(kLostAndFound));
    const int result = sqlite3_recover_run(recovery);
    if (result != SQLITE_OK) {
        const char* message = sqlite3_recover_errmsg(recovery);
        (interruptsReading(result) ? interruption_ : failure_) = message ? message : sqlite3_errstr(result);
    }
    sqlite3_recover_finish(recovery);
    SQLiteStatement width(rows_, "SELECT count(*) FROM pragma_table_info(?);");
    if (width.bind(1, std::string(kLostAndFound)) && width.step() == SQLiteStatement::Step::Row &&
        width.int64Column(0) > std::int64_t(kLostAndFoundOwnColumns))
        fields_ = std::size_t(width.int64Column(0)) - kLostAndFoundOwnColumns;
}

std::string RecoveredCopy::field(std::size_t position) const {
    return position < fields_ ? "c" + std::to_string(position) : std::string("NULL");
}

std::string RecoveredCopy::shapeOf(sqlite3* to, const std::string& table) const {
    const std::vector<ColumnOfTable> columns = columnsIn(to, table);
    if (columns.empty()) return "0";
    std::size_t required = 0;
    std::string shape;
    for (std::size_t p = 0; p < columns.size(); ++p) {
        const ColumnOfTable& column = columns[p];
        // The rowid's own column holds nothing in the row: its value is the key.
        if (column.key) {
            shape += " AND " + field(p) + " IS NULL";
            continue;
        }
        if (column.notNull) required = p + 1;
        std::string kinds = kindsOf(column.type);
        if (kinds.empty() && column.notNull) kinds = "'integer', 'real', 'text', 'blob'";
        if (!kinds.empty()) shape += " AND typeof(" + field(p) + ") IN (" + kinds + (column.notNull ? ")" : ", 'null')");
    }
    return "(nfield BETWEEN " + std::to_string(required) + " AND " + std::to_string(columns.size()) + shape + ")";
}

const RecoveredCopy::Placement& RecoveredCopy::placementIn(sqlite3* to) const {
    const std::vector<std::string> tables = tablesIn(to);
    std::vector<std::string> shapes;
    std::string key;
    for (const std::string& table : tables) {
        shapes.push_back(shapeOf(to, table));
        key += table + '\0' + shapes.back() + '\0';
    }
    if (const auto known = placements_.find(key); known != placements_.end()) return known->second;
    Placement& placement = placements_[key];
    placement.tables = tables;
    // Each root of the copy's schema with the table of `to` it stands for, if any.
    constexpr int kNoTable = -1, kCopysOtherTable = -2;
    std::map<long long, int> tableOfRoot;
    for (const auto& [name, root] : roots_) {
        // A damaged schema may give two tables one root: one of `to`'s tables then takes its rows.
        const auto found = std::find(tables.begin(), tables.end(), name);
        if (found != tables.end()) tableOfRoot[root] = int(found - tables.begin());
        else tableOfRoot.emplace(root, kCopysOtherTable);
    }
    // As conditions of a CASE, the parts of a shape stop at the first that fails; a row whose
    // table its root tells (or that is no row) is not measured against them at all.
    std::string placedByRoot = "id IS NULL OR rootpgno IS NULL";
    if (!roots_.empty()) {
        placedByRoot += " OR rootpgno IN (";
        for (auto root = roots_.begin(); root != roots_.end(); ++root)
            placedByRoot += (root == roots_.begin() ? "" : ", ") + std::to_string(root->second);
        placedByRoot += ")";
    }
    std::string fits;
    for (const std::string& shape : shapes) fits += ", CASE WHEN " + placedByRoot + " THEN 0 WHEN " + shape + " THEN 1 ELSE 0 END";
    // Where each table's values come from among the statement's columns: the key from `id`, a
    // column from the field at its place (none past the fields the rows have).
    const int firstField = 4 + int(tables.size());
    std::size_t widest = 0;
    std::vector<std::vector<int>> sources(tables.size());
    for (std::size_t t = 0; t < tables.size(); ++t) {
        const std::vector<ColumnOfTable> columns = columnsIn(to, tables[t]);
        std::vector<std::string> names;
        for (std::size_t p = 0; p < columns.size(); ++p) {
            names.push_back(columns[p].name);
            sources[t].push_back(columns[p].key ? firstField - 1 : p < fields_ ? firstField + int(p) : -1);
        }
        widest = std::max(widest, std::min(columns.size(), fields_));
        placement.columns.push_back(std::move(names));
        placement.rows.emplace_back(columns.size() + 1);
    }
    std::string values = ", id";
    for (std::size_t p = 0; p < widest; ++p) values += ", " + field(p);
    SQLiteStatement rows(rows_, "SELECT rowid, id IS NOT NULL, rootpgno" + fits + values + " FROM " +
                                    MMSQLite3DB::quotedIdentifier(kLostAndFound) + " ORDER BY rowid;");
    while (rows.step() == SQLiteStatement::Step::Row) {
        sqlite3_stmt* row = rows.handle();
        // No key: an index entry. A row with no root is none of the tables', and not counted
        // among the lost.
        if (sqlite3_column_int(row, 1) == 0 || sqlite3_column_type(row, 2) == SQLITE_NULL) continue;
        int of = kNoTable;
        if (const auto root = tableOfRoot.find((long long)sqlite3_column_int64(row, 2)); root != tableOfRoot.end()) {
            of = root->second;
        } else {
            // A row under no root of the schema belongs to the one table whose shape it has.
            for (std::size_t t = 0; t < shapes.size(); ++t) {
                if (sqlite3_column_int(row, 3 + int(t)) == 0) continue;
                if (of != kNoTable) {
                    of = kNoTable;
                    break;
                }
                of = int(t);
            }
            placement.ofNoTable += of == kNoTable;
        }
        if (of >= 0) placement.rows[std::size_t(of)].add(row, firstField - 1, sources[std::size_t(of)]);
    }
    return placement;
}

const FoundRows& RecoveredCopy::rowsOf(sqlite3* to, const std::string& table, std::vector<std::string>& names) const {
    static const FoundRows none;
    names.clear();
    if (!rows_ || fields_ == 0) return none;
    const Placement& placement = placementIn(to);
    const auto found = std::find(placement.tables.begin(), placement.tables.end(), table);
    if (found == placement.tables.end()) return none;
    const std::size_t position = std::size_t(found - placement.tables.begin());
    names = placement.columns[position];
    return placement.rows[position];
}

std::size_t RecoveredCopy::rowsOfNoTable(sqlite3* to) const {
    if (!rows_ || fields_ == 0) return 0;
    return placementIn(to).ofNoTable;
}

}  // namespace medialets
