/*
 * Takes an advisory flock on a file, creating the file if needed, and waits at most a given time
 * by polling. On failure it records either that another holder has the lock or the error text. The
 * holder is move-only and frees the lock by closing its descriptor.
 */
#include "src/ads/medialets/analytics/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

namespace medialets {

FileLock::FileLock(const std::string& path, Mode mode, std::chrono::milliseconds longestWait) {
    // O_NOFOLLOW refuses a symbolic link as the last part of the path; 0600 applies only when the
    // file is created.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        failure_ = std::strerror(errno);
        return;
    }
    // flock has no deadline of its own: a wait looks again until it passes, soon at first (a
    // holder's turn is short as a rule), then every few milliseconds.
    const int operation = (mode == Mode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    const auto deadline = std::chrono::steady_clock::now() + longestWait;
    // The pause doubles after each busy try, 250, 500, 1000, 2000, 4000, then stays at 5000
    // microseconds.
    std::chrono::microseconds pause{250};
    int result;
    while ((result = ::flock(fd, operation)) != 0 &&
           (errno == EINTR || (errno == EWOULDBLOCK && std::chrono::steady_clock::now() < deadline))) {
        // An interruption retries at once, without sleeping or growing the pause.
        if (errno != EWOULDBLOCK) continue;
        std::this_thread::sleep_for(pause);
        pause = std::min(2 * pause, std::chrono::microseconds(5000));
    }
    if (result != 0) {
        // Running out of time sets heldElsewhere_ with no failure text; any other error records
        // its text.
        heldElsewhere_ = errno == EWOULDBLOCK;
        if (!heldElsewhere_) failure_ = std::strerror(errno);
        ::close(fd);
        return;
    }
    fd_ = fd;
}

FileLock::~FileLock() { release(); }

bool FileLock::isAt(const std::string& path) const {
    // True only while the path still names the locked file, checked by device and inode. lstat
    // means a symbolic link at the path does not count.
    struct stat locked {}, named {};
    return fd_ >= 0 && ::fstat(fd_, &locked) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           locked.st_dev == named.st_dev && locked.st_ino == named.st_ino;
}

// The moved-from object is left with -1, so only one of the two closes the descriptor.
FileLock::FileLock(FileLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), heldElsewhere_(other.heldElsewhere_), failure_(std::move(other.failure_)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        // The lock this object holds is released before it takes over the other's.
        release();
        fd_ = std::exchange(other.fd_, -1);
        heldElsewhere_ = other.heldElsewhere_;
        failure_ = std::move(other.failure_);
    }
    return *this;
}

void FileLock::release() {
    // Closing the descriptor also frees its flock lock.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace medialets
