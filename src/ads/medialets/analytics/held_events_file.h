// HeldEventsFile: one small SQLite file (one table heldEvents of the event's columns) where
// events wait that the tracking queue could not store: those tracked by a connection that does
// not hold the queue, and those still held in memory when a run ends. Each connection writes a
// file of its own (medialets::HeldEventsWriter) in the folder of held files beside the queue;
// the queue's owner takes them, this class being how it sees one of them.
//
//   for (const std::string& path : medialets::HeldEventsFile::waitingIn(folder)) {
//       medialets::HeldEventsFile held(path, columns);
//       medialets::FileLock turn = held.takersTurn(wait);
//       if (!turn.held()) continue;                                 // its writer is at it: later
//       switch (held.look().contents) { ... }                       // empty: held.remove(turn)
//       if (!held.makeWhole(aside)) continue;
//       ... ATTACH, move rows into the queue and delete them there, DETACH ...
//       held.removeIfEmpty(turn);
//   }
//
// A file's lock is "<file>.lock": its writer holds it while it appends, the taker while it
// takes, so the two never meet inside the file. A taker that finds the writer there announces
// its wish ("<file>.take") before it waits: the writer looks for it once it holds the lock, and
// then leaves that file to the taker and goes on in a fresh one, so the taker waits for one
// append at most, never for a writer that takes the lock again each event. The taker removes an
// emptied file, its wish and then its lock, under the lock; whoever takes a lock afterwards
// finds (FileLock::isAt) that its path no longer names it. Only a file of our own is taken: one
// that is a link, has a second name elsewhere, or holds no table of held events is refused
// (look()); a file with nothing in it goes without being attached to the queue. A damaged file
// is its own matter: its rows that still read are copied into a new file, which takes its
// place; the damaged one is kept for inspection. Used on the thread that owns the queue.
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
    // Where a taker that found the writer at the file says that it waits for it.
    std::string wishPath() const { return path_ + ".take"; }
    // The table, in the database `schema` ("" for the file itself, or an attached name and a dot).
    std::string tableScript(const std::string& schema) const;
    // The held files in `folder` ("<name>.held", or a lock left without its file), in name
    // order; none when `folder` is not a folder (a link to one, say).
    static std::vector<std::string> waitingIn(const std::string& folder);

    // The taker's turn: held alone; where the writer is at it, the taker's wish is announced and
    // its append waited for at most `longestWait`. Not held when the file was removed meanwhile.
    FileLock takersTurn(std::chrono::milliseconds longestWait) const;
    // For the writer, once it holds the lock: whether a taker waits for the file.
    bool takerWaits() const;

    enum class Contents {
        Absent,      // no file (a lock left without it)
        Empty,       // no event: nothing was ever written, or every event was taken
        Events,      // events to take
        Damaged,     // for makeWhole()
        Refused,     // not a file of held events of our own: never read or written
        Unreadable,  // not now (no descriptor, a lock, an I/O error): tried again later
    };
    struct Look {
        Contents contents;
        std::string why;  // for Refused and Unreadable
    };
    // Under the taker's turn: what the file holds, with one connection and no write.
    Look look() const;
    // Under the taker's turn: a damaged file is replaced by a new one with the rows that still
    // read, the damaged one kept at `aside` (one line said at the level users see). False when
    // the file is unfit to take from now.
    bool makeWhole(const std::string& aside) const;
    // Under the taker's turn: a file holding no event goes, its journal and its lock with it.
    void removeIfEmpty(const FileLock& turn) const;
    // Under the taker's turn: the file goes, whatever it holds, with its journal, wish and lock.
    void remove(const FileLock& turn) const;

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
