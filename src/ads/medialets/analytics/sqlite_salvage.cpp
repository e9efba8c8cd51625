#include "src/ads/medialets/analytics/sqlite_salvage.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "src/ads/medialets/analytics/mm_sqlite3_db.h"
#include "src/ads/medialets/analytics/sqlite_statement.h"

namespace medialets {

namespace {

std::string quoted(const std::string& name) { return MMSQLite3DB::quotedIdentifier(name); }

std::vector<std::string> tablesOf(sqlite3* db) {
    std::vector<std::string> tables;
    SQLiteStatement list(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite!_%' ESCAPE '!';");
    while (list.step() == SQLiteStatement::Step::Row) tables.push_back(list.textColumn(0).value_or(""));
    return tables;
}

// Where a reading of a copy notes what stopped it other than damage (another connection's
// lock, an I/O error, no memory): the copy is then not read whole, and waits for another try.
struct Interruption {
    std::string reason;

    // After a failure on `db`: true when it passes over (damage, or a table the copy does not
    // have), false when it interrupts the reading (noted).
    bool passesOver(sqlite3* db) {
        switch (sqlite3_errcode(db) & 0xff) {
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
                if (reason.empty()) reason = sqlite3_errmsg(db);
                return false;
            default:
                return true;
        }
    }
    bool happened() const { return !reason.empty(); }
};

std::vector<std::string> columnsOf(sqlite3* db, const std::string& table, Interruption* interruption = nullptr) {
    std::vector<std::string> columns;
    SQLiteStatement select(db, "SELECT * FROM " + quoted(table) + ";");
    if (!select.isValid() && interruption) interruption->passesOver(db);
    for (int i = 0; i < select.columnCount(); ++i) columns.push_back(select.columnName(i));
    return columns;
}

// The columns of `table` that the new file and the copy both have.
std::vector<std::string> commonColumns(sqlite3* from, sqlite3* to, const std::string& table,
                                       Interruption* interruption = nullptr) {
    std::vector<std::string> common;
    const std::vector<std::string> old = columnsOf(from, table, interruption);
    for (const std::string& column : columnsOf(to, table))
        if (std::find(old.begin(), old.end(), column) != old.end()) common.push_back(column);
    return common;
}

std::string nameList(const std::vector<std::string>& columns) {
    std::string names;
    for (const std::string& column : columns) names += (names.empty() ? "" : ", ") + quoted(column);
    return names;
}

std::int64_t saturatingAdd(std::int64_t value, std::int64_t step) {
    return value > std::numeric_limits<std::int64_t>::max() - step ? std::numeric_limits<std::int64_t>::max()
                                                                    : value + step;
}

// Whether the table's key counts up past every key it gave (the schema says AUTOINCREMENT).
bool countsUp(sqlite3* db, const std::string& table) {
    SQLiteStatement schema(db, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?;");
    if (!schema.bind(1, table) || schema.step() != SQLiteStatement::Step::Row) return false;
    std::string sql = schema.textColumn(0).value_or("");
    std::transform(sql.begin(), sql.end(), sql.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return sql.find("AUTOINCREMENT") != std::string::npos;
}

// The position in `columns` of the table's key when it is its rowid (the one INTEGER PRIMARY
// KEY column, as `to` declares it), or nothing.
std::optional<std::size_t> keyColumnOf(sqlite3* to, const std::string& table, const std::vector<std::string>& columns) {
    SQLiteStatement info(to, "SELECT name, upper(type) FROM pragma_table_info(?) WHERE pk > 0;");
    if (!info.bind(1, table) || info.step() != SQLiteStatement::Step::Row) return std::nullopt;
    const std::string name = info.textColumn(0).value_or(""), type = info.textColumn(1).value_or("");
    if (type != "INTEGER" || info.step() != SQLiteStatement::Step::Done) return std::nullopt;
    const auto found = std::find(columns.begin(), columns.end(), name);
    return found == columns.end() ? std::nullopt : std::optional<std::size_t>(std::size_t(found - columns.begin()));
}

std::optional<std::size_t> positionOf(const std::vector<std::string>& columns, const std::string& column) {
    const auto found = std::find(columns.begin(), columns.end(), column);
    return found == columns.end() ? std::nullopt : std::optional<std::size_t>(std::size_t(found - columns.begin()));
}

// Tells the rows of one table apart, over one reading of a copy, by what they hold: the same
// row read twice (rowid and values alike) is one; a later row of a key already read with other
// values gets a fresh key, and a later row with a naming value already read gets a fresh value.
// A row of the reading statement holds the rowid in column 0 and the copied columns from 1.
class RowIdentities {
public:
    // Where a row goes: nothing when it was read before; otherwise its fresh key or naming
    // value, when it needs one.
    struct Placement {
        bool readBefore = false;
        std::optional<std::int64_t> key, name;
    };

    // `key`, `naming`: the positions (among the copied columns) of the key that is to stay
    // one row's, and of the naming column; `fresh` where their fresh values start.
    RowIdentities(std::size_t columns, std::optional<std::size_t> key, std::optional<std::size_t> naming,
                  const FreshValues& fresh)
        : columns_(columns), key_(key), naming_(naming), fresh_(fresh) {}

    Placement place(sqlite3_stmt* row) {
        Placement placement;
        const std::int64_t rowid = sqlite3_column_int64(row, 0);
        const std::uint64_t print = fingerprint(row);
        bool keyTaken = false;
        if (auto [first, added] = firstPrint_.emplace(rowid, print); !added) {
            if (first->second == print) return {true, {}, {}};
            auto [from, to] = laterPrints_.equal_range(rowid);
            for (auto it = from; it != to; ++it)
                if (it->second == print) return {true, {}, {}};
            laterPrints_.emplace(rowid, print);
            keyTaken = true;
        }
        largestKey = largestKey ? std::max(*largestKey, rowid) : rowid;
        if (keyTaken && key_) placement.key = saturatingAdd(fresh_.keysAfter, std::int64_t(++newKeys));
        if (naming_ && sqlite3_column_type(row, int(*naming_) + 1) == SQLITE_INTEGER) {
            const std::int64_t name = sqlite3_column_int64(row, int(*naming_) + 1);
            largestName = largestName ? std::max(*largestName, name) : name;
            if (!names_.insert(name).second) placement.name = saturatingAdd(fresh_.namesAfter, std::int64_t(++newNames));
        }
        return placement;
    }

    // Over the rows placed: the largest rowid and naming value read, and how many fresh ones were given.
    std::optional<std::int64_t> largestKey, largestName;
    std::size_t newKeys = 0, newNames = 0;

private:
    // The row's values, each with its type, as one hash (no value is converted, so the row is
    // copied as it reads).
    std::uint64_t fingerprint(sqlite3_stmt* row) {
        std::string& bytes = printBytes_;  // kept between rows: one allocation for the reading
        bytes.clear();
        for (std::size_t i = 1; i <= columns_; ++i) {
            const int column = int(i), type = sqlite3_column_type(row, column);
            bytes += char(type);
            if (type == SQLITE_INTEGER) {
                const std::int64_t value = sqlite3_column_int64(row, column);
                bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
            } else if (type == SQLITE_FLOAT) {
                const double value = sqlite3_column_double(row, column);
                bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
            } else if (type != SQLITE_NULL) {
                const void* data = type == SQLITE_BLOB ? sqlite3_column_blob(row, column) : sqlite3_column_text(row, column);
                const std::size_t size = std::size_t(sqlite3_column_bytes(row, column));
                bytes.append(reinterpret_cast<const char*>(&size), sizeof size);
                if (data) bytes.append(static_cast<const char*>(data), size);
            }
        }
        return std::hash<std::string_view>{}(bytes);
    }

    std::size_t columns_;
    std::optional<std::size_t> key_, naming_;
    FreshValues fresh_;
    std::string printBytes_;
    std::unordered_map<std::int64_t, std::uint64_t> firstPrint_;
    std::unordered_multimap<std::int64_t, std::uint64_t> laterPrints_;
    std::unordered_set<std::int64_t> names_;
};

// How long the copy's connection waits for another connection's lock before the reading
// stops (and the copy waits for its next try).
constexpr int kCopyLockWaitMs = 200;

// The copy, through a connection of its own: read-write where the file allows, so that a hot
// journal beside it (a transaction cut short) is rolled back before anything is read, rather
// than read past; otherwise read-only. writable_schema on: a file shorter than its header
// says does not open otherwise.
class CopyConnection {
public:
    explicit CopyConnection(const std::string& path) {
        int result = SQLITE_CANTOPEN;
        for (int flags : {SQLITE_OPEN_READWRITE, SQLITE_OPEN_READONLY}) {
            // Used on one thread only: no mutex around each call.
            result = sqlite3_open_v2(path.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr);
            if (result == SQLITE_OK) break;
            failure_ = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(result);
            sqlite3_close(db_);
            db_ = nullptr;
        }
        if (result != SQLITE_OK) return;
        failure_.clear();
        sqlite3_busy_timeout(db_, kCopyLockWaitMs);
        sqlite3_exec(db_, "PRAGMA writable_schema = ON;", nullptr, nullptr, nullptr);
    }
    ~CopyConnection() { sqlite3_close(db_); }
    CopyConnection(const CopyConnection&) = delete;
    CopyConnection& operator=(const CopyConnection&) = delete;

    sqlite3* db() const { return db_; }
    const std::string& failure() const { return failure_; }

private:
    sqlite3* db_ = nullptr;
    std::string failure_;
};

// The most rowids of a table asked for one by one, over all its stretches.
constexpr std::uint64_t kMostRowsAskedOneByOne = 4096;

// `to` - `from` for `from` <= `to`, which the signed type may not hold.
std::uint64_t distance(std::int64_t from, std::int64_t to) { return std::uint64_t(to) - std::uint64_t(from); }

// Where reading resumes after a stretch that does not read: past the last key read in order.
// Damage can raise one row's key above its neighbours (row 28 read as 127), or drop it below
// the keys read before; such a key is out of order: its row is kept, but resuming past it
// would skip every row between. A key is out of order when it is not past the last key in
// order, or when the key read next is below it and past that one. The last key before a
// stretch that does not read has no key after it to confirm it: reading resumes past the last
// confirmed one instead, a number of times per table (each such round still goes on past where
// the one before resumed, so the reading ends).
class ResumePoint {
public:
    explicit ResumePoint(std::int64_t start) : inOrder_(start) {}

    void read(std::int64_t key) {
        if (key <= inOrder_) return;
        if (key > last_) inOrder_ = last_;
        last_ = key;
    }
    std::int64_t after() const { return last_; }
    // The last key confirmed in order: the key read after it was past it.
    std::int64_t confirmed() const { return inOrder_; }

private:
    std::int64_t inOrder_;
    // The last key read past the keys in order (at first the last in order itself): in order
    // unless the next one is below it.
    std::int64_t last_ = inOrder_;
};

// The keys a table's cells show, read without their rows in table order up to the first that
// does not read (a row whose values do not read, or that no search by order reaches, may still
// show its key): each not read yet is asked for by its key, 4,096 at most.
template <class Take>
void askKeysShown(sqlite3* from, const std::string& table, SQLiteStatement& one,
                  const std::unordered_set<std::int64_t>& keysRead, Take take, Interruption& interruption) {
    std::vector<std::int64_t> shown;
    {
        SQLiteStatement keys(from, "SELECT rowid FROM " + quoted(table) + " NOT INDEXED;");
        SQLiteStatement::Step step;
        while (keys.isValid() && shown.size() < kMostRowsAskedOneByOne &&
               (step = keys.step()) == SQLiteStatement::Step::Row)
            if (!keysRead.count(keys.int64Column(0))) shown.push_back(keys.int64Column(0));
    }
    for (const std::int64_t key : shown) {
        one.reset();
        one.bind(1, (long long)key);
        const SQLiteStatement::Step found = one.step();
        if (found == SQLiteStatement::Step::Row) take(one.handle());
        if (found == SQLiteStatement::Step::Error && !interruption.passesOver(from)) return;
    }
}

// Calls `take` with each row of `table` that reads (a statement whose column 0 is the rowid
// and 1 to n the columns named), from the table itself (an index, damaged too, would hide
// rows that read): first in the table's own order until a row does not read, then in rowid
// order from past the last key read in order, stepping over each stretch that does not read
// by finding, stride doubling then halving, the first rowid past which it resumes; the rowids
// of each stretch nearest where reading resumes are each asked for too (4,096 in all, a long
// stretch taking a quarter of those left), and so are the keys the cells show (askKeysShown).
// Reading stops at once on anything but damage (noted in `interruption`).
template <class Take>
void forEachReadableRow(sqlite3* from, const std::string& table, const std::string& names, Take takeRow,
                        Interruption& interruption) {
    constexpr std::int64_t kFirst = std::numeric_limits<std::int64_t>::min(), kLast = std::numeric_limits<std::int64_t>::max();
    std::int64_t after = kFirst;
    std::unordered_set<std::int64_t> keysRead;
    // Rounds that may resume past the last confirmed key rather than the last key read.
    std::uint64_t doubts = 64;
    auto resumeAfter = [&](const ResumePoint& resume, std::int64_t from) {
        if (resume.after() == resume.confirmed() || doubts == 0) return resume.after();
        --doubts;
        return std::max(resume.confirmed(), from);
    };
    auto take = [&](sqlite3_stmt* row) {
        keysRead.insert(sqlite3_column_int64(row, 0));
        takeRow(row);
    };
    {
        SQLiteStatement all(from, "SELECT rowid, " + names + " FROM " + quoted(table) + " NOT INDEXED;");
        if (!all.isValid()) {
            interruption.passesOver(from);
            return;
        }
        ResumePoint resume(after);
        SQLiteStatement::Step step;
        while ((step = all.step()) == SQLiteStatement::Step::Row) {
            resume.read(all.int64Column(0));
            take(all.handle());
        }
        if (step == SQLiteStatement::Step::Done || !interruption.passesOver(from)) return;
        after = resumeAfter(resume, after);
    }
    SQLiteStatement read(from, "SELECT rowid, " + names + " FROM " + quoted(table) +
                                   " NOT INDEXED WHERE rowid > ? ORDER BY rowid;");
    if (!read.isValid()) {
        interruption.passesOver(from);
        return;
    }
    SQLiteStatement::Step step = SQLiteStatement::Step::Done;
    // Whether reading goes on from just after `rowid`: the first row after it reads, or none is left.
    auto readFrom = [&](std::int64_t rowid) {
        read.reset();
        read.bind(1, (long long)rowid);
        step = read.step();
        if (step == SQLiteStatement::Step::Error) interruption.passesOver(from);
        return step != SQLiteStatement::Step::Error;
    };
    SQLiteStatement one(from, "SELECT rowid, " + names + " FROM " + quoted(table) + " NOT INDEXED WHERE rowid = ?;");
    std::uint64_t askable = kMostRowsAskedOneByOne;
    readFrom(after);
    for (;;) {
        // Each round resumes past where the last one did, so the reading ends.
        ResumePoint resume(after);
        while (step == SQLiteStatement::Step::Row) {
            resume.read(read.int64Column(0));
            take(read.handle());
            step = read.step();
        }
        if (step == SQLiteStatement::Step::Error) interruption.passesOver(from);
        after = resumeAfter(resume, after);
        if (step == SQLiteStatement::Step::Done || after == kLast || interruption.happened()) break;
        std::int64_t failed = after, resumed = after;
        bool found = false;
        // Strides from below 0 stop at 0 and start again from 1 there, since the keys a table
        // gives out itself start at 1: strides grown over the keys below (nothing read yet)
        // would step over all of them, and the halving would then settle between any two keys
        // that a damaged page tells apart (a torn interior page's made-up key 12303, say)
        // rather than before the first row that reads.
        for (std::int64_t stride = 1;;) {
            const bool toZero = failed < 0 && distance(failed, 0) <= std::uint64_t(stride);
            resumed = toZero ? 0 : saturatingAdd(failed, stride);
            if ((found = readFrom(resumed))) break;
            if (resumed == kLast || interruption.happened()) break;
            failed = resumed;
            stride = toZero ? 1 : stride > kLast / 2 ? stride : stride * 2;
        }
        if (!found) break;
        while (distance(failed, resumed) > 1 && !interruption.happened()) {
            const std::int64_t middle = std::int64_t(std::uint64_t(failed) + distance(failed, resumed) / 2);
            if (readFrom(middle))
                resumed = middle;
            else
                failed = middle;
        }
        if (interruption.happened()) break;
        // A damaged cell can send a search for the rows past a key astray while each of them
        // still reads when asked for by its own key, and the halving can pass over rows that
        // read between two stretches that do not: the keys of a stretch are asked row by row,
        // all of a short one, and of a long one a quarter of those left to ask, nearest where
        // reading resumes (so that later stretches are still asked). Where nothing was read yet
        // and reading resumes past 0, the stretch runs from 0, for the same reason as the strides.
        if (one.isValid() && askable > 0) {
            const std::uint64_t stretch = distance(after == kFirst && resumed > 0 ? 0 : after, resumed);
            const std::uint64_t asked = stretch <= askable ? stretch : askable / 4;
            askable -= asked;
            for (std::uint64_t i = asked; i > 0; --i) {
                const std::int64_t rowid = std::int64_t(std::uint64_t(resumed) - i + 1);
                one.reset();
                one.bind(1, (long long)rowid);
                const SQLiteStatement::Step found = one.step();
                if (found == SQLiteStatement::Step::Row) take(one.handle());
                if (found == SQLiteStatement::Step::Error && !interruption.passesOver(from)) return;
            }
        }
        after = resumed;
        readFrom(after);
    }
    if (!interruption.happened() && one.isValid()) askKeysShown(from, table, one, keysRead, take, interruption);
}

// Batches of this many rows (the seam's number) or bytes of values, whichever comes first:
// few enough commits for a large file, small enough that the values held in memory stay modest.
constexpr std::size_t kBatchBytes = std::size_t(1) << 20;

// The rows read from the copy's table, written into the new one a batch at a time.
class BatchedCopy {
public:
    // `key`, `naming`: the positions of the columns a row's fresh key or naming value replaces.
    BatchedCopy(sqlite3* to, std::string table, std::size_t columns, std::optional<std::size_t> key,
                std::optional<std::size_t> naming, SalvageOutcome& outcome)
        : to_(to), table_(std::move(table)), columns_(columns), key_(key), naming_(naming), outcome_(outcome) {}
    ~BatchedCopy() { drop(); }
    BatchedCopy(const BatchedCopy&) = delete;
    BatchedCopy& operator=(const BatchedCopy&) = delete;

    bool prepare(const std::string& insertSQL) {
        write_ = SQLiteStatement(to_, insertSQL);
        return write_.isValid();
    }

    // Takes the current row of `read` (its columns 1 to n), with its fresh key or value if any.
    void add(sqlite3_stmt* read, const RowIdentities::Placement& placement) {
        if (stopped_) {
            ++outcome_.notKept;
            return;
        }
        rows_.push_back(Row{values_.size(), placement.key, placement.name});
        for (std::size_t i = 0; i < columns_; ++i) keepValue(read, int(i) + 1);
        if (rows_.size() >= std::max<std::size_t>(1, salvageSeam().batchRows) || values_.size() >= kBatchBytes) flush();
    }

    void flush() {
        std::size_t start = 0, chunk = rows_.size();
        while (start < rows_.size()) {
            chunk = std::min(chunk, rows_.size() - start);
            if (writeChunk(start, chunk)) {
                start += chunk;
            } else if (chunk > 1) {
                chunk = (chunk + 1) / 2;
            } else {
                stopped_ = true;
                outcome_.notKept += rows_.size() - start;
                break;
            }
        }
        drop();
    }

private:
    // A row's values lie in `values_` from `at` on, each as its type (one byte) and then its
    // 8-byte integer or real, or its size (8 bytes) and bytes: one buffer for the batch rather
    // than an allocation per value.
    struct Row {
        std::size_t at;
        std::optional<std::int64_t> key, name;
    };

    void keepValue(sqlite3_stmt* read, int column) {
        const int type = sqlite3_column_type(read, column);
        values_ += char(type);
        if (type == SQLITE_INTEGER) {
            const std::int64_t value = sqlite3_column_int64(read, column);
            values_.append(reinterpret_cast<const char*>(&value), sizeof value);
        } else if (type == SQLITE_FLOAT) {
            const double value = sqlite3_column_double(read, column);
            values_.append(reinterpret_cast<const char*>(&value), sizeof value);
        } else if (type != SQLITE_NULL) {
            const void* data = type == SQLITE_BLOB ? sqlite3_column_blob(read, column) : sqlite3_column_text(read, column);
            const std::uint64_t size = data ? std::uint64_t(sqlite3_column_bytes(read, column)) : 0;
            values_.append(reinterpret_cast<const char*>(&size), sizeof size);
            if (size > 0) values_.append(static_cast<const char*>(data), size);
        }
    }

    // Binds the value at `at` of `values_` to parameter `parameter`; `at` moves past it.
    void bindValue(int parameter, std::size_t& at, bool skip) {
        const int type = values_[at++];
        std::uint64_t word = 0;
        if (type != SQLITE_NULL) {
            std::memcpy(&word, values_.data() + at, sizeof word);
            at += sizeof word;
        }
        const char* data = values_.data() + at;
        if (type == SQLITE_TEXT || type == SQLITE_BLOB) at += word;
        if (skip) return;
        sqlite3_stmt* write = write_.handle();
        if (type == SQLITE_INTEGER) {
            sqlite3_bind_int64(write, parameter, std::int64_t(word));
        } else if (type == SQLITE_FLOAT) {
            double value;
            std::memcpy(&value, &word, sizeof value);
            sqlite3_bind_double(write, parameter, value);
        } else if (type == SQLITE_TEXT) {
            sqlite3_bind_text64(write, parameter, data, word, SQLITE_STATIC, SQLITE_UTF8);
        } else if (type == SQLITE_BLOB) {
            sqlite3_bind_blob64(write, parameter, data, word, SQLITE_STATIC);
        } else {
            sqlite3_bind_null(write, parameter);
        }
    }

    bool writeChunk(std::size_t start, std::size_t count) {
        if (sqlite3_exec(to_, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr) != SQLITE_OK) return failed();
        SalvageOutcome written;
        for (std::size_t r = start; r < start + count; ++r) {
            const Row& row = rows_[r];
            write_.reset();
            std::size_t at = row.at;
            for (std::size_t i = 0; i < columns_; ++i) {
                const std::optional<std::int64_t>& fresh = i == key_ ? row.key : i == naming_ ? row.name : std::nullopt;
                if (fresh) sqlite3_bind_int64(write_.handle(), int(i) + 1, *fresh);
                bindValue(int(i) + 1, at, fresh.has_value());
            }
            // A row whose key the table holds already, or that it refuses, is left out (the
            // statement alone is undone); anything else fails the batch.
            const int result = sqlite3_step(write_.handle());
            if (result == SQLITE_DONE) {
                ++written.kept;
                written.newKeys += row.key.has_value();
                written.newNames += row.name.has_value();
                continue;
            }
            const int code = sqlite3_extended_errcode(to_);
            if (code == SQLITE_CONSTRAINT_PRIMARYKEY || code == SQLITE_CONSTRAINT_ROWID || code == SQLITE_CONSTRAINT_UNIQUE) {
                ++written.inAlready;
            } else if ((code & 0xff) == SQLITE_CONSTRAINT) {
                ++written.refused;
                if (written.refusal.empty()) written.refusal = sqlite3_errmsg(to_);
            } else {
                return failed();
            }
        }
        write_.reset();
        salvagePoint("before commit");
        if (sqlite3_exec(to_, "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK) return failed();
        outcome_.kept += written.kept;
        if (written.kept > 0) outcome_.keptByTable[table_] += written.kept;
        outcome_.newKeys += written.newKeys;
        outcome_.newNames += written.newNames;
        outcome_.inAlready += written.inAlready;
        outcome_.refused += written.refused;
        if (outcome_.refusal.empty()) outcome_.refusal = written.refusal;
        salvagePoint("batch written");
        return true;
    }

    bool failed() {
        outcome_.failure = sqlite3_errmsg(to_);
        write_.reset();
        if (!sqlite3_get_autocommit(to_)) sqlite3_exec(to_, "ROLLBACK;", nullptr, nullptr, nullptr);
        return false;
    }

    void drop() {
        rows_.clear();
        values_.clear();
    }

    sqlite3* to_;
    std::string table_;
    std::size_t columns_;
    std::optional<std::size_t> key_, naming_;
    SalvageOutcome& outcome_;
    SQLiteStatement write_;
    std::vector<Row> rows_;
    std::string values_;
    bool stopped_ = false;
};

// How the rows of `table` are told apart: its key that is to stay one row's (when the table's
// key counts up, so that fresh keys can be reserved past the largest read) and its naming column.
struct TableIdentity {
    std::optional<std::size_t> key, naming;
};

TableIdentity identityOf(sqlite3* to, const std::string& table, const std::vector<std::string>& common,
                         const std::string& namingColumn) {
    TableIdentity identity;
    if (countsUp(to, table)) identity.key = keyColumnOf(to, table, common);
    if (!namingColumn.empty()) identity.naming = positionOf(common, namingColumn);
    return identity;
}

void copyTable(sqlite3* from, sqlite3* to, const std::string& table, const SalvageScan* scan, SalvageOutcome& outcome,
               Interruption& interruption) {
    const std::vector<std::string> common = commonColumns(from, to, table, &interruption);
    if (common.empty()) return;
    // Without the scan's fresh values, a row that needs one is left out as in already.
    FreshValues fresh;
    TableIdentity identity;
    if (scan) {
        if (auto found = scan->fresh.find(table); found != scan->fresh.end()) fresh = found->second;
        identity = identityOf(to, table, common, fresh.namingColumn);
    }
    std::string marks;
    for (std::size_t i = 0; i < common.size(); ++i) marks += i ? ", ?" : "?";
    BatchedCopy copy(to, table, common.size(), identity.key, identity.naming, outcome);
    if (!copy.prepare("INSERT INTO " + quoted(table) + " (" + nameList(common) + ") VALUES (" + marks + ");")) {
        // Counted as rows not kept, so the copy waits for another try.
        outcome.failure = sqlite3_errmsg(to);
        ++outcome.notKept;
        return;
    }
    RowIdentities identities(common.size(), identity.key, identity.naming, fresh);
    forEachReadableRow(from, table, nameList(common), [&](sqlite3_stmt* row) {
        const RowIdentities::Placement placement = identities.place(row);
        if (!placement.readBefore) copy.add(row, placement);
    }, interruption);
    copy.flush();
}

// Reads the copy's schema once: damage there leaves its tables unread (its reason kept in
// `failure`); anything else interrupts the reading.
void readSchema(sqlite3* copy, Interruption& interruption, std::string* failure) {
    if (sqlite3_exec(copy, "SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr) == SQLITE_OK) return;
    if (interruption.passesOver(copy) && failure) *failure = sqlite3_errmsg(copy);
}

}  // namespace

std::int64_t SalvageScan::largest(const std::string& table, const std::string& column) const {
    auto inTable = largestInteger.find(table);
    if (inTable == largestInteger.end()) return 0;
    auto found = inTable->second.find(column);
    return found == inTable->second.end() ? 0 : found->second;
}

SalvageScan scanCopy(sqlite3* to, const std::string& copyPath, const NamingColumns& naming,
                     const FreshFloors& floors) {
    SalvageScan scan;
    CopyConnection copy(copyPath);
    if (!copy.db()) {
        scan.failure = copy.failure();
        return scan;
    }
    scan.opened = true;
    Interruption interruption;
    readSchema(copy.db(), interruption, nullptr);
    for (const std::string& table : tablesOf(to)) {
        if (interruption.happened()) break;
        const std::vector<std::string> common = commonColumns(copy.db(), to, table, &interruption);
        if (common.empty()) continue;
        const auto named = naming.find(table);
        const std::string namingColumn = named == naming.end() ? std::string() : named->second;
        const TableIdentity identity = identityOf(to, table, common, namingColumn);
        RowIdentities identities(common.size(), identity.key, identity.naming, FreshValues{});
        auto& columns = scan.largestInteger[table];
        forEachReadableRow(copy.db(), table, nameList(common), [&](sqlite3_stmt* row) {
            if (identities.place(row).readBefore) return;
            for (std::size_t i = 0; i < common.size(); ++i) {
                if (sqlite3_column_type(row, int(i) + 1) != SQLITE_INTEGER) continue;
                const std::int64_t value = sqlite3_column_int64(row, int(i) + 1);
                auto [largest, first] = columns.emplace(common[i], value);
                if (!first) largest->second = std::max(largest->second, value);
            }
        }, interruption);
        if (!identities.largestKey) continue;
        // The fresh keys and values the copy will give come after the largest read, and are
        // reserved with them.
        FreshValues fresh{*identities.largestKey, namingColumn, identities.largestName.value_or(0)};
        if (const auto floor = floors.find(table); floor != floors.end()) {
            fresh.keysAfter = std::max(fresh.keysAfter, floor->second.keysAfter);
            fresh.namesAfter = std::max(fresh.namesAfter, floor->second.namesAfter);
        }
        scan.largestKey[table] = saturatingAdd(fresh.keysAfter, std::int64_t(identities.newKeys));
        if (identities.newNames > 0) columns[namingColumn] = saturatingAdd(fresh.namesAfter, std::int64_t(identities.newNames));
        scan.fresh[table] = fresh;
    }
    scan.interruption = interruption.reason;
    return scan;
}

void raiseFloors(FreshFloors& floors, const SalvageScan& scan) {
    for (const auto& [table, fresh] : scan.fresh) {
        FreshValues& floor = floors[table];
        floor.namingColumn = fresh.namingColumn;
        floor.keysAfter = std::max(floor.keysAfter, scan.largestKey.at(table));
        if (!fresh.namingColumn.empty())
            floor.namesAfter = std::max(floor.namesAfter, scan.largest(table, fresh.namingColumn));
    }
}

bool reserveAutoincrementKeys(sqlite3* to, const SalvageScan& scan) {
    for (const auto& [table, key] : scan.largestKey) {
        if (!countsUp(to, table)) continue;
        // The table's counter row exists only once a row went in.
        SQLiteStatement raise(to, "UPDATE sqlite_sequence SET seq = max(seq, ?) WHERE name = ?;");
        if (!raise.bindAll({(long long)key, table}) || raise.step() != SQLiteStatement::Step::Done) return false;
        if (sqlite3_changes(to) > 0) continue;
        SQLiteStatement add(to, "INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?);");
        if (!add.bindAll({table, (long long)key}) || add.step() != SQLiteStatement::Step::Done) return false;
    }
    return true;
}

SalvageOutcome copyRows(sqlite3* to, const std::string& copyPath, const SalvageScan* scan) {
    SalvageOutcome outcome;
    CopyConnection copy(copyPath);
    if (!copy.db()) {
        outcome.failure = copy.failure();
        return outcome;
    }
    outcome.opened = true;
    // A copy whose schema does not read gives no rows; its reason goes with the outcome.
    Interruption interruption;
    readSchema(copy.db(), interruption, &outcome.failure);
    for (const std::string& table : tablesOf(to)) {
        if (interruption.happened()) break;
        copyTable(copy.db(), to, table, scan, outcome, interruption);
    }
    outcome.interruption = interruption.reason;
    if (outcome.interruption.size()) outcome.failure = outcome.interruption;
    return outcome;
}

SalvageSeam& salvageSeam() {
    static SalvageSeam seam;
    return seam;
}

void salvagePoint(const char* point) {
    if (salvageSeam().at) salvageSeam().at(point);
}

}  // namespace medialets
