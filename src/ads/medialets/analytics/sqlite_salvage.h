// Salvage of a damaged SQLite file: the rows that still read are copied into a database that
// has the same tables, so a torn page costs the rows on it rather than the whole cache or queue.
//
//   medialets::SalvageScan scan = medialets::scanCopy(newConnection, copyPath, {{"events", "eventID"}});
//   ... reserve, in the new file, the keys the scan found (see reserveAutoincrementKeys) ...
//   medialets::SalvageOutcome outcome = medialets::copyRows(newConnection, copyPath, &scan);
//   if (!outcome.complete()) ... keep the copy waiting and copy it again at the next opening ...
//
// The copy's rows are read from its pages, whatever hides them from statements (a torn header,
// schema, root or interior page; see recovered_copy.h), and each table of the new database takes
// those that belong to it. Only damage is stepped over: a reading that meets another
// connection's lock (past a short wait), an I/O error or a want of memory stops, and the copy is
// not complete (it is read again at the next try). The copy's connection is read-write where
// the file allows, so a hot journal beside it is rolled back first.
//
// A row is told from another by what it holds, not by its key alone: damage can give one
// row's key to another, or one value to several rows of a column that names one row (an event
// identifier). The same row read twice (its key and values alike) is one row; rows of one key
// that differ are each kept, the later ones, in reading order, under fresh keys past the
// largest read (in a table whose key counts up, AUTOINCREMENT), and a row whose naming value a
// row read before holds, or another row the new file holds (another copy's), gets a fresh value
// past the largest read, by its place in the reading. The reading order of a file is always the
// same, so each try gives each row the same key and value.
//
// Copying is idempotent, so a copy can be read again after any interruption: a row whose key
// the new table already holds (copied by an earlier try, or a newer row of the same key) is
// left as it is, and so is a row the table refuses (a NOT NULL the damage broke). Rows are
// written in batches, each its own transaction, so that what fits is kept when the disk runs
// out of room: a batch that cannot be written is tried again in halves down to one row, and
// after a single row fails nothing more is written (the rest is counted).
// Used on the thread that owns the connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

struct sqlite3;

namespace medialets {

class RecoveredCopy;

// Table -> the column whose value names one row of it (an event identifier, say).
using NamingColumns = std::map<std::string, std::string>;

// Where the fresh keys and naming values of a table's rows start: past the largest read.
struct FreshValues {
    std::int64_t keysAfter = 0;
    std::string namingColumn;
    std::int64_t namesAfter = 0;
};

// Table -> the lowest its fresh keys and naming values may start past: past those every other
// copy gives out, so that two copies never give the same (see MMSQLite3DB).
using FreshFloors = std::map<std::string, FreshValues>;

// What reading a copy found: the largest key of each table and the largest integer of each
// column, over the rows that actually read, the fresh keys and values to be given included.
struct SalvageScan {
    // False when the copy could not be opened at all; `failure` says why.
    bool opened = false;
    std::string failure;
    // Set when the reading stopped on something other than damage (another connection's
    // lock, an I/O error): what it read is then not all that reads.
    std::string interruption;
    // Table -> largest rowid read.
    std::map<std::string, std::int64_t> largestKey;
    // Table -> column -> largest integer value read.
    std::map<std::string, std::map<std::string, std::int64_t>> largestInteger;
    // Table -> where its fresh keys and values start (tables whose rows may need them).
    std::map<std::string, FreshValues> fresh;
    // The rows read, kept for the copying that follows (so the copy is read once).
    std::shared_ptr<const RecoveredCopy> rows;

    std::int64_t largest(const std::string& table, const std::string& column) const;
};

struct SalvageOutcome {
    // False when the copy could not be opened at all; `failure` says why.
    bool opened = false;
    // Rows copied now; of them, those under a fresh key (theirs was another row's) and those
    // with a fresh naming value (theirs was another row's).
    std::size_t kept = 0;
    // Of them, by table (a store's own rows and its bookkeeping's apart).
    std::map<std::string, std::size_t> keptByTable;
    std::size_t newKeys = 0;
    std::size_t newNames = 0;
    // Rows that read and were left out: the new table held their key already (copied at an
    // earlier try, as a rule), or refused them (a value the damage broke: `refusal` says which).
    std::size_t inAlready = 0;
    std::size_t refused = 0;
    std::string refusal;
    // Rows that read but could not be written (the disk ran out of room, say).
    std::size_t notKept = 0;
    // Rows the file held that belong to none of the tables (their shape fits none, or several).
    std::size_t ofNoTable = 0;
    // SQLite's message for what failed (opening the copy, or a write); empty when nothing did.
    std::string failure;
    // Set when the reading stopped on something other than damage: the copy is not read whole.
    std::string interruption;

    bool complete() const { return opened && notKept == 0 && interruption.empty(); }
};

// Reads every row of the copy that reads, for the tables `to` has; fresh keys and values start
// past the largest read and past `floors`.
SalvageScan scanCopy(sqlite3* to, const std::string& copyPath, const NamingColumns& naming = {},
                     const FreshFloors& floors = {});
// Raises `floors` past every key and naming value the scanned copy holds or gives out.
void raiseFloors(FreshFloors& floors, const SalvageScan& scan);
// Takes each AUTOINCREMENT table's counter of `to` past the scan's largest key of that table,
// so that no row stored later takes the key of a row still to be copied. Run inside the
// caller's transaction; false when a write failed.
bool reserveAutoincrementKeys(sqlite3* to, const SalvageScan& scan);
// Copies the rows that read into `to` (see above); rows that need fresh keys or values get
// them from `scan`, a scan of the same copy for the same database whose keys were reserved
// (without one, such rows are left out as in already). The rows are those `scan` read, without
// reading the copy again.
SalvageOutcome copyRows(sqlite3* to, const std::string& copyPath, const SalvageScan* scan = nullptr);

// For tests: `at` is called at named points of a salvage ("set aside", "new file in place",
// "batch written", "before commit"), from which a test process may stop itself or wait; and
// the rows per batch may be made fewer. Unset in the library.
struct SalvageSeam {
    std::function<void(const char* point)> at;
    std::size_t batchRows = 4096;
};
SalvageSeam& salvageSeam();
void salvagePoint(const char* point);

}  // namespace medialets
