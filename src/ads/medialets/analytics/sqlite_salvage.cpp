#include "src/ads/medialets/analytics/sqlite_salvage.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <optional>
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

std::vector<std::string> columnsOf(sqlite3* db, const std::string& table) {
    std::vector<std::string> columns;
    SQLiteStatement select(db, "SELECT * FROM " + quoted(table) + ";");
    for (int i = 0; i < select.columnCount(); ++i) columns.push_back(select.columnName(i));
    return columns;
}

std::int64_t saturatingAdd(std::int64_t value, std::int64_t step) {
    return value > std::numeric_limits<std::int64_t>::max() - step ? std::numeric_limits<std::int64_t>::max()
                                                                    : value + step;
}

// Batches of this many rows or bytes of values, whichever comes first: few enough commits
// for a large file, small enough that the values held in memory stay modest.
constexpr std::size_t kBatchRows = 4096;
constexpr std::size_t kBatchBytes = std::size_t(1) << 20;

// Whether the table's key counts up past every key it gave (the schema says AUTOINCREMENT).
bool countsUp(sqlite3* db, const std::string& table) {
    SQLiteStatement schema(db, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?;");
    if (!schema.bind(1, table) || schema.step() != SQLiteStatement::Step::Row) return false;
    std::string sql = schema.textColumn(0).value_or("");
    std::transform(sql.begin(), sql.end(), sql.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return sql.find("AUTOINCREMENT") != std::string::npos;
}

// The rows read from the damaged table, written into the new one a batch at a time.
class BatchedCopy {
public:
    BatchedCopy(sqlite3* to, const std::string& table, std::size_t columns, SalvageOutcome& outcome)
        : to_(to), table_(table), columns_(columns), outcome_(outcome) {}
    ~BatchedCopy() { drop(); }
    BatchedCopy(const BatchedCopy&) = delete;
    BatchedCopy& operator=(const BatchedCopy&) = delete;

    bool prepare(const std::string& insertSQL, std::optional<std::int64_t> largestKey) {
        write_ = SQLiteStatement(to_, insertSQL);
        if (largestKey && countsUp(to_, table_)) {
            largestKey_ = largestKey;
            counter_ = SQLiteStatement(to_, "UPDATE sqlite_sequence SET seq = ? WHERE name = ? AND seq < ?;");
        }
        return write_.isValid();
    }

    // Takes the current row of `read` (its columns 1 to n).
    void add(sqlite3_stmt* read) {
        if (stopped_) {
            ++outcome_.notKept;
            return;
        }
        std::vector<sqlite3_value*> row;
        for (std::size_t i = 0; i < columns_; ++i) {
            row.push_back(sqlite3_value_dup(sqlite3_column_value(read, int(i) + 1)));
            bytes_ += std::size_t(sqlite3_value_bytes(row.back()));
        }
        rows_.push_back(std::move(row));
        if (rows_.size() >= kBatchRows || bytes_ >= kBatchBytes) flush();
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
    bool writeChunk(std::size_t start, std::size_t count) {
        if (sqlite3_exec(to_, "BEGIN;", nullptr, nullptr, nullptr) != SQLITE_OK) return failed();
        std::size_t copied = 0;
        for (std::size_t r = start; r < start + count; ++r) {
            write_.reset();
            for (std::size_t i = 0; i < columns_; ++i) sqlite3_bind_value(write_.handle(), int(i) + 1, rows_[r][i]);
            int result = sqlite3_step(write_.handle());
            // A row the table refuses (INSERT OR IGNORE) is skipped; anything else fails the batch.
            if (result != SQLITE_DONE) return failed();
            if (sqlite3_changes(to_) > 0) ++copied;
        }
        write_.reset();
        if (counter_.isValid()) {
            counter_.reset();
            counter_.bindAll({(long long)*largestKey_, table_, (long long)*largestKey_});
            if (counter_.step() != SQLiteStatement::Step::Done) return failed();
        }
        if (sqlite3_exec(to_, "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK) return failed();
        outcome_.kept += copied;
        return true;
    }

    bool failed() {
        outcome_.failure = sqlite3_errmsg(to_);
        write_.reset();
        if (!sqlite3_get_autocommit(to_)) sqlite3_exec(to_, "ROLLBACK;", nullptr, nullptr, nullptr);
        return false;
    }

    void drop() {
        for (auto& row : rows_)
            for (sqlite3_value* value : row) sqlite3_value_free(value);
        rows_.clear();
        bytes_ = 0;
    }

    sqlite3* to_;
    std::string table_;
    std::size_t columns_;
    SalvageOutcome& outcome_;
    SQLiteStatement write_;
    SQLiteStatement counter_;
    std::optional<std::int64_t> largestKey_;
    std::vector<std::vector<sqlite3_value*>> rows_;
    std::size_t bytes_ = 0;
    bool stopped_ = false;
};

// Copies the rows of one table of `from` into `to` in rowid order, stepping over what does not read.
void salvageTable(sqlite3* from, sqlite3* to, const std::string& table, SalvageOutcome& outcome) {
    std::vector<std::string> common;
    const std::vector<std::string> old = columnsOf(from, table);
    for (const std::string& column : columnsOf(to, table))
        if (std::find(old.begin(), old.end(), column) != old.end()) common.push_back(column);
    if (common.empty()) return;
    std::string names, marks;
    for (const std::string& column : common) {
        names += (names.empty() ? "" : ", ") + quoted(column);
        marks += marks.empty() ? "?" : ", ?";
    }
    SQLiteStatement read(from, "SELECT rowid, " + names + " FROM " + quoted(table) + " WHERE rowid > ? ORDER BY rowid;");
    // The largest key, when the end of the table still reads.
    std::optional<std::int64_t> largestKey;
    SQLiteStatement last(from, "SELECT max(rowid) FROM " + quoted(table) + ";");
    if (last.step() == SQLiteStatement::Step::Row && !last.isNull(0)) largestKey = last.int64Column(0);
    BatchedCopy copy(to, table, common.size(), outcome);
    if (!read.isValid() ||
        !copy.prepare("INSERT OR IGNORE INTO " + quoted(table) + " (" + names + ") VALUES (" + marks + ");", largestKey))
        return;

    // Whether reading goes on from just after `rowid`: the first row after it reads, or none is left.
    SQLiteStatement::Step step = SQLiteStatement::Step::Done;
    auto readFrom = [&](std::int64_t rowid) {
        read.reset();
        read.bind(1, (long long)rowid);
        step = read.step();
        return step != SQLiteStatement::Step::Error;
    };
    constexpr std::int64_t kLast = std::numeric_limits<std::int64_t>::max();
    std::int64_t after = std::numeric_limits<std::int64_t>::min();
    readFrom(after);
    for (;;) {
        while (step == SQLiteStatement::Step::Row) {
            after = read.int64Column(0);
            copy.add(read.handle());
            step = read.step();
        }
        if (step == SQLiteStatement::Step::Done || after == kLast) break;
        // Rows after `after` do not read: find, doubling the stride and then halving the gap,
        // the smallest rowid past which they read again.
        std::int64_t failed = after, resumed = after;
        bool found = false;
        for (std::int64_t stride = 1;; stride = stride > kLast / 2 ? stride : stride * 2) {
            resumed = saturatingAdd(failed, stride);
            if ((found = readFrom(resumed))) break;
            if (resumed == kLast) break;
            failed = resumed;
        }
        if (!found) break;
        while (resumed - failed > 1) {
            std::int64_t middle = failed + (resumed - failed) / 2;
            if (readFrom(middle))
                resumed = middle;
            else
                failed = middle;
        }
        after = resumed;
        readFrom(after);
    }
    copy.flush();
}

}  // namespace

SalvageOutcome salvageRows(sqlite3* db, const std::string& damagedPath) {
    sqlite3* damaged = nullptr;
    SalvageOutcome outcome;
    // A file shorter than its header says does not open otherwise; the connection only reads.
    if (sqlite3_open_v2(damagedPath.c_str(), &damaged, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_exec(damaged, "PRAGMA writable_schema = ON;", nullptr, nullptr, nullptr) == SQLITE_OK) {
        for (const std::string& table : tablesOf(db)) salvageTable(damaged, db, table, outcome);
    }
    sqlite3_close(damaged);
    return outcome;
}

}  // namespace medialets
