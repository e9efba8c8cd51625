// Files and folders: whole-file reads and atomic writes, folder creation and removal,
// attributes, listing, moving and copying, and file handles for streams to disk.
//
// Every whole-file write of the system (archives, user defaults, cached records) goes
// through writeFileAtomically(): the bytes go to a new temporary file in the same folder
// (".<name>.XXXXXX"), are flushed to the disk, and only then replace the old file by a
// rename. A crash or a full disk in between leaves the old file as it was, never a
// half-written one; the temporary files a killed process left are removed by the next
// write of the same file (writes of one path in this process never overlap).
//
// Failures answer false / nullopt / null and fill the optional Error out-argument with
// the domain "NSPOSIXErrorDomain", the errno as code and a description naming the path;
// on success the error is cleared.
//
//   platform::Error error;
//   if (!platform::writeFileAtomically(path, bytes, &error, 0600)) log("%@", error);
//
// Thread-safe: the functions keep no state. A FileHandle is used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/data.h"
#include "platform/foundation/date.h"
#include "platform/foundation/error.h"

namespace platform {

// "a" + "/" + "b", without doubling or dropping the separator.
std::string joinPath(std::string_view base, std::string_view component);

// Writes the bytes to `path` atomically (see above); the file gets `mode` whatever the umask.
bool writeFileAtomically(const std::string& path, std::string_view bytes, Error* error = nullptr, unsigned mode = 0644);
bool writeFileAtomically(const std::string& path, const Data& bytes, Error* error = nullptr, unsigned mode = 0644);

std::optional<Data> readFile(const std::string& path, Error* error = nullptr);
std::optional<std::string> readFileString(const std::string& path, Error* error = nullptr);

// mkdir -p: creates the folder and any missing parents (each with `mode`); an existing
// folder is success, an existing file in the way is a failure.
bool createDirectory(const std::string& path, Error* error = nullptr, unsigned mode = 0755);
// Sets a file's or folder's permission bits (chmod).
bool setPosixPermissions(const std::string& path, unsigned mode, Error* error = nullptr);

// Removes a file, or a folder with everything in it (symbolic links are removed, never
// followed). A missing path is a failure (ENOENT).
bool removeItem(const std::string& path, Error* error = nullptr);

bool fileExists(const std::string& path, bool* isDirectory = nullptr);
std::optional<std::uint64_t> fileSize(const std::string& path, Error* error = nullptr);
std::optional<Date> modificationDate(const std::string& path, Error* error = nullptr);
// Sets the modification and access times (to the microsecond).
bool setModificationDate(const std::string& path, Date date, Error* error = nullptr);

// The names in a folder ("." and ".." left out), sorted bytewise.
std::optional<std::vector<std::string>> contentsOfDirectory(const std::string& path, Error* error = nullptr);

// Moves a file or folder; fails (EEXIST) when the destination exists. Works across file systems.
bool moveItem(const std::string& from, const std::string& to, Error* error = nullptr);
// Puts the file `from` at `to` in one step, replacing what was there: a reader of `to`
// sees the old file or the new one, never neither. Works across file systems (a copy
// beside `to` is renamed over it).
bool replaceItem(const std::string& from, const std::string& to, Error* error = nullptr);
// Copies a file, or a folder recursively, keeping modes; fails (EEXIST) when the destination exists.
bool copyItem(const std::string& from, const std::string& to, Error* error = nullptr);

// An open file: reads, writes at the current offset, seeks, truncation, flushing.
// Closed when destroyed.
class FileHandle {
public:
    // Null when the file cannot be opened (the error says why).
    static std::unique_ptr<FileHandle> fileHandleForReadingAtPath(const std::string& path, Error* error = nullptr);
    static std::unique_ptr<FileHandle> fileHandleForWritingAtPath(const std::string& path, Error* error = nullptr);
    static std::unique_ptr<FileHandle> fileHandleForUpdatingAtPath(const std::string& path, Error* error = nullptr);
    // Creates the file empty (replacing what was there) and opens it for writing.
    static std::unique_ptr<FileHandle> createFileForWriting(const std::string& path, Error* error = nullptr, unsigned mode = 0644);
    // Opens for writing at the end, creating the file when missing: streams to disk that
    // resume where they stopped.
    static std::unique_ptr<FileHandle> fileHandleForAppendingAtPath(const std::string& path, Error* error = nullptr, unsigned mode = 0644);

    ~FileHandle();
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    Data readDataToEndOfFile(Error* error = nullptr);
    Data readDataOfLength(std::size_t length, Error* error = nullptr);
    bool writeData(std::string_view bytes, Error* error = nullptr);
    bool writeData(const Data& bytes, Error* error = nullptr);

    std::uint64_t offsetInFile() const;
    std::uint64_t seekToEndOfFile();
    bool seekToFileOffset(std::uint64_t offset, Error* error = nullptr);
    // Cuts (or extends with zeros) the file to `offset` and moves there.
    bool truncateFileAtOffset(std::uint64_t offset, Error* error = nullptr);
    bool synchronizeFile(Error* error = nullptr);
    void closeFile();

    int fileDescriptor() const { return fd_; }
    const std::string& path() const { return path_; }

private:
    FileHandle(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    static std::unique_ptr<FileHandle> open(const std::string& path, int flags, unsigned mode, Error* error);
    int fd_;
    std::string path_;
};

}  // namespace platform
