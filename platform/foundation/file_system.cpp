/*
 * POSIX file operations that report failure through an Error in the POSIX domain, carrying errno
 * and a message that names the path. Atomic writes go to a temporary ".name.XXXXXX" file beside
 * the target, under a per-path lock, and are then renamed over it, and each write first removes
 * leftovers of earlier killed writes. Copy, remove and move walk trees recursively without
 * following symlinks, and a move across devices falls back to copy-then-remove. FileHandle owns a
 * descriptor and reads regular files at their remaining size and anything else in growing chunks.
 */
#include "platform/foundation/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/foundation/file_system_testing.h"
#include "platform/foundation/temporary_file_leftovers.h"
#include "platform/foundation/format.h"

namespace platform {

namespace {

// Returns false so callers can write "return fail(...)"; a null error pointer only drops the
// message.
bool fail(Error* error, int err, std::string_view what, const std::string& path) {
    Error::set(error, Error::withDescription(kPOSIXErrorDomain, err,
                                             format("%@ \"%@\": %s", what, path, std::strerror(err))));
    return false;
}

// Loops over partial writes and retries EINTR; on false, errno still holds the write's error.
bool writeAll(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= std::size_t(w);
    }
    return true;
}

// "a/b" gives "a", "/a" gives "/", and "a" gives ".".
std::string parentOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string baseName(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Flushing the directory makes a rename within it durable; a directory that cannot be opened is
// skipped silently.
void syncDirectory(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// O_EXCL makes an existing destination fail with EEXIST; the new file takes the source's
// permission bits.
bool copyFile(const std::string& from, const std::string& to, Error* error) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return fail(error, errno, "Cannot open", from);
    struct stat st;
    if (::fstat(in, &st) != 0) {
        int err = errno;
        ::close(in);
        return fail(error, err, "Cannot read", from);
    }
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
    if (out < 0) {
        int err = errno;
        ::close(in);
        return fail(error, err, "Cannot create", to);
    }
    char buffer[64 * 1024];
    bool ok = true;
    int err = 0;
    for (;;) {
        ssize_t r = ::read(in, buffer, sizeof buffer);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) { ok = false; err = errno; break; }
        if (r == 0) break;
        if (!writeAll(out, buffer, std::size_t(r))) { ok = false; err = errno; break; }
    }
    ::close(in);
    // close can report a write error, so its failure counts, but only when no earlier error was
    // recorded.
    if (::close(out) != 0 && ok) { ok = false; err = errno; }
    if (!ok) {
        ::unlink(to.c_str());
        return fail(error, err, "Cannot copy to", to);
    }
    return true;
}

// lstat sees symlinks themselves, so a link is recreated as a link to the same target and never
// followed.
bool copyTree(const std::string& from, const std::string& to, Error* error) {
    struct stat st;
    if (::lstat(from.c_str(), &st) != 0) return fail(error, errno, "Cannot read", from);
    if (S_ISLNK(st.st_mode)) {
        // A link's st_size is its target's length; the extra byte gives readlink room.
        std::string target(std::size_t(st.st_size) + 1, '\0');
        ssize_t n = ::readlink(from.c_str(), target.data(), target.size());
        if (n < 0) return fail(error, errno, "Cannot read link", from);
        target.resize(std::size_t(n));
        if (::symlink(target.c_str(), to.c_str()) != 0) return fail(error, errno, "Cannot create", to);
        return true;
    }
    if (!S_ISDIR(st.st_mode)) return copyFile(from, to, error);
    // Owner rwx is added so the children can be created even in a read-only source folder; the
    // real bits are restored once the children are in.
    if (::mkdir(to.c_str(), (st.st_mode & 07777) | S_IRWXU) != 0) return fail(error, errno, "Cannot create", to);
    auto names = contentsOfDirectory(from, error);
    if (!names) return false;
    for (const auto& name : *names)
        if (!copyTree(joinPath(from, name), joinPath(to, name), error)) return false;
    ::chmod(to.c_str(), st.st_mode & 07777);
    return true;
}

// Depth first: a folder's entries go before the folder itself; the first failure stops the walk
// and leaves the rest in place.
bool removeTree(const std::string& path, Error* error) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return fail(error, errno, "Cannot remove", path);
    if (S_ISDIR(st.st_mode)) {
        auto names = contentsOfDirectory(path, error);
        if (!names) return false;
        for (const auto& name : *names)
            if (!removeTree(joinPath(path, name), error)) return false;
        if (::rmdir(path.c_str()) != 0) return fail(error, errno, "Cannot remove", path);
        return true;
    }
    if (::unlink(path.c_str()) != 0) return fail(error, errno, "Cannot remove", path);
    return true;
}

