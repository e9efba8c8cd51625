#include "src/ads/medialets/analytics/sqlite_transaction.h"

#include <sqlite3.h>

namespace medialets {

SQLiteTransaction::SQLiteTransaction(sqlite3* db) : db_(db) {
    open_ = db_ && sqlite3_exec(db_, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr) == SQLITE_OK;
}

SQLiteTransaction::~SQLiteTransaction() { rollback(); }

bool SQLiteTransaction::commit() {
    if (!open_) return false;
    if (sqlite3_exec(db_, "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK) {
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
