// SQLiteTransaction: a transaction that rolls back unless it is committed. Writes of more
// than one statement run inside one, so a failure half way leaves the file as it was.
//
//   medialets::SQLiteTransaction transaction(db);
//   if (!transaction.began()) return false;
//   if (!db.execute(insertRow, {...})) return false;      // rolled back here
//   if (!db.execute(updateStats, {...})) return false;    // and here
//   return transaction.commit();                           // a failed COMMIT rolls back too
//
// Used on the thread that owns the connection.
#pragma once

struct sqlite3;

namespace medialets {

class SQLiteTransaction {
public:
    // BEGIN IMMEDIATE: the write lock is taken now, so a later statement cannot fail on it.
    explicit SQLiteTransaction(sqlite3* db);
    ~SQLiteTransaction();
    SQLiteTransaction(const SQLiteTransaction&) = delete;
    SQLiteTransaction& operator=(const SQLiteTransaction&) = delete;

    bool began() const { return open_; }
    // Whether BEGIN or COMMIT failed because another connection held its lock past the wait.
    bool lockedOut() const { return lockedOut_; }
    // COMMIT; on failure the transaction is rolled back and false returned.
    bool commit();
    // ROLLBACK now (the destructor does it when neither was called).
    void rollback();

private:
    sqlite3* db_;
    bool open_ = false;
    bool lockedOut_ = false;
};

}  // namespace medialets