// Writes of one path are serialised (by a lock chosen by the path's hash), so a write may
// take the temporary files of its path that it finds as leftovers of a killed process.
std::mutex& writeLockFor(const std::string& path) {
    static std::array<std::mutex, 64> locks;
    return locks[std::hash<std::string>{}(path) % locks.size()];
}

// "/a/b.json" gives ".b.json.", to which mkstemp's six characters are appended.
std::string temporaryPrefixFor(const std::string& path) {
    // Appended, not "." + name: GCC 12 warns (-Wrestrict) about an overlap that cannot happen.
    std::string prefix = ".";
    prefix += baseName(path);
    prefix += '.';
    return prefix;
}

// The characters mkstemp puts in place of "XXXXXX".
bool isTemporarySuffix(std::string_view suffix) {
    return suffix.size() == 6 && std::all_of(suffix.begin(), suffix.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
           });
}

// ".<name>.XXXXXX" with a name of at least one character.
bool isTemporaryFileName(std::string_view name) {
    constexpr std::size_t kSuffix = 6;
    return name.size() >= 3 + kSuffix && name.front() == '.' && name[name.size() - kSuffix - 1] == '.' &&
           isTemporarySuffix(name.substr(name.size() - kSuffix));
}

// Removes only the temporaries of this one target; names are collected first and unlinked after
// the listing is closed.
void removeLeftoverTemporaryFiles(const std::string& path) {
    std::string folder = parentOf(path);
    std::string prefix = temporaryPrefixFor(path);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> leftovers;
    while (struct dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        // ".b.json.a1B2c3" matches; ".b.json.bak" does not, as its suffix has 3 characters.
        if (name.starts_with(prefix) && isTemporarySuffix(name.substr(prefix.size())))
            leftovers.emplace_back(name);
    }
    ::closedir(dir);
    for (const auto& name : leftovers) ::unlink(joinPath(folder, name).c_str());
}

}  // namespace

// Puts exactly one slash at the join: "a/" with "/b" and "a" with "b" both give "a/b"; an empty
// side returns the other side unchanged.
std::string joinPath(std::string_view base, std::string_view component) {
    if (base.empty()) return std::string(component);
    if (component.empty()) return std::string(base);
    std::string out(base);
    bool baseSlash = out.back() == '/';
    bool compSlash = component.front() == '/';
    if (baseSlash && compSlash) component.remove_prefix(1);
    else if (!baseSlash && !compSlash) out += '/';
    out += component;
    return out;
}

// Walks the whole tree and removes every regular file shaped like a temporary, whatever its
// target; symlinked folders are not entered, since lstat reports them as links.
void removeLeftoverTemporaryFilesUnder(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> leftovers, subfolders;
    while (struct dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        std::string path = joinPath(folder, name);
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) subfolders.push_back(std::move(path));
        else if (S_ISREG(st.st_mode) && isTemporaryFileName(name)) leftovers.push_back(std::move(path));
    }
    ::closedir(dir);
    for (const auto& path : leftovers) ::unlink(path.c_str());
    for (const auto& path : subfolders) removeLeftoverTemporaryFilesUnder(path);
}

// Off only in tests (testing::setAtomicWritesFlushToDisk).
static std::atomic<bool> atomicWritesFlush{true};

