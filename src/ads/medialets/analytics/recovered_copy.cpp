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
#include <optional>
#include <utility>

// The page tables of SQLite's recovery extension, registered on a connection of ours.
extern "C" int sqlite3_dbdata_init(sqlite3* db, char** error, const sqlite3_api_routines* api);

#include "src/ads/medialets/analytics/mm_sqlite3_db.h"
#include "src/ads/medialets/analytics/sqlite_statement.h"

namespace medialets {

namespace {

// How long the copy's connection waits for another connection's lock before the reading
// stops (and the copy waits for its next try).
constexpr int kCopyLockWaitMs = 200;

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

// The header and page 1 as the pages are read: page 1's tree (the schema) an empty table leaf,
// so that the recovery's first step takes nothing from a damaged schema and no page hangs under
// page 1; and the file's format bytes (18 and 19) those of a file without a write-ahead log, as
// the bytes are read in memory where there is none, and a torn value above 2 would make SQLite
// refuse every page. The rest of the header is kept.
void prepareHeader(std::string& bytes) {
    constexpr std::size_t kFormat = 18, kTreeHeader = 100;
    const unsigned char emptyLeaf[8] = {0x0d, 0, 0, 0, 0, 0, 0, 0};
    if (bytes.size() < kTreeHeader + sizeof emptyLeaf) return;
    bytes[kFormat] = bytes[kFormat + 1] = 1;
    std::memcpy(bytes.data() + kTreeHeader, emptyLeaf, sizeof emptyLeaf);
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
int loadBytes(std::string& bytes, OwnedConnection& db) {
    int result = sqlite3_open_v2(":memory:", &db.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (result == SQLITE_OK)
        result = sqlite3_deserialize(db.db, "main", reinterpret_cast<unsigned char*>(bytes.data()),
                                     sqlite3_int64(bytes.size()), sqlite3_int64(bytes.size()),
                                     SQLITE_DESERIALIZE_READONLY);
    return result;
}

// The bytes opened to be read page by page as SQLite's recovery reads them: a recovery taken
// through its first step only, the one that settles the page size (by the pages themselves, as a
// damaged header may name another) and the header's other fields, and holds the connection's
// reading open with them until it is finished. The pages are then read through SQLite's own
// page tables (sqlite_dbdata, sqlite_dbptr) on that connection. The recovery's scratch database
// in memory gets only the schema it read, which the salvage hides.
class SettledReading {
public:
    explicit SettledReading(std::string& bytes) {
        result_ = loadBytes(bytes, pages_);
        if (result_ == SQLITE_OK) {
            recovery_ = sqlite3_recover_init(pages_.db, "main", freshMemoryDatabase().c_str());
            result_ = recovery_ ? sqlite3_recover_step(recovery_) : SQLITE_NOMEM;
        }
        if (result_ != SQLITE_OK) {
            const char* message = recovery_ ? sqlite3_recover_errmsg(recovery_) : nullptr;
            failure_ = message ? message : sqlite3_errstr(result_);
        }
    }
    ~SettledReading() {
        if (recovery_) sqlite3_recover_finish(recovery_);
    }
    SettledReading(const SettledReading&) = delete;
    SettledReading& operator=(const SettledReading&) = delete;

    int result() const { return result_; }
    const std::string& failure() const { return failure_; }
    sqlite3* pages() const { return pages_.db; }
    // A number the settled reading has for the bytes ("page_size", "page_count"); 0 if none.
    std::size_t setting(const char* name) const {
        SQLiteStatement pragma(pages_.db, std::string("PRAGMA main.") + name + ";");
        const std::int64_t value = pragma.step() == SQLiteStatement::Step::Row ? pragma.int64Column(0) : 0;
        return value > 0 ? std::size_t(value) : 0;
    }

private:
    OwnedConnection pages_;
    sqlite3_recover* recovery_ = nullptr;
    int result_ = SQLITE_OK;
    std::string failure_;
};

// Index pages (interior and leaf) made pages of no kind, which the page table steps over: their
// entries have no key, so no row is ever taken from them, yet it would decode each one (a
// queue's two indexes hold twice as many entries as it has rows). The pages the recovery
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

// Marks the pages of the free list (its trunk pages and the pages they list), as the header and
// the trunks name them: their rows were deleted. A chain that loops or leaves the file ends there.
void markFreeList(const std::string& bytes, std::size_t pageSize, std::vector<bool>& notRead) {
    const std::size_t pages = notRead.size() - 1;
    auto word = [&bytes](std::size_t at) -> std::uint32_t {
        if (at + 4 > bytes.size()) return 0;
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + at);
        return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
    };
    constexpr std::size_t kFirstTrunk = 32, kMostListed = 16385;
    std::vector<bool> trunks(pages + 1);
    for (std::uint32_t trunk = word(kFirstTrunk); trunk >= 1 && trunk <= pages && !trunks[trunk];) {
        trunks[trunk] = true;
        notRead[trunk] = true;
        const std::size_t at = (trunk - 1) * pageSize;
        const std::size_t listed = std::min<std::size_t>({word(at + 4), kMostListed, pageSize / 4 - 2});
        for (std::size_t i = 0; i < listed; ++i)
            if (const std::uint32_t page = word(at + 8 + 4 * i); page >= 1 && page <= pages) notRead[page] = true;
        trunk = word(at);
    }
}

// Type bits, one per SQLite type (SQLITE_INTEGER ... SQLITE_NULL).
constexpr unsigned bitOf(int type) { return 1u << unsigned(type); }
constexpr unsigned kAnyValue = bitOf(SQLITE_INTEGER) | bitOf(SQLITE_FLOAT) | bitOf(SQLITE_TEXT) | bitOf(SQLITE_BLOB);

// The kinds of value a column of this declared type holds, by SQLite's affinity rules; 0 for any.
unsigned kindsOf(std::string type) {
    for (char& c : type) c = char(std::toupper(static_cast<unsigned char>(c)));
    auto has = [&type](const char* part) { return type.find(part) != std::string::npos; };
    if (has("INT")) return bitOf(SQLITE_INTEGER) | bitOf(SQLITE_FLOAT);
    if (has("CHAR") || has("CLOB") || has("TEXT")) return bitOf(SQLITE_TEXT);
    if (type.empty() || has("BLOB")) return 0;
    if (has("REAL") || has("FLOA") || has("DOUB")) return bitOf(SQLITE_FLOAT) | bitOf(SQLITE_INTEGER);
    return bitOf(SQLITE_INTEGER) | bitOf(SQLITE_FLOAT) | bitOf(SQLITE_TEXT);
}

// A table of the destination as a found row is measured against: its columns, how many of the
// first must hold a value, the kinds each may hold (0 for any) and the one that is the rowid.
struct TableShape {
    std::vector<std::string> names;
    std::vector<unsigned> kinds;
    std::size_t required = 0;
    std::optional<std::size_t> key;

    // Whether a row of these field types has this shape: no more fields than the table has
    // columns, a value of the column's kind in each (NULL past the row's fields), none missing
    // where a column must hold one, nothing in the rowid's own column (its value is the key).
    bool fits(const std::vector<int>& types) const {
        if (types.size() < required || types.size() > names.size()) return false;
        for (std::size_t p = 0; p < names.size(); ++p) {
            const int type = p < types.size() ? types[p] : SQLITE_NULL;
            if (key && p == *key) {
                if (type != SQLITE_NULL) return false;
            } else if (kinds[p] != 0 && (kinds[p] & bitOf(type)) == 0) {
                return false;
            }
        }
        return true;
    }
};

// `to`'s table `table` as a shape.
TableShape shapeOf(sqlite3* to, const std::string& table) {
    TableShape shape;
    SQLiteStatement info(to, "SELECT name, type, \"notnull\", pk FROM pragma_table_info(?) ORDER BY cid;");
    if (!info.bind(1, table)) return shape;
    std::vector<std::size_t> keys;
    while (info.step() == SQLiteStatement::Step::Row) {
        const std::string name = info.textColumn(0).value_or(""), type = info.textColumn(1).value_or("");
        const bool notNull = info.int64Column(2) != 0;
        std::string upper = type;
        for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
        if (info.int64Column(3) > 0) keys.push_back(upper == "INTEGER" ? shape.names.size() : SIZE_MAX);
        unsigned kinds = kindsOf(type);
        if (kinds == 0 && notNull) kinds = kAnyValue;
        if (kinds != 0 && !notNull) kinds |= bitOf(SQLITE_NULL);
        if (notNull) shape.required = shape.names.size() + 1;
        shape.names.push_back(name);
        shape.kinds.push_back(kinds);
    }
    // Only a lone INTEGER PRIMARY KEY is the rowid.
    if (keys.size() == 1 && keys.front() != SIZE_MAX) shape.key = keys.front();
    return shape;
}

// Where the rows read go: the destination's tables (as shapes) and the rows found of each, with
// each root of the copy's schema and the table it stands for.
struct Destination {
    static constexpr int kNoTable = -1, kSQLitesTable = -2;
    Destination(std::vector<FoundRows>& rowsOfTables, std::size_t& rowsOfNoTable)
        : rows(rowsOfTables), ofNoTable(rowsOfNoTable) {}

    std::vector<TableShape> shapes;
    std::map<std::int64_t, int> tableOfRoot;
    std::vector<FoundRows>& rows;
    std::size_t& ofNoTable;

    // Keeps a row found under `root`: `encoded` holds its key and then its fields (at `fields`,
    // of `types`), each in FoundRows' form.
    void place(std::int64_t root, std::string_view encoded, const std::vector<std::size_t>& fields,
               const std::vector<int>& types) {
        int of = kNoTable;
        if (const auto table = tableOfRoot.find(root); table != tableOfRoot.end()) {
            of = table->second;
        } else {
            // A row under no root of the schema belongs to the one table whose shape it has.
            for (std::size_t t = 0; t < shapes.size(); ++t) {
                if (!shapes[t].fits(types)) continue;
                if (of != kNoTable) {
                    of = kNoTable;
                    break;
                }
                of = int(t);
            }
            ofNoTable += of == kNoTable;
        }
        if (of < 0) return;
        const TableShape& shape = shapes[std::size_t(of)];
        const std::size_t keyEnd = fields.empty() ? encoded.size() : fields.front();
        const std::string_view key = encoded.substr(0, keyEnd);
        columns_.clear();
        for (std::size_t p = 0; p < shape.names.size(); ++p) {
            if (shape.key && p == *shape.key) {
                columns_.push_back(key);
            } else if (p < fields.size()) {
                const std::size_t end = p + 1 < fields.size() ? fields[p + 1] : encoded.size();
                columns_.push_back(encoded.substr(fields[p], end - fields[p]));
            } else {
                columns_.push_back(FoundRows::null());
            }
        }
        rows[std::size_t(of)].add(key, columns_);
    }

private:
    std::vector<std::string_view> columns_;
};

// Reads every row on the pages of `reading` (a settled reading of `bytes`) into the table of
// `destination` it belongs to; SQLite's result.
int readPages(const SettledReading& reading, const std::string& bytes, Destination& destination) {
    sqlite3* pages = reading.pages();
    const std::size_t pageSize = reading.setting("page_size"), count = reading.setting("page_count");
    if (pageSize == 0) return sqlite3_errcode(pages);
    // Page 1 (the schema's) and the free list hold none of the rows.
    std::vector<bool> notRead(count + 1);
    notRead[0] = true;
    if (count >= 1) notRead[1] = true;
    markFreeList(bytes, pageSize, notRead);

    // Each page's parent: the first interior page that names it among its children.
    std::vector<std::uint32_t> parent(count + 1);
    SQLiteStatement pointers(pages, "SELECT pgno, child FROM sqlite_dbptr;");
    sqlite3_stmt* pointer = pointers.handle();
    int result;
    while ((result = sqlite3_step(pointer)) == SQLITE_ROW) {
        const std::int64_t child = sqlite3_column_int64(pointer, 1);
        if (child >= 1 && std::size_t(child) <= count && !notRead[std::size_t(child)] && parent[std::size_t(child)] == 0)
            parent[std::size_t(child)] = std::uint32_t(sqlite3_column_int64(pointer, 0));
    }
    if (result != SQLITE_DONE) return result;
    // A page's root: the ancestor no page names, or the page itself where the chain of parents
    // loops or passes a page that is not read.
    auto rootOf = [&](std::size_t page) -> std::int64_t {
        std::size_t at = page;
        for (std::size_t steps = 0; steps <= count; ++steps) {
            if (notRead[at]) return std::int64_t(page);
            if (parent[at] == 0) return std::int64_t(at);
            at = parent[at];
        }
        return std::int64_t(page);
    };

    // Each field of each cell of each page, a row's key (field -1) first: a cell with no key is
    // an index entry, and not a row. A cell's fields come in rising order, so a field no greater
    // than the one before starts the next cell (a row's key, or an index entry's first field).
    SQLiteStatement cells(pages, "SELECT pgno, field, value FROM sqlite_dbdata;");
    sqlite3_stmt* cell = cells.handle();
    std::int64_t page = -1, root = 0;
    int lastField = 0;
    bool read = false, keyed = false;
    std::string encoded;  // the row being read: its key, then its fields
    std::vector<std::size_t> fields;
    std::vector<int> types;
    auto endRow = [&] {
        if (keyed) destination.place(root, encoded, fields, types);
        keyed = false;
        encoded.clear();
        fields.clear();
        types.clear();
    };
    while ((result = sqlite3_step(cell)) == SQLITE_ROW) {
        const std::int64_t pageNumber = sqlite3_column_int64(cell, 0);
        const int field = sqlite3_column_int(cell, 1);
        if (pageNumber != page || field <= lastField) {
            endRow();
            if (pageNumber != page) {
                page = pageNumber;
                read = page >= 1 && std::size_t(page) <= count && !notRead[std::size_t(page)];
                root = read ? rootOf(std::size_t(page)) : 0;
            }
        }
        lastField = field;
        if (!read) continue;
        if (field < 0) {
            FoundRows::append(encoded, cell, 2);
            keyed = true;
        } else if (keyed) {
            fields.push_back(encoded.size());
            FoundRows::append(encoded, cell, 2);
            types.push_back(encoded[fields.back()]);
        }
    }
    endRow();
    return result == SQLITE_DONE ? SQLITE_OK : result;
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

RecoveredCopy::RecoveredCopy(const std::string& path, sqlite3* to) { recover(path, to); }

RecoveredCopy::~RecoveredCopy() = default;

void RecoveredCopy::recover(const std::string& path, sqlite3* to) {
    tables_ = tablesIn(to);
    Destination destination(rows_, ofNoTable_);
    for (const std::string& table : tables_) {
        destination.shapes.push_back(shapeOf(to, table));
        columns_.push_back(destination.shapes.back().names);
        rows_.emplace_back(columns_.back().size() + 1);
    }

    OwnedConnection copy;
    if (!openCopy(path, copy, failure_)) return;
    opened_ = true;
    // The first read rolls a hot journal back, and meets another connection's lock.
    const int first = sqlite3_exec(copy.db, "SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr);
    if (first != SQLITE_OK && interruptsReading(sqlite3_errcode(copy.db))) {
        interruption_ = sqlite3_errmsg(copy.db);
        return;
    }
    // Each root of the copy's schema, where it still reads, with the destination's table it
    // stands for, or SQLite's own table (whose rows are not ours). A root of any other name is a
    // table whose name the damage tore (a copy has the tables of the file it was): its rows are
    // placed by their shape.
    if (first == SQLITE_OK) {
        SQLiteStatement roots(copy.db, "SELECT name, rootpage FROM sqlite_master WHERE type = 'table';");
        while (roots.step() == SQLiteStatement::Step::Row) {
            const std::string name = roots.textColumn(0).value_or("");
            const std::int64_t root = roots.int64Column(1);
            // A damaged schema may give two tables one root: one of the destination's takes its rows.
            const auto found = std::find(tables_.begin(), tables_.end(), name);
            if (found != tables_.end()) destination.tableOfRoot[root] = int(found - tables_.begin());
            else if (name.starts_with("sqlite_")) destination.tableOfRoot.emplace(root, Destination::kSQLitesTable);
        }
    }

    std::string bytes, error;
    if (!readBytes(path, bytes, error)) {
        interruption_ = error;
        return;
    }
    prepareHeader(bytes);
    // The size is settled on the bytes as they are, before any page is hidden.
    const std::size_t pageSize = SettledReading(bytes).setting("page_size");
    hideIndexPages(bytes, pageSize);
    const SettledReading reading(bytes);
    int result = reading.result();
    if (result == SQLITE_OK) result = sqlite3_dbdata_init(reading.pages(), nullptr, nullptr);
    if (result == SQLITE_OK) result = readPages(reading, bytes, destination);
    if (result != SQLITE_OK) {
        const std::string message = reading.result() != SQLITE_OK ? reading.failure() : sqlite3_errmsg(reading.pages());
        (interruptsReading(result) ? interruption_ : failure_) = message;
    }
}

const FoundRows& RecoveredCopy::rowsOf(const std::string& table, std::vector<std::string>& names) const {
    static const FoundRows none;
    names.clear();
    const auto found = std::find(tables_.begin(), tables_.end(), table);
    if (found == tables_.end()) return none;
    const std::size_t position = std::size_t(found - tables_.begin());
    names = columns_[position];
    return rows_[position];
}

}  // namespace medialets
