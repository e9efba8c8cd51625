// Salvage of a damaged SQLite file: the rows that still read are copied into a new
// database that has the same tables, so a torn page costs the rows on it rather than the
// whole cache or queue.
//
//   medialets::SalvageOutcome outcome = medialets::salvageRows(newConnection, "/path/MMTracking.sql.damaged");
//   if (!outcome.complete()) ... keep the damaged file and try again when there is room ...
//
// Each table of the new database takes, from the damaged file's table of the same name, the
// columns both have; rows the new table refuses (a NOT NULL or key the damage broke, a row
// copied by an earlier try) are skipped. A stretch of rows that does not read is stepped
// over: reading goes on from the first row after it that does. A table whose definition does
// not read gives nothing.
//
// Rows are written in batches, each its own transaction, so that what fits is kept when the
// disk runs out of room: a batch that cannot be written is tried again in halves down to one
// row, and after a single row fails nothing more is written (the rest is counted). A table
// whose key counts up (AUTOINCREMENT) has its counter taken past the damaged file's largest
// key, so rows added later never take the key of a row still to be copied by a later try.
// Used on the thread that owns the connection.
#pragma once

#include <cstddef>
#include <string>

struct sqlite3;

namespace medialets {

struct SalvageOutcome {
    // Rows copied.
    std::size_t kept = 0;
    // Rows that read but could not be written (the disk ran out of room, say).
    std::size_t notKept = 0;
    // SQLite's message for the write that failed; empty when none did.
    std::string failure;

    bool complete() const { return notKept == 0; }
};

// The damaged file is read through a connection of its own.
SalvageOutcome salvageRows(sqlite3* db, const std::string& damagedPath);

}  // namespace medialets
