// Salvage of a damaged SQLite file: the rows that still read are copied into a new
// database that has the same tables, so a torn page costs the rows on it rather than the
// whole cache or queue.
//
//   std::size_t kept = medialets::salvageRows(newConnection, "/path/MMTracking.sql.damaged");
//
// Each table of the new database takes, from the damaged file's table of the same name, the
// columns both have; rows the new table refuses (a NOT NULL or key the damage broke) are
// skipped. A stretch of rows that does not read is stepped over: reading goes on from the
// first row after it that does. A table whose definition does not read gives nothing.
// Used on the thread that owns the connection.
#pragma once

#include <cstddef>
#include <string>

struct sqlite3;

namespace medialets {

// The number of rows copied; the damaged file is read through a connection of its own.
std::size_t salvageRows(sqlite3* db, const std::string& damagedPath);

}  // namespace medialets
