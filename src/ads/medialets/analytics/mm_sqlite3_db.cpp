#include "src/ads/medialets/analytics/mm_sqlite3_db.h"

#include <sqlite3.h>

#include <algorithm>
#include <vector>

#include "platform/foundation/file_system.h"
#include "platform/foundation/format.h"
#include "src/ads/medialets/analytics/medialets_device_data.h"
#include "src/ads/medialets/analytics/medialets_logging.h"
#include "src/ads/medialets/analytics/sqlite_salvage.h"

namespace {

constexpr unsigned kPrivateFolderMode = 0700;
constexpr unsigned kPrivateFileMode = 0600;
// Another connection's write (a download storing an ad, the tracker's upload bookkeeping) is
// short; waiting this long for it beats failing at once, and is short enough on the main thread.
// An opening waits this long once for all its statements.
constexpr std::chrono::milliseconds kLockWait{200};
// How long the busy handler sleeps between looks at the lock.
constexpr std::chrono::milliseconds kLockPoll{5};
// The files SQLite keeps beside a database file.
constexpr const char* kCompanionSuffixes[] = {"", "-journal", "-wal", "-shm"};
constexpr const char* kSetAsideSuffix = ".damaged";
// A set-aside copy whose rows could not all be written into the new file (no room) waits
// under one of these names, "<name>.sql.unsalvaged-1" to "-4", to be copied at the next
// opening. A copy finds no free name only after four such failures in a row; it then stays
// the ordinary set-aside copy.
constexpr const char* kUnsalvagedSuffix = ".unsalvaged-";
constexpr int kMostUnsalvagedCopies = 4;

std::string unsalvagedCopy(const std::string& path, int number) {
    return path + kUnsalvagedSuffix + std::to_string(number);
}

// Moves a database file and its companions; false (and `error` set) when one could not be moved.
bool moveWithCompanions(const std::string& from, const std::string& to, platform::Error* error) {
    for (const char* suffix : kCompanionSuffixes) {
        if (platform::fileExists(to + suffix)) platform::removeItem(to + suffix);
        if (platform::fileExists(from + suffix) && !platform::moveItem(from + suffix, to + suffix, error)) return false;
    }
    return true;
}

// What a salvage could not write, for its line (a failure before any row was read has no count).
std::string unwrittenRows(const medialets::SalvageOutcome& outcome) {
    return outcome.notKept ? platform::format("%d more rows", outcome.notKept) : std::string("the rows");
}

void removeWithCompanions(const std::string& path) {
    for (const char* suffix : kCompanionSuffixes)
        if (platform::fileExists(path + suffix)) platform::removeItem(path + suffix);
}

}  // namespace

MMSQLite3DB::MMSQLite3DB(const std::string& name, const std::string& subdir) {
    if (!subdir.empty()) openDBNamedInDocumentsSubdir(name, subdir);
}

MMSQLite3DB::~MMSQLite3DB() { close(); }

std::string MMSQLite3DB::databasePath(const std::string& name, const std::string& subdir) {
    std::string folder = platform::format("%@/%@", MedialetsDeviceData::libraryDirectory(), subdir);
    return platform::format("%@/%@.sql", folder, name);
}

bool MMSQLite3DB::openDBNamedInDocumentsSubdir(const std::string& name, const std::string& subdir) {
    close();
    folder_ = platform::format("%@/%@", MedialetsDeviceData::libraryDirectory(), subdir);
    // Kept even when this opening fails, for the next try (recoverConnection()).
    path_ = databasePath(name, subdir);
    opening_ = true;
    openingWaitSpent_ = false;
    openingDeadline_ = std::chrono::steady_clock::now() + kLockWait;
    if (!checkDBPath(folder_)) return false;
    int firstResult = SQLITE_OK;
    if (!openFile(path_, &firstResult)) return false;
    if (!medialets::isDamageResult(firstResult)) return true;
    // What still reads is copied once the subclass has made its tables (finishOpening()).
    return setAsideDamagedFile(errorMessage());
}

