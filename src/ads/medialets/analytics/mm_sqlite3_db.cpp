#include "src/ads/medialets/analytics/mm_sqlite3_db.h"

#include <sqlite3.h>

#include <algorithm>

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
    std::string folder = platform::format("%@/%@", MedialetsDeviceData::libraryDirectory(), subdir);
    std::string path = databasePath(name, subdir);
    if (!checkDBPath(folder)) return false;
    path_ = path;
    opening_ = true;
    openingWaitSpent_ = false;
    openingDeadline_ = std::chrono::steady_clock::now() + kLockWait;
    int firstResult = SQLITE_OK;
    if (!openFile(path, &firstResult)) return false;
    if (!medialets::isDamageResult(firstResult)) return true;
    // What still reads is copied once the subclass has made its tables (finishOpening()).
    return setAsideDamagedFile(errorMessage());
}

void MMSQLite3DB::finishOpening() {
    opening_ = false;
    if (replacementReason_) completeReplacement();
}

bool MMSQLite3DB::setAsideDamagedFile(const std::string& reason) {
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
    const std::size_t kept = createTables() ? medialets::salvageRows(database_, aside) : 0;
    MedialetsLogging::log("database '%@' is damaged ('%@'); it was moved to '%@' and a new one started with the %d rows "
                          "that still read.",
                          path_, *replacementReason_, aside, kept);
    replacementReason_.reset();
    databaseWasRecreated();
}

bool MMSQLite3DB::recoverIfDamaged() {
    if (!damage_.found || !database_ || !sqlite3_get_autocommit(database_) || sqlite3_next_stmt(database_, nullptr))
        return false;
    if (!setAsideDamagedFile(damage_.reason)) return false;
    completeReplacement();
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
        MedialetsLogging::logInternal("failed to open database '%@' with message '%s'.", path,
                                      database_ ? sqlite3_errmsg(database_) : "out of memory");
        sqlite3_close(database_);
        database_ = nullptr;
        return false;
    }
    platform::setPosixPermissions(path, kPrivateFileMode);
    sqlite3_busy_handler(database_, &MMSQLite3DB::waitForLock, this);
    // A file another program switched to write-ahead logging comes back to the rollback journal.
    // This is the first read of the file, so it also tells whether the file is a database at all.
    *firstResult = sqlite3_exec(database_, "PRAGMA journal_mode=DELETE; SELECT count(*) FROM sqlite_master;", nullptr,
                                nullptr, nullptr);
    return true;
}

bool MMSQLite3DB::setAside(const std::string& path) {
    const std::string aside = path + kSetAsideSuffix;
    for (const char* suffix : kCompanionSuffixes) {
        const std::string from = path + suffix;
        const std::string to = aside + suffix;
        if (platform::fileExists(to)) platform::removeItem(to);
        platform::Error error;
        if (platform::fileExists(from) && !platform::moveItem(from, to, &error)) {
            MedialetsLogging::log("database '%@' is damaged and could not be moved aside: %@", path, error.description());
            return false;
        }
    }
    return true;
}

bool MMSQLite3DB::isFileOfDatabase(const std::string& fileName, const std::string& name) {
    for (const std::string& file : {name + ".sql", name + ".sql" + kSetAsideSuffix})
        for (const char* suffix : kCompanionSuffixes)
            if (fileName == file + suffix) return true;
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
    recoverIfDamaged();
    return medialets::SQLiteTransaction(database_);
}

medialets::SQLiteStatement MMSQLite3DB::prepare(std::string_view sql, const std::vector<medialets::SQLiteValue>& values) {
    recoverIfDamaged();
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
    recoverIfDamaged();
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
