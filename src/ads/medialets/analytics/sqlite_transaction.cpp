#include "src/ads/medialets/analytics/sqlite_transaction.h"

#include <sqlite3.h>

#include "src/ads/medialets/analytics/sqlite_statement.h"

namespace medialets {

SQLiteTransaction::SQLiteTransaction(sqlite3* db) : db_(db) {
    if (!db_) return;
    int result = sqlite3_exec(db_, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr);
    open_ = result == SQLITE_OK;
    lockedOut_ = isLockResult(result);
}

SQLiteTransaction::~SQLiteTransaction() { rollback(); }

bool SQLiteTransaction::commit() {
    if (!open_) return false;
    int result = sqlite3_exec(db_, "COMMIT;", nullptr, nullptr, nullptr);
    if (result != SQLITE_OK) {
        lockedOut_ = isLockResult(result);
        rollback();
        return false;
    }
    open_ = false;
    return true;
}

void SQLiteTransaction::rollback() {
    if (!open_) return;
    open_ = false;
    // SQLite may already have rolled back on its own (after a full disk, say); then there
    // is nothing left to undo and this reports an error we do not need.
    if (sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
}

}  // namespace medialets