void MMSQLite3DB::finishOpening() {
    opening_ = false;
    if (replacementReason_)
        completeReplacement();
    else if (database_ && copyUnsalvagedRows())
        databaseWasRecreated();
}

bool MMSQLite3DB::setAsideDamagedFile(std::string reason) {
    // A damaged file would fail statements in this run and in every later one: it is kept
    // aside for inspection (one copy) and a new file takes its place.
    close();
    damage_ = {};
    int firstResult = SQLITE_OK;
    if (!setAside(path_) || !openFile(path_, &firstResult)) return false;
    replacementReason_ = reason;
    return true;
}

void MMSQLite3DB::completeReplacement() {
    const std::string aside = path_ + kSetAsideSuffix;
    medialets::SalvageOutcome outcome;
    if (createTables()) {
        outcome = medialets::salvageRows(database_, aside);
    } else {
        outcome.failure = errorMessage();
    }
    if (outcome.complete()) {
        MedialetsLogging::log("database '%@' is damaged ('%@'); it was moved to '%@' and a new one started with the %d "
                              "rows that still read.",
                              path_, *replacementReason_, aside, outcome.kept);
    } else {
        const std::string waiting = keepUnsalvaged(aside);
        MedialetsLogging::log("database '%@' is damaged ('%@'); it was moved to '%@' and a new one started with the %d "
                              "rows that still read and could be written; %@ could not be written ('%@') and wait in "
                              "'%@' to be copied at the next opening.",
                              path_, *replacementReason_, aside, outcome.kept, unwrittenRows(outcome), outcome.failure,
                              waiting);
    }
    replacementReason_.reset();
    databaseWasRecreated();
}

std::string MMSQLite3DB::keepUnsalvaged(const std::string& aside) const {
    for (int number = 1; number <= kMostUnsalvagedCopies; ++number) {
        const std::string copy = unsalvagedCopy(path_, number);
        if (platform::fileExists(copy)) continue;
        platform::Error error;
        if (moveWithCompanions(aside, copy, &error)) return copy;
        MedialetsLogging::logInternal("'%@' could not be moved to '%@': %@", aside, copy, error.description());
        break;
    }
    return aside;
}

bool MMSQLite3DB::copyUnsalvagedRows() {
    bool copiedAny = false;
    for (int number = 1; number <= kMostUnsalvagedCopies; ++number) {
        const std::string copy = unsalvagedCopy(path_, number);
        if (!platform::fileExists(copy)) continue;
        const medialets::SalvageOutcome outcome = medialets::salvageRows(database_, copy);
        copiedAny = copiedAny || outcome.kept > 0;
        if (outcome.complete()) {
            removeWithCompanions(copy);
            MedialetsLogging::log("database '%@' took the %d rows of '%@' that could not be written before.", path_,
                                  outcome.kept, copy);
        } else {
            MedialetsLogging::log("database '%@' took %d more rows of '%@'; %@ still could not be written ('%@').", path_,
                                  outcome.kept, copy, unwrittenRows(outcome), outcome.failure);
        }
    }
    return copiedAny;
}

bool MMSQLite3DB::recoverConnection() {
    if (!database_) return !opening_ && !path_.empty() && openAgain();
    if (!sqlite3_get_autocommit(database_) || sqlite3_next_stmt(database_, nullptr)) return false;
    if (damage_.found) {
        if (!setAsideDamagedFile(damage_.reason)) return false;
        completeReplacement();
        return true;
    }
    if (!fileWasMoved()) return false;
    // Another process set the file aside (or replaced it): this connection would go on
    // reading the old file and fail every write to it.
    MedialetsLogging::logInternal("database '%@' was moved or replaced by another connection; it is opened again.",
                                  path_);
    return openAgain();
}

