#include "src/ads/medialets/analytics/mm_sqlite3_db.h"

#include <sqlite3.h>

#include <algorithm>

#include "platform/foundation/file_system.h"
#include "platform/foundation/format.h"
#include "src/ads/medialets/analytics/medialets_device_data.h"
#include "src/ads/medialets/analytics/medialets_logging.h"

namespace {

constexpr unsigned kPrivateFolderMode = 0700;
constexpr unsigned kPrivateFileMode = 0600;
// Another connection's write (a download storing an ad, the tracker's upload bookkeeping) is
// short; waiting this long for it beats failing at once, and is short enough on the main thread.
constexpr int kBusyTimeoutMilliseconds = 200;
// The files SQLite keeps beside a database file.
constexpr const char* kCompanionSuffixes[] = {"", "-journal", "-wal", "-shm"};
constexpr const char* kSetAsideSuffix = ".damaged";

bool isDamagedResult(int result) {
    int primary = result & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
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
    std::string folder = platform::format("%@/%@", MedialetsDeviceData::libraryDirectory(), subdir);
    std::string path = databasePath(name, subdir);
    if (!checkDBPath(folder)) return false;
    int firstResult = SQLITE_OK;
    if (!openFile(path, &firstResult)) return false;
    if (!isDamagedResult(firstResult)) return true;
    // A damaged file would fail every statement of this run and of every later one: it is kept
    // aside for inspection (one copy) and the cache or queue starts again empty.
    std::string reason = errorMessage();
    close();
    if (!setAside(path)) return false;
    MedialetsLogging::log("database '%@' is damaged ('%@'); it was moved to '%@' and a new one started.", path, reason,
                          path + kSetAsideSuffix);
    return openFile(path, &firstResult);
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
    sqlite3_busy_timeout(database_, kBusyTimeoutMilliseconds);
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

medialets::SQLiteStatement MMSQLite3DB::prepare(std::string_view sql, const std::vector<medialets::SQLiteValue>& values) {
    medialets::SQLiteStatement statement(database_, sql);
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
    if (!database_) return false;
    std::string text(sql);
    return sqlite3_exec(database_, text.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::string MMSQLite3DB::errorMessage() const {
    return database_ ? sqlite3_errmsg(database_) : "no database connection";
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