// Readers see either the old contents or the new ones, never a mix, because the rename replaces
// the target in one step. The order matters: lock, clear leftovers, write, flush, set mode, close,
// rename, then flush the folder.
bool writeFileAtomically(const std::string& path, std::string_view bytes, Error* error, unsigned mode) {
    Error::clear(error);
    const bool flush = atomicWritesFlush.load(std::memory_order_relaxed);
    std::lock_guard lock(writeLockFor(path));
    removeLeftoverTemporaryFiles(path);
    // The temporary file sits beside the target so the rename stays on one file system;
    // mkstemp creates it exclusively with mode 0600, so nobody reads it half-written.
    std::string temp = joinPath(parentOf(path), temporaryPrefixFor(path) + "XXXXXX");
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return fail(error, errno, "Cannot create a temporary file for", path);
    int err = 0;
    if (!writeAll(fd, bytes.data(), bytes.size())) err = errno;
    else if (flush && ::fsync(fd) != 0) err = errno;
    else if (::fchmod(fd, mode & 07777) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    // The rename happens only when every step before it succeeded; otherwise the temporary is
    // unlinked and the target is untouched.
    if (err == 0 && ::rename(temp.c_str(), path.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(temp.c_str());
        return fail(error, err, "Cannot write", path);
    }
    if (flush) syncDirectory(parentOf(path));
    return true;
}

bool writeFileAtomically(const std::string& path, const Data& bytes, Error* error, unsigned mode) {
    return writeFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error, mode);
}

// A read error after a partial read gives nullopt, not the bytes read so far.
std::optional<Data> readFile(const std::string& path, Error* error) {
    auto handle = FileHandle::fileHandleForReadingAtPath(path, error);
    if (!handle) return std::nullopt;
    Error readError;
    Data data = handle->readDataToEndOfFile(&readError);
    if (readError.isSet()) {
        Error::set(error, readError);
        return std::nullopt;
    }
    Error::clear(error);
    return data;
}

std::optional<std::string> readFileString(const std::string& path, Error* error) {
    auto data = readFile(path, error);
    if (!data) return std::nullopt;
    return stringFromData(*data);
}

// Creates the missing parents first; an existing folder counts as success, while an existing
// non-folder fails with EEXIST.
bool createDirectory(const std::string& path, Error* error, unsigned mode) {
    Error::clear(error);
    if (path.empty()) return fail(error, ENOENT, "Cannot create folder", path);
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        return fail(error, EEXIST, "Cannot create folder", path);
    }
    std::string parent = parentOf(path);
    // Recursion stops at "." and "/", which always exist; comparing parent with path guards
    // against recursing on the same path.
    if (parent != path && parent != "." && parent != "/" && !createDirectory(parent, error, mode)) return false;
    // EEXIST is tolerated because another process may create the folder between the stat and the
    // mkdir; the second stat then confirms it really is a folder.
    if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return fail(error, errno, "Cannot create folder", path);
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return fail(error, EEXIST, "Cannot create folder", path);
    return true;
}

bool setPosixPermissions(const std::string& path, unsigned mode, Error* error) {
    Error::clear(error);
    if (::chmod(path.c_str(), mode & 07777) != 0) return fail(error, errno, "Cannot set the permissions of", path);
    return true;
}

bool removeItem(const std::string& path, Error* error) {
    Error::clear(error);
    return removeTree(path, error);
}

// stat follows symlinks, so a dangling link reports false.
bool fileExists(const std::string& path, bool* isDirectory) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    if (isDirectory) *isDirectory = S_ISDIR(st.st_mode);
    return true;
}

std::optional<std::uint64_t> fileSize(const std::string& path, Error* error) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        fail(error, errno, "Cannot read attributes of", path);
        return std::nullopt;
    }
    Error::clear(error);
    return std::uint64_t(st.st_size);
}

std::optional<Date> modificationDate(const std::string& path, Error* error) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        fail(error, errno, "Cannot read attributes of", path);
        return std::nullopt;
    }
    Error::clear(error);
    return Date{double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9};
}

bool setModificationDate(const std::string& path, Date date, Error* error) {
    Error::clear(error);
    if (!std::isfinite(date.seconds)) return fail(error, EINVAL, "Cannot set the date of", path);
    double whole = std::floor(date.seconds);
    struct timespec times[2];
    times[0].tv_sec = time_t(whole);
    // Rounded to whole microseconds: 1.9999996 gives whole 1 and 999999.6, which rounds to 1000000
    // µs, so the carry below yields 2 s and 0 ns.
    times[0].tv_nsec = long(std::lround((date.seconds - whole) * 1e6)) * 1000;
    if (times[0].tv_nsec >= 1000000000L) {
        times[0].tv_sec += 1;
        times[0].tv_nsec -= 1000000000L;
    }
    // Access and modification times are set to the same value.
    times[1] = times[0];
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) return fail(error, errno, "Cannot set the date of", path);
    return true;
}