bool MMSQLite3DB::fileWasMoved() const {
    int moved = 0;
    return sqlite3_file_control(database_, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved != 0;
}

bool MMSQLite3DB::openAgain() {
    close();
    damage_ = {};
    bool isDirectory = false;
    if (!(platform::fileExists(folder_, &isDirectory) && isDirectory) &&
        !platform::createDirectory(folder_, nullptr, kPrivateFolderMode))
        return false;
    int firstResult = SQLITE_OK;
    if (!openFile(path_, &firstResult)) return false;
    if (medialets::isDamageResult(firstResult)) {
        if (!setAsideDamagedFile(errorMessage())) return false;
        completeReplacement();
        return true;
    }
    // A file made anew (the path was free) needs its tables; an existing one has them.
    createTables();
    copyUnsalvagedRows();
    databaseWasRecreated();
    return true;
}

int MMSQLite3DB::waitForLock(void* context, int attempt) {
    auto* self = static_cast<MMSQLite3DB*>(context);
    const auto now = std::chrono::steady_clock::now();
    if (attempt == 0 && !self->opening_) self->statementDeadline_ = now + kLockWait;
    const auto deadline = self->opening_ ? self->openingDeadline_ : self->statementDeadline_;
    if (now >= deadline) {
        if (self->opening_ && !self->openingWaitSpent_) {
            self->openingWaitSpent_ = true;
            MedialetsLogging::log("database '%@' is locked by another connection; its opening goes on without waiting.",
                                  self->path_);
        }
        return 0;
    }
    auto pause = std::min(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                              std::chrono::milliseconds(1),
                          kLockPoll);
    sqlite3_sleep(int(pause.count()));
    return 1;
}

bool MMSQLite3DB::openFile(const std::string& path, int* firstResult) {
    if (sqlite3_open_v2(path.c_str(), &database_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        const std::string reason = database_ ? sqlite3_errmsg(database_) : "out of memory";
        sqlite3_close(database_);
        database_ = nullptr;
        // Said once: the opening is tried again at each later use, and may fail as often.
        if (!openFailureReported_)
            MedialetsLogging::log("database '%@' cannot be opened ('%@'); it is tried again at its next use.", path,
                                  reason);
        openFailureReported_ = true;
        return false;
    }
    openFailureReported_ = false;
    platform::setPosixPermissions(path, kPrivateFileMode);
    sqlite3_busy_handler(database_, &MMSQLite3DB::waitForLock, this);
    // A file another program switched to write-ahead logging comes back to the rollback journal.
    // This is the first read of the file, so it also tells whether the file is a database at all.
    *firstResult = sqlite3_exec(database_, "PRAGMA journal_mode=DELETE; SELECT count(*) FROM sqlite_master;", nullptr,
                                nullptr, nullptr);
    return true;
}

bool MMSQLite3DB::setAside(const std::string& path) {
    platform::Error error;
    if (moveWithCompanions(path, path + kSetAsideSuffix, &error)) return true;
    MedialetsLogging::log("database '%@' is damaged and could not be moved aside: %@", path, error.description());
    return false;
}

bool MMSQLite3DB::isFileOfDatabase(const std::string& fileName, const std::string& name) {
    const std::string file = name + ".sql";
    std::vector<std::string> files{file, file + kSetAsideSuffix};
    for (int number = 1; number <= kMostUnsalvagedCopies; ++number) files.push_back(unsalvagedCopy(file, number));
    for (const std::string& one : files)
        for (const char* suffix : kCompanionSuffixes)
            if (fileName == one + suffix) return true;
    return false;
}

bool MMSQLite3DB::checkDBPath(const std::string& folder) {
    bool isDirectory = false;
    if (platform::fileExists(folder, &isDirectory) && isDirectory) return true;
    if (platform::createDirectory(folder, nullptr, kPrivateFolderMode)) return true;
    MedialetsLogging::log("Failed to create DB path.");
    return false;
}

bool MMSQLite3DB::databaseExistsInDocumentsSubdir(const std::string& name, const std::string& subdir) {
    return platform::fileExists(databasePath(name, subdir));
}

std::optional<std::vector<std::string>> MMSQLite3DB::columnsFromTable(const std::string& table) {
    // Prepared, never stepped: the column names come with the statement.
    medialets::SQLiteStatement select = prepare(platform::format("SELECT * FROM %@;", quotedIdentifier(table)));
    if (!select.isValid()) {
        MedialetsLogging::logInternal("columnsFromTable select failed: '%s'", errorMessage());
        return std::nullopt;
    }
    std::vector<std::string> columns;
    for (int i = 0; i < select.columnCount(); ++i) columns.push_back(select.columnName(i));
    return columns;
}

bool MMSQLite3DB::columnNamedExistsInTable(const std::string& column, const std::string& table) {
    auto columns = columnsFromTable(table);
    return columns && std::find(columns->begin(), columns->end(), column) != columns->end();
}

bool MMSQLite3DB::addColumnIfMissing(const std::string& definition, const std::string& table,
                                     std::vector<std::string>& columns) {
    const std::string column = definition.substr(0, definition.find(' '));
    if (std::find(columns.begin(), columns.end(), column) != columns.end()) return false;
    if (!addColumnToTable(definition, table)) return false;
    columns.push_back(column);
    return true;
}

bool MMSQLite3DB::addColumnToTable(const std::string& definition, const std::string& table) {
    std::size_t blank = definition.find(' ');
    std::string column = quotedIdentifier(definition.substr(0, blank));
    std::string type = blank == std::string::npos ? "" : definition.substr(blank);
    if (!execute(platform::format("ALTER TABLE %@ ADD COLUMN %@%@;", quotedIdentifier(table), column, type))) {
        MedialetsLogging::logInternal("error adding column (%@): '%s'", definition, errorMessage());
        return false;
    }
    MedialetsLogging::logInternal("added a column (%@) to the %@ table.", definition, table);
    return true;
}

std::optional<std::string> MMSQLite3DB::stringWithUTF8String(const char* text) {
    if (!text) return std::nullopt;
    return std::string(text);
}

std::string MMSQLite3DB::quotedIdentifier(std::string_view name) {
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

medialets::SQLiteTransaction MMSQLite3DB::beginTransaction() {
    recoverConnection();
    return medialets::SQLiteTransaction(database_);
}

medialets::SQLiteStatement MMSQLite3DB::prepare(std::string_view sql, const std::vector<medialets::SQLiteValue>& values) {
    recoverConnection();
    medialets::SQLiteStatement statement(database_, sql, &damage_);
    if (statement.isValid() && !statement.bindAll(values)) return {};
    return statement;
}

bool MMSQLite3DB::execute(std::string_view sql, const std::vector<medialets::SQLiteValue>& values) {
    medialets::SQLiteStatement statement = prepare(sql, values);
    if (!statement.isValid()) return false;
    medialets::SQLiteStatement::Step step;
    while ((step = statement.step()) == medialets::SQLiteStatement::Step::Row) {
    }
    return step == medialets::SQLiteStatement::Step::Done;
}

bool MMSQLite3DB::executeScript(std::string_view sql) {
    recoverConnection();
    if (!database_) return false;
    std::string text(sql);
    int result = sqlite3_exec(database_, text.c_str(), nullptr, nullptr, nullptr);
    if (medialets::isDamageResult(result) && !damage_.found) damage_ = {true, sqlite3_errmsg(database_)};
    return result == SQLITE_OK;
}

std::string MMSQLite3DB::errorMessage() const {
    return database_ ? sqlite3_errmsg(database_) : "no database connection";
}

bool MMSQLite3DB::lastFailureWasLock() const {
    return database_ && medialets::isLockResult(sqlite3_errcode(database_));
}

void MMSQLite3DB::close() {
    if (!database_) return;
    if (sqlite3_close(database_) != SQLITE_OK) {
        MedialetsLogging::logInternal("error: failed to close database with message '%s'.", sqlite3_errmsg(database_));
        // Statements still open keep the connection until they are finalised; it closes then.
        sqlite3_close_v2(database_);
    }
    database_ = nullptr;
}
