// FileLock: an advisory lock (flock) on a small file of its own, kept until the object goes or
// the process ends (a kill included). Each object is a lock of its own, so two objects of one
// process exclude each other as two processes do. The file is made when missing (0600) and, as
// a rule, never removed: a second file under the name would be a second lock.
//
//   medialets::FileLock owner(path + ".lock", medialets::FileLock::Mode::Exclusive);
//   if (!owner.held()) ... another connection has it: do without ...
//
// A lock may wait for another holder, for a bound the caller gives: a holder that never lets go
// (a process stopped while it held the lock) does not hold the waiter for good. Where a lock
// file is removed by its holder once what it guards is gone (the held-events files), whoever
// takes it asks isAt() whether the path still names the file it locked, and opens it again
// when not.
#pragma once

#include <chrono>
#include <string>

namespace medialets {

class FileLock {
public:
    enum class Mode { Shared, Exclusive };

    FileLock() = default;
    // Waits for another holder at most `longestWait` (none: at once or not at all).
    FileLock(const std::string& path, Mode mode, std::chrono::milliseconds longestWait = {});
    ~FileLock();
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const { return fd_ >= 0; }
    // When not held: whether another lock kept it (rather than a file that could not be made),
    // for all of the wait.
    bool heldElsewhere() const { return heldElsewhere_; }
    // When held: whether `path` still names the file locked (not removed or replaced since it was opened).
    bool isAt(const std::string& path) const;
    // When not held and not held elsewhere: why the lock file could not be opened.
    const std::string& failure() const { return failure_; }
    void release();

private:
    int fd_ = -1;
    bool heldElsewhere_ = false;
    std::string failure_;
};

}  // namespace medialets
