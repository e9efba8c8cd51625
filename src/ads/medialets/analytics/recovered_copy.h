// The rows a damaged SQLite file still holds, read from its pages with SQLite's own recovery
// code rather than through its tables: a torn header, schema, root or interior page hides rows
// from every statement though the leaf pages that hold them are intact.
//
//   medialets::RecoveredCopy copy(copyPath, newConnection);
//   if (!copy.interruption().empty()) ... the copy is not read whole: try again later ...
//   std::vector<std::string> columns;
//   medialets::FoundRows::Cursor row = copy.rowsOf("events", columns).cursor();
//   while (row.next()) ... the key in row[0], the values of `columns` from row[1] ...
//
// Every table-leaf page is read on its own, as if the file had no schema, so a row is found
// wherever it lies and rows that damage gave one key are each found (a recovery into the
// file's own tables would keep one row per key). The pages are read as SQLite's recovery reads
// those no table reaches (its lost-and-found): with the page size and header it settles, cell by
// cell through its page tables (sqlite_dbdata, sqlite_dbptr), each page under the root its chain
// of interior pages leads to; but in one pass, each row kept at once in memory, rather than
// counted, read again and stored in a table of its own. A row belongs to a table of the
// destination when its page hangs under that table's root in the copy's schema (where that still
// reads), or otherwise when it has the shape of that table and of no other: no more fields than
// it has columns, a value of the column's kind in each, none missing where a column must hold
// one. A copy is a file of the same tables, so a root whose name the destination lacks is one the
// damage tore, and its rows too are placed by shape; SQLite's own tables' rows are not ours. A
// row's fields are the columns of its table in order (later columns were added at the end).
// Pages on the free list are not read: their rows were deleted (and deleted content is
// overwritten where SQLite was built so).
//
// The copy is opened read-write where the file allows, so that a hot journal beside it (a
// transaction cut short) is rolled back before its bytes are read; a reading that meets another
// connection's lock (past a short wait), an I/O error or a want of memory stops
// (`interruption`), and the copy is not read whole. Each row found is kept in memory with the
// table it belongs to as soon as it is read. Used on one thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "src/ads/medialets/analytics/found_rows.h"

struct sqlite3;

namespace medialets {

// Whether a failure with this result stops a salvage's reading (another connection's lock, an
// I/O error, no memory, no room): what it read is then not all that reads. Damage does not.
bool interruptsReading(int result);

// The tables of a database, SQLite's own left out.
std::vector<std::string> tablesIn(sqlite3* db);

class RecoveredCopy {
public:
    // Reads the copy at `path` for the tables of `to` (the database its rows are copied into).
    RecoveredCopy(const std::string& path, sqlite3* to);
    ~RecoveredCopy();
    RecoveredCopy(const RecoveredCopy&) = delete;
    RecoveredCopy& operator=(const RecoveredCopy&) = delete;

    // False when the copy could not be opened at all; `failure` says why (or, when it opened,
    // why nothing in it reads).
    bool opened() const { return opened_; }
    const std::string& failure() const { return failure_; }
    // Set when the reading stopped on something other than damage.
    const std::string& interruption() const { return interruption_; }

    // The rows of the destination's table `table` found in the copy, in the same order at each
    // reading of the same bytes: value 0 the row's key, then the values of `columns` (set here:
    // the table's columns in the destination). Empty when none was found.
    const FoundRows& rowsOf(const std::string& table, std::vector<std::string>& columns) const;
    // Rows the copy holds that belong to none of the destination's tables nor to SQLite's own:
    // their shape fits no table, or more than one.
    std::size_t rowsOfNoTable() const { return ofNoTable_; }

private:
    void recover(const std::string& path, sqlite3* to);

    bool opened_ = false;
    std::string failure_, interruption_;
    // The destination's tables, their columns and the rows found of each.
    std::vector<std::string> tables_;
    std::vector<std::vector<std::string>> columns_;
    std::vector<FoundRows> rows_;
    std::size_t ofNoTable_ = 0;
};

}  // namespace medialets
