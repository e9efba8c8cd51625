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
// A damaged file (one that is not a database at opening, or that a statement later finds
// damaged) is replaced at the next statement outside a transaction, keeping every row that
// still reads exactly once:
//   1. A new file is made beside it ("<name>.sql.new") with the subclass's createTables(),
//      and the keys of every row that reads in the damaged file and in copies still waiting
//      are reserved in it (AUTOINCREMENT counters, and what the subclass's reserveKeysOfCopy()
//      takes past): no row stored later can take a key a waiting row needs.
//   2. The damaged file gets a waiting name, "<name>.sql.unsalvaged-N", before the first row
//      leaves it (never in place of another file: a name found taken gives way to the next
//      number); the new file then takes its place in one rename, so no connection ever
//      writes to a path without the reservations.
//   3. The rows that read are copied in, in batches (INSERT OR IGNORE under their own keys:
//      a row whose key is already there, copied by an earlier try, is left as it is). A copy
//      is read again at every opening until all its readable rows are in; it is then moved to
//      "<name>.sql.damaged" (one copy kept, for inspection). Rows a copy gives fresh keys or
//      identifiers (theirs being another row's) get them past those of every copy read
//      before it, fixed the first time it is read and kept beside it ("<copy>.fresh"), so
//      every try gives each row the same.
// A replacement that cannot be made (no room for the new file, say) leaves everything where
// it was, to be tried again. One line at the level users see says what happened. Processes
// take turns at steps 1-3 (a lock on the folder); a subclass whose rows are deleted once
// used (the tracking queue's sent rows) keeps them while a copy waits, so that a waiting row
// already there, or already used, is never copied again.
//
// A store opened with Sharing::OneOwner (the tracking queue) is held by one connection at a
// time, of this process or another: the one that holds an exclusive lock on "<name>.sql.lock",
// taken when it opens and kept while the object lives. Any other object finds dbOK() false
// (heldByAnotherConnection() says why), opens nothing and tries the lock again at each use;
// the subclass keeps what it would write for the owner. So no file of such a store is ever
// moved, replaced or read for salvage while another connection has it open.
//
// Two objects of a shared store open two connections to the same file, as two processes do. A connection whose
// file another one moved aside or replaced opens the path again at its next statement outside
// a transaction (a write it tried there fails first, and withRecovery() repeats it). A file
// that cannot be opened (its path taken by a folder, say) is said once at the level users see
// and tried again at each later use. An object and its statements are used on one thread
// (the main thread for every subclass here).
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/ads/medialets/analytics/file_lock.h"
#include "src/ads/medialets/analytics/sqlite_salvage.h"
#include "src/ads/medialets/analytics/sqlite_statement.h"
#include "src/ads/medialets/analytics/sqlite_transaction.h"

struct sqlite3;

class MMSQLite3DB {
public:
    // initDBNamed:inDocumentsSubdir: opens the file when `subdir` is non-empty. The object
    // exists even when opening failed; dbOK() says whether it holds a connection.
    enum class Sharing { Shared, OneOwner };
    MMSQLite3DB(const std::string& name, const std::string& subdir, Sharing sharing = Sharing::Shared);
    virtual ~MMSQLite3DB();
    MMSQLite3DB(const MMSQLite3DB&) = delete;
    MMSQLite3DB& operator=(const MMSQLite3DB&) = delete;

    // Makes the folder, then opens (creating) the file.
    bool openDBNamedInDocumentsSubdir(const std::string& name, const std::string& subdir);
    // The folder exists or was made with its parents; otherwise logs "Failed to create DB path.".
    static bool checkDBPath(const std::string& folder);
    bool dbOK() const { return database_ != nullptr; }
    // A OneOwner store whose lock another connection holds: nothing is open here.
    bool heldByAnotherConnection() const { return sharing_ == Sharing::OneOwner && !owner_.held(); }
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
    // Inside a transaction on the new file, before anyone writes there: reserves what the
    // subclass hands out besides AUTOINCREMENT keys (the queue's event identifiers) past what
    // the rows read from a copy hold; false when a write failed.
    virtual bool reserveKeysOfCopy(const medialets::SalvageScan&) { return true; }
    // The columns whose value names one row of their table (the queue's event identifiers):
    // rows of a damaged file that share such a value get fresh ones when copied.
    virtual medialets::NamingColumns namingColumns() const { return {}; }
    // Whether a damaged file's copy still waits for some of its rows to be copied.
    bool hasWaitingCopies() const;

private:
    class SalvageLock;
    // Opens (creating) the file and reads it once; `firstResult` is that read's SQLite result.
    bool openFile(const std::string& path, int* firstResult);
    // Replaces the damaged file the connection has open (steps 1-3 above); true when the
    // connection is then on a sound file.
    bool replaceDamagedFile();
    // Step 1: the new file at `fresh`, its tables made and the keys of `copies` reserved (each
    // copy's scan kept in `scans`, and where its fresh values start in `floors`: those kept
    // beside it, else past every copy before it; the damaged file's, when a killed try left it
    // waiting already, beside `pathWaitsAs`); false (and `why` set) when it could not be made.
    bool buildNewFile(const std::string& fresh, const std::vector<std::string>& copies, const std::string& pathWaitsAs,
                      std::string* why, std::map<std::string, medialets::SalvageScan>* scans,
                      std::map<std::string, medialets::FreshFloors>* floors);
    // Reserves the keys of the rows the scan read, in one transaction on the connection.
    bool reserveKeys(const medialets::SalvageScan& scan);
    // Step 3 for every waiting copy; `justSetAside` (with its reason) is the one the current
    // replacement made, said in the damage line. True when a row was copied.
    // `scanned`: copies read, and their keys reserved, by the replacement.
    bool copyWaitingRows(const std::string& justSetAside = {}, const std::string& reason = {},
                         const std::map<std::string, medialets::SalvageScan>* scanned = nullptr);
    // The waiting copies that are regular files, in their order.
    std::vector<std::string> waitingCopies() const;
    // The numbers of the waiting copies; a folder that cannot be listed is said once.
    std::vector<long long> waitingNumbers();
    // Said once per opening and replacement failure.
    void reportOnce(bool& reported, const std::string& line);
    // Whether the file at the path is no longer the one this connection has open.
    bool fileWasMoved() const;
    // Opens the path again: its tables, a damaged file replaced, rows waiting copied.
    bool openAgain();
    // SQLite's busy handler: sleeps while the opening's or the statement's wait lasts.
    static int waitForLock(void* self, int attempt);
    void close();

    // The turn at salvage of a shared store (the lock on its folder, tried until `deadline`);
    // true at once for a OneOwner store.
    bool salvageTurn(std::optional<SalvageLock>& lock, std::chrono::steady_clock::time_point deadline);
    // Takes the owner lock of a OneOwner store (at once or not at all); true when held or not needed.
    bool takeOwnership();

    sqlite3* database_ = nullptr;
    Sharing sharing_ = Sharing::Shared;
    medialets::FileLock owner_;
    std::string folder_;
    std::string path_;
    bool openFailureReported_ = false;
    medialets::SQLiteDamage damage_;
    bool replacementFailureReported_ = false;
    bool strangeCopyReported_ = false;
    bool ownerLockFailureReported_ = false;
    bool salvageLockFailureReported_ = false;
    bool unlistedFolderReported_ = false;
    // Whether this opening has read the waiting copies already.
    bool waitingCopiesRead_ = false;
    bool opening_ = true;
    bool openingWaitSpent_ = false;
    std::chrono::steady_clock::time_point openingDeadline_;
    std::chrono::steady_clock::time_point statementDeadline_;
};
