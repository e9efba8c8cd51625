// FileLock: an advisory lock (flock) on a small file of its own, kept until the object goes or
// the process ends (a kill included). Each object is a lock of its own, so two objects of one
// process exclude each other as two processes do. The file is made when missing (0600) and
// never removed: a second file under the name would be a second lock.
//
//   medialets::FileLock owner(path + ".lock", medialets::FileLock::Mode::Exclusive);
//   if (!owner.held()) ... another connection has it: do without ...
//
// Wait::Yes waits for another holder at most kLongestWait: a holder that never lets go (a
// process stopped while it held the lock) does not hold this one for good.
#pragma once

#include <chrono>
#include <string>

namespace medialets {

class FileLock {
public:
    enum class Mode { Shared, Exclusive };
    enum class Wait { No, Yes };
    static constexpr std::chrono::milliseconds kLongestWait{5000};

    FileLock() = default;
    FileLock(const std::string& path, Mode mode, Wait wait = Wait::No);
    ~FileLock();
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const { return fd_ >= 0; }
    // When not held: whether another lock kept it (rather than a file that could not be made),
    // with Wait::Yes for all of kLongestWait.
    bool heldElsewhere() const { return heldElsewhere_; }
    // When not held and not held elsewhere: why the lock file could not be opened.
    const std::string& failure() const { return failure_; }
    void release();

private:
    int fd_ = -1;
    bool heldElsewhere_ = false;
    std::string failure_;
};

}  // namespace medialets
