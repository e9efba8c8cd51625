/*
 * Keeps one cache object per process behind a locked slot and maps each prefix to an archive file
 * in the Flurry folder under Caches, named with the key the object was made with. A save makes the
 * folder first when needed and then writes the object with the keyed archiver. Reads and removals
 * only compute the same path and never make the folder.
 */
#include "src/analytics/ads/flurry_file_cache.h"

#include <mutex>

#include "platform/foundation/file_system.h"
#include "platform/foundation/format.h"
#include "platform/foundation/sandbox.h"
#include "src/analytics/ads/flurry_instance_slot.h"

namespace {

std::string directoryPath() { return platform::format("%@/Flurry", platform::Sandbox::cachesDirectory()); }

}  // namespace

std::shared_ptr<FlurryFileCache> FlurryFileCache::createInstanceWithApiKey(const std::string& apiKey) {
    auto& slot = FlurryInstanceSlot<FlurryFileCache>::shared();
    std::lock_guard lock(slot.mutex);
    // Only the first call's key takes effect; a later call with another key gets the existing
    // cache, whose file names keep the first key.
    if (!slot.instance) slot.instance = std::make_shared<FlurryFileCache>(apiKey);
    return slot.instance;
}

std::shared_ptr<FlurryFileCache> FlurryFileCache::instance() {
    auto& slot = FlurryInstanceSlot<FlurryFileCache>::shared();
    std::lock_guard lock(slot.mutex);
    return slot.instance;
}

std::string FlurryFileCache::createDirectoryPath() const {
    std::string directory = directoryPath();
    if (!platform::fileExists(directory)) platform::createDirectory(directory);
    return directory;
}

std::string FlurryFileCache::createFilePath(const std::string& prefix) const {
    return platform::format("%@/flurryCache_%@_%@.archive", directoryPath(), prefix, apiKey_);
}

std::optional<std::string> FlurryFileCache::savePrefix(const std::shared_ptr<const platform::Archivable>& object,
                                                 const std::string& prefix) const {
    createDirectoryPath();
    std::string path = createFilePath(prefix);
    // A null object gives nullopt without writing, though the folder was already made by the step
    // above.
    if (!object || !platform::KeyedArchiver::archiveRootObjectToFile(object, path)) return std::nullopt;
    return path;
}

std::shared_ptr<platform::Archivable> FlurryFileCache::get(const std::string& prefix) const {
    std::string path = createFilePath(prefix);
    // A missing file reads as null without calling the unarchiver; a present but unreadable file
    // is left to unarchiveObjectWithFile.
    if (!platform::fileExists(path)) return nullptr;
    return platform::KeyedUnarchiver::unarchiveObjectWithFile<platform::Archivable>(path);
}

bool FlurryFileCache::remove(const std::string& prefix) const { return platform::removeItem(createFilePath(prefix)); }

// This also deletes the parser archive and every image file; the next savePrefix makes the folder
// again.
bool FlurryFileCache::removeCache() const { return platform::removeItem(directoryPath()); }
