/*
 * Opens SQLite files as persistent stores for the coordinator and reports each refusal as an error
 * in the Cocoa domain that carries the path and a reason. The add method checks the store type and
 * that the URL is a file URL, opens the file for reading and writing (creating it if absent), and
 * then has prepareStore create or check the metadata table and its format marker. Only a store
 * that passes keeps its handle in stores_, which the destructor closes. The model is always empty.
 */
#include "platform/foundation/managed_object_store.h"

#include <sqlite3.h>


namespace platform {

namespace {

// The value of the 'format' row; changing it makes every existing store be refused as another
// program's database.
constexpr const char* kStoreFormat = "varnex object store 1";

Error storeError(long code, const std::string& path, const std::string& reason) {
    Value info = Value::dictionary({{kLocalizedDescriptionKey, "The store could not be opened."},
                                    {"NSFilePath", path},
                                    {"reason", reason}});
    return Error(kCocoaErrorDomain, code, info);
}

// Creates the metadata table of a new store, or checks that an existing one is ours.
bool prepareStore(sqlite3* db, std::string* reason) {
    char* message = nullptr;
    std::string sql = std::string("CREATE TABLE IF NOT EXISTS store_metadata (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
                                  "INSERT OR IGNORE INTO store_metadata (key, value) VALUES ('format', '") +
                      kStoreFormat + "');";
    // IF NOT EXISTS and INSERT OR IGNORE leave an existing table and row untouched, so reopening a
    // store keeps its marker, and a store_metadata table that holds a different format value is
    // caught by the check below.
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        *reason = message ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        return false;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT value FROM store_metadata WHERE key = 'format'", -1, &statement, nullptr) != SQLITE_OK) {
        *reason = sqlite3_errmsg(db);
        return false;
    }
    // The value column is NOT NULL, so a returned row always has text to compare.
    bool ours = sqlite3_step(statement) == SQLITE_ROW &&
                std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))) == kStoreFormat;
    sqlite3_finalize(statement);
    if (!ours) *reason = "the file is another program's database";
    return ours;
}

}  // namespace

std::shared_ptr<ManagedObjectModel> ManagedObjectModel::mergedModelFromBundles() {
    return std::make_shared<ManagedObjectModel>();
}

PersistentStoreCoordinator::PersistentStoreCoordinator(std::shared_ptr<ManagedObjectModel> model)
    : model_(std::move(model)) {}

PersistentStoreCoordinator::~PersistentStoreCoordinator() {
    for (auto& store : stores_) sqlite3_close(store.db);
}

bool PersistentStoreCoordinator::addPersistentStoreWithTypeConfigurationURLOptionsError(
    const std::string& type, const std::optional<std::string>& configuration, const URL& url,
    const std::optional<Value>& options, Error* error) {
    if (type != kSQLiteStoreType) {
        Error::set(error, storeError(kPersistentStoreInvalidTypeError, url.absoluteString(), "unknown store type " + type));
        return false;
    }
    std::string path = url.path();
    if (!url.isFileURL() || path.empty()) {
        Error::set(error, storeError(kPersistentStoreOpenError, url.absoluteString(), "not a file URL"));
        return false;
    }
    sqlite3* db = nullptr;
    // FULLMUTEX opens the connection in serialized mode, so SQLite locks its own use of the
    // handle.
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    std::string reason;
    if (rc != SQLITE_OK) {
        // db can still be null when SQLite could not allocate the handle; in that case only the
        // error code can be described.
        reason = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    } else if (prepareStore(db, &reason)) {
        // The coordinator now owns the handle and closes it in its destructor.
        stores_.push_back({path, db});
        Error::clear(error);
        return true;
    }
    // Closes the handle on both failure paths so it does not leak; closing a null handle does
    // nothing.
    sqlite3_close(db);
    Error::set(error, storeError(kPersistentStoreOpenError, path, reason));
    return false;
}

std::vector<std::string> PersistentStoreCoordinator::persistentStorePaths() const {
    std::vector<std::string> paths;
    for (const auto& store : stores_) paths.push_back(store.path);
    return paths;
}

}  // namespace platform
