// HeldEventsWriter: a connection's own held-events file (medialets::HeldEventsFile), where it
// keeps the events the tracking queue's owner is to take: made at its first append under a
// name no other file had (created exclusively in the folder of held files), and written under
// its own lock. So a writer never waits for another process: the only other one that touches
// its file is the owner taking it, and a writer that finds the owner at it, or finds that the
// owner waits for it (HeldEventsFile::takerWaits), leaves that file to the owner, who takes it
// whole, and goes on in a fresh one.
//
//   medialets::HeldEventsWriter writer(queueFolder + "/HeldEvents", columns);
//   std::string failure;
//   if (!writer.append(rows, &failure)) ... not written: `failure` says why (no room, say) ...
//
// Used on the thread that owns the queue object.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "src/ads/medialets/analytics/file_lock.h"
#include "src/ads/medialets/analytics/held_events_file.h"
#include "src/ads/medialets/analytics/sqlite_statement.h"

namespace medialets {

class HeldEventsWriter {
public:
    // The folder is made (private to the user) at the first append; its parent must exist.
    HeldEventsWriter(std::string folder, std::string columns);
    ~HeldEventsWriter();
    HeldEventsWriter(const HeldEventsWriter&) = delete;
    HeldEventsWriter& operator=(const HeldEventsWriter&) = delete;

    const std::string& folder() const { return folder_; }
    // Appends the rows in one transaction, dropping the oldest of the file past
    // HeldEventsFile::kMostEvents. True when every row is in a file; otherwise none is, and
    // `failure` says why.
    bool append(const std::vector<std::vector<SQLiteValue>>& rows, std::string* failure);
    // How many older events the last append dropped to stay within the bound.
    std::size_t appendedDropped() const { return dropped_; }

private:
    // The folder, made when missing; false (with why) when it cannot be.
    bool folderIsThere(std::string* failure) const;
    // Takes the lock of the writer's file, a fresh file when it has none or the owner is taking it.
    bool lockOwnFile(FileLock& own, std::string* failure);
    // A name of its own for the writer's next file; false (with why) when none could be made.
    bool makeFreshName(std::string* failure);
    // The rows into the file, in one transaction; false with SQLite's message and result for
    // the statement that failed.
    bool write(const std::vector<std::vector<SQLiteValue>>& rows, std::string* failure, int* result);

    std::string folder_;
    std::string columns_;
    // The writer's file ("" until made), and its connection, kept between appends.
    std::string path_;
    std::unique_ptr<HeldEventsFile::Connection> connection_;
    std::size_t dropped_ = 0;
};

}  // namespace medialets
