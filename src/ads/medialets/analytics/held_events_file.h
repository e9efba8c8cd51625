// HeldEventsFile: one small SQLite file (one table heldEvents of the event's columns) where
// events wait that the tracking queue could not store: those tracked by a connection that does
// not hold the queue, and those still held in memory when a run ends. Each connection writes a
// file of its own (medialets::HeldEventsWriter) in the folder of held files beside the queue;
// the queue's owner takes them, this class being how it sees one of them.
//
//   for (const std::string& path : medialets::HeldEventsFile::waitingIn(folder)) {
//       medialets::HeldEventsFile held(path, columns);
//       medialets::FileLock turn = held.takersTurn(wait);
//       if (!turn.held() || !held.makeWhole(aside)) continue;      // its writer is at it: later
//       ... ATTACH, move rows into the queue and delete them there, DETACH ...
//       held.removeIfEmpty(turn);
//   }
//
// A file's lock is "<file>.lock": its writer holds it while it appends, the taker while it
// takes, so the two never meet inside the file. The taker removes an emptied file and then its
// lock, under the lock; whoever takes a lock afterwards finds (FileLock::isAt) that its path no
// longer names it. A damaged file is its own matter: its rows that still read are copied into
// a new file, which takes its place; the damaged one is kept for inspection. Used on the thread
// that owns the queue.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "src/ads/medialets/analytics/file_lock.h"

namespace medialets {

class HeldEventsFile {
public:
    // A connection's own file keeps at most this many events: past that the oldest go.
    static constexpr std::size_t kMostEvents = 10000;

    // `columns` names the event's columns ("timestamp, eventType, ..."), in the order of each row's values.
    HeldEventsFile(std::string path, std::string columns);

    const std::string& path() const { return path_; }
    std::string lockPath() const { return path_ + ".lock"; }
    // The table, in the database `schema` ("" for the file itself, or an attached name and a dot).
    std::string tableScript(const std::string& schema) const;
    // The held files in `folder` ("<name>.held", or a lock left without its file), in name
    // order; none when `folder` is not a folder (a link to one, say).
    static std::vector<std::string> waitingIn(const std::string& folder);

    // The taker's turn: held alone, waiting for the writer's append at most `longestWait`; not
    // held when the file was removed meanwhile.
    FileLock takersTurn(std::chrono::milliseconds longestWait) const;
    // Under the taker's turn: a damaged file is replaced by a new one with the rows that still
    // read, the damaged one kept at `aside` (one line said at the level users see). False when
    // the file is unfit to take from now.
    bool makeWhole(const std::string& aside) const;
    // Under the taker's turn: a file holding no event goes, its journal and its lock with it.
    void removeIfEmpty(const FileLock& turn) const;

    // A connection to one held file, closed when it goes.
    class Connection {
    public:
        Connection(const std::string& path, int flags);
        ~Connection() { sqlite3_close(db_); }
        Connection(const Connection&) = delete;
        Connection& operator=(const Connection&) = delete;

        sqlite3* db() const { return db_; }
        bool exec(const std::string& sql) { return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; }
        // SQLite's message for the last failure, or why the file could not be opened.
        std::string error() const { return db_ ? sqlite3_errmsg(db_) : failure_; }
        // Whether the path no longer names the file this connection has open.
        bool fileWasMoved() const;

    private:
        sqlite3* db_ = nullptr;
        std::string failure_;
    };

private:
    std::string path_;
    std::string columns_;
};

// Whether `path` is a regular file or nothing (not a link, a folder or a device).
bool isRegularOrAbsent(const std::string& path);
// Removes the file and its rollback journal.
void removeFileAndJournal(const std::string& path);

}  // namespace medialets
