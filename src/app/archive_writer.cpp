#include "src/app/archive_writer.h"

#include <exception>

#include "platform/foundation/file_system.h"
#include "platform/foundation/log.h"
#include "platform/foundation/thread.h"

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

void writeNow(const std::string& path, const ArchiveWriter::Encoder& encode) {
    platform::Error error;
    std::string folder = parentFolder(path);
    bool ok = platform::createDirectory(folder, &error, kArchiveFolderMode) &&
              platform::setPosixPermissions(folder, kArchiveFolderMode, &error);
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

}  // namespace

ArchiveWriter& ArchiveWriter::shared() {
    // Never destroyed: detached writer threads may still be finishing at process exit.
    static ArchiveWriter* writer = new ArchiveWriter;
    return *writer;
}

void ArchiveWriter::write(const std::string& path, Encoder encode) {
    {
        std::lock_guard lock(mutex_);
        auto [it, fresh] = active_.try_emplace(path);
        it->second.waiting = std::move(encode);  // supersedes a write that has not started
        if (!fresh) return;                      // that path's writer will pick it up
    }
    platform::Thread::detach("archive writer", [this, path] { run(path); });
}

void ArchiveWriter::run(const std::string& path) {
    for (;;) {
        Encoder job;
        {
            std::lock_guard lock(mutex_);
            auto it = active_.find(path);
            if (!it->second.waiting) {
                active_.erase(it);
                idle_.notify_all();
                return;
            }
            job = std::move(*it->second.waiting);
            it->second.waiting.reset();
        }
        writeNow(path, job);
    }
}

template <class Pred>
void ArchiveWriter::waitWhile(Pred pred) {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return !pred(); });
}

void ArchiveWriter::waitForPath(const std::string& path) {
    waitWhile([&] { return active_.count(path) > 0; });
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
