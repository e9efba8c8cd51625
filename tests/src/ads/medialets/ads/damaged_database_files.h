// Damaged database files for the salvage tests: rows as the library writes them, pages torn
// as a power cut leaves them, and rows read back the way SQLite itself reads them.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace damaged_database_files {

constexpr std::size_t kPageSize = 4096;  // SQLite's default, which the library keeps

// What a power cut leaves: 600 bytes of one pattern at offset 200 of every fifth page from page 4.
inline std::string tornPages(std::string bytes) {
    for (std::size_t page = 4; page * kPageSize <= bytes.size(); page += 5)
        std::fill_n(bytes.begin() + std::ptrdiff_t((page - 1) * kPageSize + 200), 600, '\x5a');
    return bytes;
}

// 299 more of the row the library wrote to `table`, each with a key of its own (`rekey`, with
// "#" standing for the copy's number), in one transaction: a file of 300 rows as the library
// writes them, without waiting for 300 commits to reach the disk.
inline void copyTheRow(const std::string& path, const std::string& table, const std::string& rekey) {
    std::string sql = "BEGIN; CREATE TEMP TABLE copy AS SELECT * FROM " + table + " LIMIT 1;";
    for (int i = 1; i < 300; ++i) {
        std::string set = rekey;
        set.replace(set.find('#'), 1, std::to_string(i));
        sql += "UPDATE temp.copy SET " + set + "; INSERT INTO main." + table + " SELECT * FROM temp.copy;";
    }
    sql += "COMMIT;";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Where a row of a table is in the file: its leaf page (from 1) and the offset of its rowid.
struct Cell {
    std::size_t page = 0;
    std::size_t rowidAt = 0;
};

// SQLite's variable-length integer at `at`; `at` moves past it.
inline std::uint64_t varint(const std::string& bytes, std::size_t& at) {
    std::uint64_t value = 0;
    for (int i = 0; i < 9 && at < bytes.size(); ++i) {
        const auto byte = std::uint8_t(bytes[at++]);
        if (i == 8) return (value << 8) | byte;
        value = (value << 7) | (byte & 0x7f);
        if (!(byte & 0x80)) break;
    }
    return value;
}

// The cells of every table leaf page, by rowid (of every table: rowids shared by two tables
// come twice).
inline std::multimap<std::int64_t, Cell> leafCells(const std::string& bytes) {
    std::multimap<std::int64_t, Cell> cells;
    auto at = [&bytes](std::size_t offset) { return std::size_t(std::uint8_t(bytes[offset])); };
    for (std::size_t page = 1; page * kPageSize <= bytes.size(); ++page) {
        const std::size_t start = (page - 1) * kPageSize, header = start + (page == 1 ? 100 : 0);
        if (at(header) != 0x0d) continue;
        const std::size_t count = at(header + 3) << 8 | at(header + 4);
        for (std::size_t i = 0; i < count && header + 9 + 2 * i < start + kPageSize; ++i) {
            std::size_t cell = start + (at(header + 8 + 2 * i) << 8 | at(header + 9 + 2 * i));
            if (cell >= start + kPageSize) continue;
            varint(bytes, cell);  // the payload's size
            const std::size_t rowidAt = cell;
            cells.emplace(std::int64_t(varint(bytes, cell)), Cell{page, rowidAt});
        }
    }
    return cells;
}

// The first column of each row the query gives, as text, up to the first row that does not read.
inline std::vector<std::string> readRows(const std::string& path, const std::string& query) {
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
        sqlite3_exec(
            db, query.c_str(),
            [](void* out, int, char** values, char**) {
                static_cast<std::vector<std::string>*>(out)->push_back(values[0] ? values[0] : "");
                return 0;
            },
            &rows, nullptr);
    sqlite3_close(db);
    return rows;
}

inline std::size_t rowsIn(const std::string& path, const std::string& query) {
    const std::vector<std::string> rows = readRows(path, query);
    return rows.empty() ? 0 : std::stoul(rows.front());
}

}  // namespace damaged_database_files