std::optional<std::vector<std::string>> contentsOfDirectory(const std::string& path, Error* error) {
    DIR* dir = ::opendir(path.c_str());
    if (!dir) {
        fail(error, errno, "Cannot list", path);
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (struct dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        names.emplace_back(e->d_name);
    }
    ::closedir(dir);
    // Sorted, so listings, and the copy and remove walks built on them, follow a stable order.
    std::sort(names.begin(), names.end());
    Error::clear(error);
    return names;
}

// Never replaces an existing target: it first tries a no-replace rename, falls back to
// check-then-rename where that is unsupported, and across devices copies and then removes the
// source.
bool moveItem(const std::string& from, const std::string& to, Error* error) {
    Error::clear(error);
    struct stat st;
    if (::lstat(from.c_str(), &st) != 0) return fail(error, errno, "Cannot move", from);
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    int err = errno;
    if (err == EINVAL || err == ENOSYS) {
        // File systems without no-replace renames: check, then rename.
        if (::lstat(to.c_str(), &st) == 0) return fail(error, EEXIST, "Cannot move to", to);
        if (::rename(from.c_str(), to.c_str()) == 0) return true;
        err = errno;
    }
    if (err != EXDEV) return fail(error, err, "Cannot move to", to);
    if (!copyTree(from, to, error)) {
        // Removes a partial copy, so a failed move leaves only the source.
        if (::lstat(to.c_str(), &st) == 0) removeTree(to, nullptr);
        return false;
    }
    return removeTree(from, error);
}

// Replaces the target. On one device this is a plain rename; across devices a temporary name is
// reserved with mkostemp and freed again so that copyFile's O_EXCL can create it, then it is
// renamed over the target and the source is unlinked.
bool replaceItem(const std::string& from, const std::string& to, Error* error) {
    Error::clear(error);
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    int err = errno;
    if (err != EXDEV) return fail(error, err, "Cannot move to", to);
    // Shares the lock with writeFileAtomically for the same target, so neither one takes the
    // other's temporary for a leftover.
    std::lock_guard lock(writeLockFor(to));
    std::string temp = joinPath(parentOf(to), temporaryPrefixFor(to) + "XXXXXX");
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return fail(error, errno, "Cannot create a temporary file for", to);
    ::close(fd);
    ::unlink(temp.c_str());
    if (!copyFile(from, temp, error)) return false;
    if (::rename(temp.c_str(), to.c_str()) != 0) {
        err = errno;
        ::unlink(temp.c_str());
        return fail(error, err, "Cannot move to", to);
    }
    ::unlink(from.c_str());
    return true;
}

bool copyItem(const std::string& from, const std::string& to, Error* error) {
    Error::clear(error);
    struct stat st;
    // lstat also counts a dangling symlink as an existing target.
    if (::lstat(to.c_str(), &st) == 0) return fail(error, EEXIST, "Cannot copy to", to);
    return copyTree(from, to, error);
}

// FileHandle

namespace {

// The bytes from the offset of `fd` to the end of its file, when it is a regular file.
std::optional<std::size_t> bytesLeftInRegularFile(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0 || at > st.st_size) return std::nullopt;
    return std::size_t(st.st_size - at);
}

// Reads until `size` bytes are in or the file ends: the count read, or size_t(-1) on an error.
std::size_t readFully(int fd, std::uint8_t* into, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        ssize_t r = ::read(fd, into + got, size - got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return std::size_t(-1);
        if (r == 0) break;
        got += std::size_t(r);
    }
    return got;
}

}  // namespace

std::unique_ptr<FileHandle> FileHandle::open(const std::string& path, int flags, unsigned mode, Error* error) {
    // O_CLOEXEC is always added, so descriptors do not leak into child processes.
    int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    if (fd < 0) {
        fail(error, errno, "Cannot open", path);
        return nullptr;
    }
    Error::clear(error);
    return std::unique_ptr<FileHandle>(new FileHandle(fd, path));
}

std::unique_ptr<FileHandle> FileHandle::fileHandleForReadingAtPath(const std::string& path, Error* error) {
    return open(path, O_RDONLY, 0, error);
}

std::unique_ptr<FileHandle> FileHandle::fileHandleForWritingAtPath(const std::string& path, Error* error) {
    return open(path, O_WRONLY, 0, error);
}

std::unique_ptr<FileHandle> FileHandle::fileHandleForUpdatingAtPath(const std::string& path, Error* error) {
    return open(path, O_RDWR, 0, error);
}

std::unique_ptr<FileHandle> FileHandle::createFileForWriting(const std::string& path, Error* error, unsigned mode) {
    return open(path, O_WRONLY | O_CREAT | O_TRUNC, mode, error);
}

std::unique_ptr<FileHandle> FileHandle::fileHandleForAppendingAtPath(const std::string& path, Error* error, unsigned mode) {
    auto handle = open(path, O_WRONLY | O_CREAT | O_APPEND, mode, error);
    // O_APPEND already sends writes to the end; the seek makes offsetInFile report the end from
    // the start.
    if (handle) handle->seekToEndOfFile();
    return handle;
}

FileHandle::~FileHandle() { closeFile(); }

// Can be called again: fd_ becomes -1 and later calls fail with EBADF.
void FileHandle::closeFile() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

