// One host at a time on a home folder. Two hosts on one home would overwrite each other's
// user defaults, archives and trust file, and sweep away each other's files being written;
// copies of a bundle share their default home, so that is easy to do by mistake. The lock
// is an advisory lock on a file in the home, held for the life of the process (the system
// lets it go when the process ends, however it ends), and the file names the holder.
//
//   std::string why;
//   auto lock = HomeLock::take(home, &why);   // null: another host has it ("another varnex
//                                             // (process 4242) is using the home folder …")
#pragma once

#include <memory>
#include <string>

class HomeLock {
public:
    // The lock on `home`, or null, with the reason, when another process holds it or the
    // lock file cannot be opened.
    static std::unique_ptr<HomeLock> take(const std::string& home, std::string* why);
    ~HomeLock();
    HomeLock(const HomeLock&) = delete;
    HomeLock& operator=(const HomeLock&) = delete;

private:
    explicit HomeLock(int fd) : fd_(fd) {}
    int fd_;
};
