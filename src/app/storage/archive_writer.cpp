#include "src/app/storage/archive_writer.h"

#include <sys/stat.h>

#include <exception>

#include "platform/foundation/file_system.h"
#include "platform/foundation/log.h"
#include "platform/foundation/operation_queue.h"

namespace {

std::string parentFolder(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

bool isInside(const std::string& path, const std::string& folder) {
    if (path == folder) return true;
    std::string prefix = folder;
    if (prefix.empty() || prefix.back() != '/') prefix += '/';
    return path.compare(0, prefix.size(), prefix) == 0;
}

// Archives hold what the user read and saved: private like every other store. A folder
// made by an older version with wider permissions is narrowed on its next write.
constexpr unsigned kArchiveFolderMode = 0700;
constexpr unsigned kArchiveFileMode = 0600;

bool makePrivateFolder(const std::string& folder, platform::Error* error) {
    // A folder that is already private is left alone: changing its mode, even to the
    // same bits, dirties it, and the write's flush to the disk would carry that too.
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 07777) == kArchiveFolderMode)
        return true;
    return platform::createDirectory(folder, error, kArchiveFolderMode) &&
           platform::setPosixPermissions(folder, kArchiveFolderMode, error);
}

void writeNow(const std::string& path, const ArchiveWriter::Encoder& encode) {
    platform::Error error;
    bool ok = makePrivateFolder(parentFolder(path), &error);
    if (ok) {
        try {
            std::optional<platform::Data> bytes = encode();
            ok = bytes && platform::writeFileAtomically(path, *bytes, &error, kArchiveFileMode);
        } catch (const std::exception&) {
            ok = false;  // the write fails like any other; the old file stays
        }
    }
    if (!ok) VNX_LOG_FROM(nullptr, "Write Object Failed.");
}

// The writers: long-lived threads, since starting a thread for each write cost more than
// many a write itself. Never destroyed: a write may still be finishing at process exit.
platform::OperationQueue& writerQueue() {
    static auto* queue = new platform::OperationQueue(4);
    return *queue;
}

}  // namespace

ArchiveWriter& ArchiveWriter::shared() {
    // Never destroyed, like its writers.
    static ArchiveWriter* writer = new ArchiveWriter;
    return *writer;
}

void ArchiveWriter::write(const std::string& path, Encoder encode) {
    {
        std::lock_guard lock(mutex_);
        auto [it, fresh] = active_.try_emplace(path);
        it->second.waiting = std::move(encode);  // supersedes a write that has not started
        if (!fresh) return;                      // whoever writes that path will pick it up
    }
    writerQueue().addOperation([this, path] { drain(path); });
}

void ArchiveWriter::drain(const std::string& path) {
    std::unique_lock lock(mutex_);
    auto it = active_.find(path);
    // Done already by a reader that could not wait, or being written by one: that one
    // goes on until nothing is left for the path.
    if (it == active_.end() || it->second.writing) return;
    it->second.writing = true;
    while (it->second.waiting) {
        Encoder job = std::move(*it->second.waiting);
        it->second.waiting.reset();
        lock.unlock();
        writeNow(path, job);
        lock.lock();
        it = active_.find(path);
    }
    active_.erase(it);
    idle_.notify_all();
}

template <class Pred>
void ArchiveWriter::waitWhile(Pred pred) {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return !pred(); });
}

void ArchiveWriter::waitForPath(const std::string& path) {
    std::unique_lock lock(mutex_);
    for (;;) {
        auto it = active_.find(path);
        if (it == active_.end()) return;
        // A write no writer has started yet is done here: the caller would only sit and
        // wait for a writer to come round to it.
        if (!it->second.writing) {
            lock.unlock();
            drain(path);
            lock.lock();
            continue;
        }
        idle_.wait(lock);
    }
}

void ArchiveWriter::waitForFolder(const std::string& folder) {
    waitWhile([&] {
        for (const auto& [path, state] : active_)
            if (isInside(path, folder)) return true;
        return false;
    });
}

void ArchiveWriter::waitUntilIdle() {
    waitWhile([&] { return !active_.empty(); });
}

bool ArchiveWriter::isBusy() const {
    std::lock_guard lock(mutex_);
    return !active_.empty();
}