Data FileHandle::readDataOfLength(std::size_t length, Error* error) {
    Error::clear(error);
    Data out;
    if (fd_ < 0) {
        fail(error, EBADF, "Cannot read", path_);
        return out;
    }
    // A regular file is read at the size it has left: one buffer of the right size, then a
    // small read that finds its end. A file that grows meanwhile, and a pipe or device,
    // are read in growing chunks.
    std::size_t chunk = std::min<std::size_t>(length, 64 * 1024);
    if (auto left = bytesLeftInRegularFile(fd_); left && *left > 0) {
        out.resize(std::min<std::size_t>(length, *left));
        std::size_t got = readFully(fd_, out.data(), out.size());
        if (got == std::size_t(-1)) {
            out.clear();
            fail(error, errno, "Cannot read", path_);
            return out;
        }
        out.resize(got);
        // Fewer bytes than the stat reported means the end came early; reaching length means the
        // request is met. Either way there is nothing more to read.
        if (got < *left || out.size() == length) return out;
        // The end, unless the file grew since: what a small read finds is kept.
        std::uint8_t probe[4096];
        // Reads at most 4096 bytes, never past the requested length.
        std::size_t more = readFully(fd_, probe, std::min(sizeof probe, length - out.size()));
        if (more == std::size_t(-1)) {
            fail(error, errno, "Cannot read", path_);
            return out;
        }
        // Nothing more was found, so the file has not grown and this is the end.
        if (more == 0) return out;
        out.insert(out.end(), probe, probe + more);
    }
    while (out.size() < length) {
        std::size_t old = out.size();
        out.resize(old + std::min(chunk, length - old));
        ssize_t r = ::read(fd_, out.data() + old, out.size() - old);
        if (r < 0 && errno == EINTR) {
            out.resize(old);
            continue;
        }
        // Zero is the end of the file; an error keeps the bytes already read and sets the error.
        if (r <= 0) {
            out.resize(old);
            if (r < 0) fail(error, errno, "Cannot read", path_);
            break;
        }
        out.resize(old + std::size_t(r));
        // Chunks double from at most 64 KiB up to 16 MiB, so a long stream needs few
        // reallocations.
        chunk = std::min<std::size_t>(chunk * 2, 16 * 1024 * 1024);
    }
    return out;
}

Data FileHandle::readDataToEndOfFile(Error* error) {
    // A length no file reaches, so reading stops only at the end of the file or at an error.
    return readDataOfLength(std::size_t(-1) / 2, error);
}

bool FileHandle::writeData(std::string_view bytes, Error* error) {
    Error::clear(error);
    if (fd_ < 0) return fail(error, EBADF, "Cannot write", path_);
    if (!writeAll(fd_, bytes.data(), bytes.size())) return fail(error, errno, "Cannot write", path_);
    return true;
}

bool FileHandle::writeData(const Data& bytes, Error* error) {
    return writeData(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error);
}

std::uint64_t FileHandle::offsetInFile() const {
    off_t o = fd_ >= 0 ? ::lseek(fd_, 0, SEEK_CUR) : -1;
    // A closed handle or a failed lseek also reports 0, the same as the start of the file.
    return o < 0 ? 0 : std::uint64_t(o);
}

std::uint64_t FileHandle::seekToEndOfFile() {
    off_t o = fd_ >= 0 ? ::lseek(fd_, 0, SEEK_END) : -1;
    return o < 0 ? 0 : std::uint64_t(o);
}

bool FileHandle::seekToFileOffset(std::uint64_t offset, Error* error) {
    Error::clear(error);
    if (fd_ < 0) return fail(error, EBADF, "Cannot seek in", path_);
    if (::lseek(fd_, off_t(offset), SEEK_SET) < 0) return fail(error, errno, "Cannot seek in", path_);
    return true;
}

bool FileHandle::truncateFileAtOffset(std::uint64_t offset, Error* error) {
    Error::clear(error);
    if (fd_ < 0) return fail(error, EBADF, "Cannot truncate", path_);
    if (::ftruncate(fd_, off_t(offset)) != 0) return fail(error, errno, "Cannot truncate", path_);
    // The offset is moved to the new end, so the next write appends there.
    return seekToFileOffset(offset, error);
}

bool FileHandle::synchronizeFile(Error* error) {
    Error::clear(error);
    if (fd_ < 0) return fail(error, EBADF, "Cannot flush", path_);
    if (::fsync(fd_) != 0) return fail(error, errno, "Cannot flush", path_);
    return true;
}

namespace testing {

// Turns off the fsync of the file and of its folder in writeFileAtomically.
void setAtomicWritesFlushToDisk(bool flush) { atomicWritesFlush.store(flush, std::memory_order_relaxed); }

}  // namespace testing

}  // namespace platform
