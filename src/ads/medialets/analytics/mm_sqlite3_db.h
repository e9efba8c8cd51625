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
//           if (dbOK()) createTables();
//           finishOpening();
//       }
//       bool createTables() override { return executeScript(kCreateTables); }
//   };
//
// The file uses SQLite's rollback journal; folder and file are private to the user. While
// a subclass opens (until it calls finishOpening()) all its statements share one wait of a
// fraction of a second for another connection's lock; after that, each statement waits
// that long on its own before it fails.
//
// A file that is not a database is moved aside at opening ("<name>.sql.damaged", one copy
// kept, with its journal) and a new file takes its place. A statement that later finds the
// file damaged marks it; at the next statement outside a transaction the file is moved aside
// the same way, a new one made with the subclass's createTables(), and the rows that still
// read are copied into it, in batches, so that on a disk out of room what fits is kept; a copy
// whose rows could not all be written is kept apart ("<name>.sql.unsalvaged-N") and copied
// again at the next opening. Either way one line at the level users see says so.
//
// Two objects open two connections to the same file, as two processes do. A connection whose
// file another one moved aside or replaced opens the path again at its next statement outside
// a transaction (a write it tried there fails first, and withRecovery() repeats it). A file
// that cannot be opened (its path taken by a folder, say) is said once at the level users see
// and tried again at each later use. An object and its statements are used on one thread
// (the main thread for every subclass here).
#pragma once

#include <chrono>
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
    // Ends the opening's shared wait for another connection's lock, and, when the file was
    // damaged, copies what still reads into the new one (see above). Called by subclasses at
    // the end of their constructor.
    void finishOpening();
    // The schema of a new file; run by the subclass at opening and again when a damaged file
    // is replaced.
    virtual bool createTables() { return true; }

    static std::string databasePath(const std::string& name, const std::string& subdir);
    // `fileName` is one of the files of the database `name` in its folder: the file, its
    // journal, write-ahead log or shared memory, or those of its damaged copies set aside.
    // Caches that share the folder with items named by servers must never take or remove them.
    static bool isFileOfDatabase(const std::string& fileName, const std::string& name);
    static bool databaseExistsInDocumentsSubdir(const std::string& name, const std::string& subdir);

    // The table's column names; nullopt when they cannot be read (no such table, or locked).
    std::optional<std::vector<std::string>> columnsFromTable(const std::string& table);
    bool columnNamedExistsInTable(const std::string& column, const std::string& table);
    // `definition` is a column name and its type ("eventID INTEGER").
    bool addColumnToTable(const std::string& definition, const std::string& table);
    // Adds the column when `columns` (the table's, as read) lacks it; true when it was added.
    bool addColumnIfMissing(const std::string& definition, const std::string& table,
                            std::vector<std::string>& columns);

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
    medialets::SQLiteTransaction beginTransaction();
    // The connection's last error message.
    std::string errorMessage() const;
    // Whether the last failure was another connection's lock outlasting the wait.
    bool lastFailureWasLock() const;

    // Brings the connection to a sound file at its path, and answers true when it did, so
    // the caller may repeat what failed: a file a statement found damaged is replaced (see
    // above); a file another connection moved or replaced, or one that could not be opened
    // before, is opened again. Done only with no statement open and outside a transaction
    // (every statement of the building blocks calls it first); otherwise false, and it is
    // done at the next statement that can.
    bool recoverConnection();
    // Runs `attempt` (answering something testable, true when it worked); when it failed and
    // the connection could then be brought to a sound file, runs it once more there.
    template <class Attempt>
    auto withRecovery(Attempt attempt) {
        auto result = attempt();
        if (!result && recoverConnection()) result = attempt();
        return result;
    }

    sqlite3* database() const { return database_; }

protected:
    // After a damaged file was replaced: for what the subclass keeps read from the old one.
    virtual void databaseWasRecreated() {}

private:
    // Opens (creating) the file and reads it once; `firstResult` is that read's SQLite result.
    bool openFile(const std::string& path, int* firstResult);
    // Sets the damaged file aside and opens a new one in its place.
    bool setAsideDamagedFile(std::string reason);
    // Makes the new file's tables, copies into them what still reads of the old one, says so.
    void completeReplacement();
    // Moves a set-aside copy whose rows were not all written to a free ".unsalvaged-N" name,
    // which no later damage replaces; answers where the copy now is.
    std::string keepUnsalvaged(const std::string& aside) const;
    // Copies into the file what the ".unsalvaged-N" copies hold, removing each once all its
    // rows are in; true when a row was copied.
    bool copyUnsalvagedRows();
    // Whether the file at the path is no longer the one this connection has open.
    bool fileWasMoved() const;
    // Opens the path again: its tables, a damaged file replaced, rows waiting copied.
    bool openAgain();
    // Moves a damaged file and its companions to their ".damaged" names, replacing older ones.
    static bool setAside(const std::string& path);
    // SQLite's busy handler: sleeps while the opening's or the statement's wait lasts.
    static int waitForLock(void* self, int attempt);
    void close();

    sqlite3* database_ = nullptr;
    std::string folder_;
    std::string path_;
    bool openFailureReported_ = false;
    medialets::SQLiteDamage damage_;
    // Set from the damaged file's setting aside until its replacement is complete.
    std::optional<std::string> replacementReason_;
    bool opening_ = true;
    bool openingWaitSpent_ = false;
    std::chrono::steady_clock::time_point openingDeadline_;
    std::chrono::steady_clock::time_point statementDeadline_;
};
