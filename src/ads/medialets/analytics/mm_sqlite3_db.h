// MMSQLite3DB: the base of the Medialets databases (the tracked-event queue, the ad cache,
// the close-button cache). It owns one SQLite connection to the file <name>.sql in the
// sub-folder <subdir> of the Library folder (the operation names say "Documents", the
// folder is the Library one) and offers the schema helpers its subclasses need.
//
// Subclasses write all their SQL through two building blocks:
//   - prepare()/execute(): statements whose values are bound parameters, never text
//     spliced into the SQL;
//   - beginTransaction(): a guard that rolls back unless committed.
// Table and column names are the subclasses' own constants, quoted with quotedIdentifier().
//
//   class MMCloseButtonCache : public MMSQLite3DB {
//   public:
//       MMCloseButtonCache() : MMSQLite3DB("MMCloseButtons", "Medialets/MMCloseButtons") {
//           if (dbOK()) executeScript(kCreateTables);
//       }
//   };
//
// The file uses SQLite's rollback journal; folder and file are private to the user. A
// statement waits a little (a fraction of a second) for another connection's lock before it
// fails. A file that is not a database, or a damaged one, is moved aside at opening
// ("<name>.sql.damaged", one copy kept, with its journal) and a new file takes its place.
// Two objects open two connections to the same file. An object and its statements are
// used on one thread (the main thread for every subclass here).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/ads/medialets/analytics/sqlite_statement.h"
#include "src/ads/medialets/analytics/sqlite_transaction.h"

struct sqlite3;

class MMSQLite3DB {
public:
    // initDBNamed:inDocumentsSubdir: opens the file when `subdir` is non-empty. The object
    // exists even when opening failed; dbOK() says whether it holds a connection.
    MMSQLite3DB(const std::string& name, const std::string& subdir);
    virtual ~MMSQLite3DB();
    MMSQLite3DB(const MMSQLite3DB&) = delete;
    MMSQLite3DB& operator=(const MMSQLite3DB&) = delete;

    // Makes the folder, then opens (creating) the file.
    bool openDBNamedInDocumentsSubdir(const std::string& name, const std::string& subdir);
    // The folder exists or was made with its parents; otherwise logs "Failed to create DB path.".
    static bool checkDBPath(const std::string& folder);
    bool dbOK() const { return database_ != nullptr; }

    static std::string databasePath(const std::string& name, const std::string& subdir);
    // `fileName` is one of the files of the database `name` in its folder: the file, its
    // journal, write-ahead log or shared memory, or those of its damaged copy set aside.
    // Caches that share the folder with items named by servers must never take or remove them.
    static bool isFileOfDatabase(const std::string& fileName, const std::string& name);
    static bool databaseExistsInDocumentsSubdir(const std::string& name, const std::string& subdir);

    // The table's column names; nullopt when it cannot be read (no such table).
    std::optional<std::vector<std::string>> columnsFromTable(const std::string& table);
    bool columnNamedExistsInTable(const std::string& column, const std::string& table);
    // `definition` is a column name and its type ("eventID INTEGER").
    bool addColumnToTable(const std::string& definition, const std::string& table);

    // Text read from a column; nullopt for a null pointer (SQL NULL).
    static std::optional<std::string> stringWithUTF8String(const char* text);

    // ---- Building blocks for subclasses

    // `name` in double quotes, inner double quotes doubled.
    static std::string quotedIdentifier(std::string_view name);
    // Prepared with the values bound to its parameters in order; invalid when either failed.
    medialets::SQLiteStatement prepare(std::string_view sql, const std::vector<medialets::SQLiteValue>& values = {});
    // Prepares, binds and steps to the end; false on any failure (errorMessage() says why).
    bool execute(std::string_view sql, const std::vector<medialets::SQLiteValue>& values = {});
    // Several statements of fixed text (schema scripts), no values.
    bool executeScript(std::string_view sql);
    medialets::SQLiteTransaction beginTransaction() { return medialets::SQLiteTransaction(database_); }
    // The connection's last error message.
    std::string errorMessage() const;

    sqlite3* database() const { return database_; }

private:
    // Opens (creating) the file and reads it once; `firstResult` is that read's SQLite result.
    bool openFile(const std::string& path, int* firstResult);
    // Moves a damaged file and its companions to their ".damaged" names, replacing older ones.
    static bool setAside(const std::string& path);
    void close();

    sqlite3* database_ = nullptr;
};
