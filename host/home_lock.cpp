/*
 * Takes an exclusive, non-blocking flock on a file in the home folder and keeps its descriptor
 * inside HomeLock, so the lock lasts as long as the object. When the lock is already held, it
 * reads the process id the holder wrote in order to name it in the message; on success it writes
 * its own id there for the next comer.
 */
#include "host/home_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/foundation/ascii.h"
#include "platform/foundation/file_system.h"

std::unique_ptr<HomeLock> HomeLock::take(const std::string& home, std::string* why) {
    std::string path = platform::joinPath(home, ".varnex-host.lock");
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        *why = "cannot use the home folder " + home + " (" + path + ": " + std::strerror(errno) + ")";
        return nullptr;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        char text[32] = {};
        // The holder's id is read only when the lock is merely held by another process; any other
        // error needs none.
        ssize_t got = error == EWOULDBLOCK ? ::pread(fd, text, sizeof text - 1, 0) : -1;
        ::close(fd);
        if (error != EWOULDBLOCK) {
            *why = "cannot lock the home folder " + home + " (" + path + ": " + std::strerror(error) + ")";
            return nullptr;
        }
        // The holder's process id, when it wrote one.
        std::string holder = got > 0 ? std::string(text, std::size_t(got)) : std::string();
        while (!holder.empty() && holder.back() == '\n') holder.pop_back();
        // Only all-digit text is named as a process; anything else is left out of the message.
        if (holder.empty() || !std::all_of(holder.begin(), holder.end(), [](char c) { return platform::isASCIIDigit(c); }))
            holder.clear();
        *why = "another varnex";
        if (!holder.empty()) *why += " (process " + holder + ")";
        *why += " is using the home folder " + home + "; give --home DIR for a device of its own";
        return nullptr;
    }
    // The holder names itself for the next host that finds the home taken.
    std::string pid = std::to_string(::getpid()) + "\n";
    // Without the name the lock still holds; a later host then names no process.
    bool named = ::ftruncate(fd, 0) == 0 && ::pwrite(fd, pid.data(), pid.size(), 0) == ssize_t(pid.size());
    static_cast<void>(named);
    return std::unique_ptr<HomeLock>(new HomeLock(fd));
}

// Closing the descriptor releases the lock; the file itself stays in the home.
HomeLock::~HomeLock() { ::close(fd_); }
