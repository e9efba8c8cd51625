#include "src/ads/medialets/analytics/sqlite_salvage.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <limits>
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

// Copies the rows of one table of `from` into `to` in rowid order, stepping over what does not read.
std::size_t salvageTable(sqlite3* from, sqlite3* to, const std::string& table) {
    std::vector<std::string> common;
    const std::vector<std::string> old = columnsOf(from, table);
    for (const std::string& column : columnsOf(to, table))
        if (std::find(old.begin(), old.end(), column) != old.end()) common.push_back(column);
    if (common.empty()) return 0;
    std::string names, marks;
    for (const std::string& column : common) {
        names += (names.empty() ? "" : ", ") + quoted(column);
        marks += marks.empty() ? "?" : ", ?";
    }
    SQLiteStatement read(from, "SELECT rowid, " + names + " FROM " + quoted(table) + " WHERE rowid > ? ORDER BY rowid;");
    SQLiteStatement write(to, "INSERT OR IGNORE INTO " + quoted(table) + " (" + names + ") VALUES (" + marks + ");");
    if (!read.isValid() || !write.isValid()) return 0;

    // Whether reading goes on from just after `rowid`: the first row after it reads, or none is left.
    SQLiteStatement::Step step = SQLiteStatement::Step::Done;
    auto readFrom = [&](std::int64_t rowid) {
        read.reset();
        read.bind(1, (long long)rowid);
        step = read.step();
        return step != SQLiteStatement::Step::Error;
    };
    constexpr std::int64_t kLast = std::numeric_limits<std::int64_t>::max();
    std::size_t copied = 0;
    std::int64_t after = std::numeric_limits<std::int64_t>::min();
    readFrom(after);
    for (;;) {
        while (step == SQLiteStatement::Step::Row) {
            after = read.int64Column(0);
            write.reset();
            for (std::size_t i = 0; i < common.size(); ++i)
                sqlite3_bind_value(write.handle(), int(i) + 1, sqlite3_column_value(read.handle(), int(i) + 1));
            if (write.step() == SQLiteStatement::Step::Done && sqlite3_changes(to) > 0) ++copied;
            step = read.step();
        }
        if (step == SQLiteStatement::Step::Done || after == kLast) return copied;
        // Rows after `after` do not read: find, doubling the stride and then halving the gap,
        // the smallest rowid past which they read again.
        std::int64_t failed = after, resumed = after;
        for (std::int64_t stride = 1;; stride = stride > kLast / 2 ? stride : stride * 2) {
            resumed = saturatingAdd(failed, stride);
            if (readFrom(resumed)) break;
            if (resumed == kLast) return copied;
            failed = resumed;
        }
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
}

}  // namespace

std::size_t salvageRows(sqlite3* db, const std::string& damagedPath) {
    sqlite3* damaged = nullptr;
    std::size_t copied = 0;
    // A file shorter than its header says does not open otherwise; the connection only reads.
    if (sqlite3_open_v2(damagedPath.c_str(), &damaged, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_exec(damaged, "PRAGMA writable_schema = ON;", nullptr, nullptr, nullptr) == SQLITE_OK &&
        sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr) == SQLITE_OK) {
        for (const std::string& table : tablesOf(db)) copied += salvageTable(damaged, db, table);
        if (sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK) {
            sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
            copied = 0;
        }
    }
    sqlite3_close(damaged);
    return copied;
}

}  // namespace medialets
