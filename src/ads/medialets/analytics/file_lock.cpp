#include "src/ads/medialets/analytics/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

namespace medialets {

FileLock::FileLock(const std::string& path, Mode mode, Wait wait) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        failure_ = std::strerror(errno);
        return;
    }
    // flock has no deadline of its own: a wait looks again every few milliseconds until it passes.
    const int operation = (mode == Mode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    const auto deadline = std::chrono::steady_clock::now() + kLongestWait;
    int result;
    while ((result = ::flock(fd, operation)) != 0 &&
           (errno == EINTR ||
            (errno == EWOULDBLOCK && wait == Wait::Yes && std::chrono::steady_clock::now() < deadline))) {
        if (errno == EWOULDBLOCK) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (result != 0) {
        heldElsewhere_ = errno == EWOULDBLOCK;
        if (!heldElsewhere_) failure_ = std::strerror(errno);
        ::close(fd);
        return;
    }
    fd_ = fd;
}

FileLock::~FileLock() { release(); }

FileLock::FileLock(FileLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), heldElsewhere_(other.heldElsewhere_), failure_(std::move(other.failure_)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
        heldElsewhere_ = other.heldElsewhere_;
        failure_ = std::move(other.failure_);
    }
    return *this;
}

void FileLock::release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace medialets
