// ArchiveWriter: the background writes of the feed and object archives.
//
// Screens archive a feed after every merge and after every downloaded thumbnail, so
// several writes of one file can be asked for in quick succession. Writes run on a few
// long-lived writer threads, one writer per file at a time: writes of a file run one
// after another in the order they were asked for, and a write that is still waiting when
// a newer one for the same file arrives is dropped (the newer one holds everything it
// would have written). A caller waiting for a file whose write no writer has started yet
// runs that write itself rather than wait for a writer to come round to it. Each write
// makes the file's folder when missing, encodes the archive on the thread that writes it
// and replaces the file atomically (temporary file, then rename), so a reader sees the
// old archive or the new one, never a half-written file. A failed write logs
// "Write Object Failed." and leaves the previous file as it was.
//
//   ArchiveWriter::shared().write(path, [snapshot] { return platform::KeyedArchiver::archivedDataWithRootObject(snapshot); });
//
// The encoder runs on a writer thread (or a waiting caller's), so it must only read
// objects nobody changes (a snapshot taken on the caller's thread).
//
// Thread-safe. One per process; it outlives every launch, so writes in flight at a
// relaunch still finish.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/data.h"

class ArchiveWriter {
public:
    using Encoder = std::function<std::optional<platform::Data>()>;

    static ArchiveWriter& shared();

    // Queues a write of `path`; returns at once.
    void write(const std::string& path, Encoder encode);
    // Waits until no write of `path` is queued or running.
    void waitForPath(const std::string& path);
    // Waits until no write of a path inside `folder` (or equal to it) is queued or running.
    void waitForFolder(const std::string& folder);
    // Waits until every write is done (the host at exit, tests).
    void waitUntilIdle();
    // Whether any write is queued or running.
    bool isBusy() const;

private:
    struct PathState {
        std::optional<Encoder> waiting;
        bool writing = false;  // a thread is writing the path (and will take what waits)
    };
    // Writes the path's waiting writes, unless another thread is at it already.
    void drain(const std::string& path);
    template <class Pred>
    void waitWhile(Pred pred);

    mutable std::mutex mutex_;
    std::condition_variable idle_;
    std::map<std::string, PathState> active_;  // paths with a write waiting or running
};
