// HeldEventsFile: the small SQLite file beside the tracking queue ("MMTracking.sql.held", one
// table heldEvents of the event's columns) where events wait that the queue could not store:
// those tracked by a connection that does not hold the queue (another process, or another
// object, owns it) and those still held in memory when a run ends. The queue's owner takes
// them into the queue and the file then goes.
//
//   medialets::HeldEventsFile held(queuePath + ".held", columns);
//   held.append(rows, medialets::HeldEventsFile::Wait::No, &failure);   // any connection
//   medialets::FileLock turn = held.takersTurn();                     // the queue's owner
//   if (turn.held() && held.makeWhole()) ... ATTACH, move the rows into the queue, DETACH ...
//   held.removeIfEmpty(turn);
//
// Writers share a lock beside the file ("<held>.lock"); the taker holds it alone, so the file
// is never moved or removed while a writer has it open. The file keeps at most kMostEvents
// events: past that the oldest go (appendedDropped() says how many). A damaged file is its own
// matter: its rows that still read are copied into a new file, which takes its place; the
// damaged one is kept as "<held>.damaged". Used on the thread that owns the queue.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "src/ads/medialets/analytics/file_lock.h"
#include "src/ads/medialets/analytics/sqlite_statement.h"

namespace medialets {

class HeldEventsFile {
public:
    static constexpr std::size_t kMostEvents = 10000;
    enum class Wait { No, Yes };

    // `columns` names the event's columns ("timestamp, eventType, ..."), in the order of each row's values.
    HeldEventsFile(std::string path, std::string columns);
    ~HeldEventsFile();
    HeldEventsFile(const HeldEventsFile&) = delete;
    HeldEventsFile& operator=(const HeldEventsFile&) = delete;

    const std::string& path() const { return path_; }
    // The table, in the database `schema` ("" for the file itself, or an attached name and a dot).
    std::string tableScript(const std::string& schema) const;
    // Appends the rows in one transaction, dropping the oldest past kMostEvents. With Wait::No,
    // a taker's turn or another writer's transaction under way is not waited for (false, and
    // `failure` says so). True when every row is in the file.
    bool append(const std::vector<std::vector<SQLiteValue>>& rows, Wait wait, std::string* failure);
    // How many older events the last append dropped to stay within the bound.
    std::size_t appendedDropped() const { return dropped_; }
    // The taker's turn: held alone, at once or not at all.
    FileLock takersTurn() const;
    // Under the taker's turn: a damaged file is replaced by a new one with the rows that still
    // read (one line said at the level users see). False when the file is unfit to take from now.
    bool makeWhole();
    // Under the taker's turn, once its rows are taken: an empty file goes, so it does not stay large.
    void removeIfEmpty(const FileLock& turn) const;

private:
    class HeldConnection;
    std::string lockPath() const { return path_ + ".lock"; }

    std::string path_;
    // The writer's connection, kept between appends.
    std::unique_ptr<HeldConnection> writer_;
    std::string columns_;
    std::size_t dropped_ = 0;
};

}  // namespace medialets
