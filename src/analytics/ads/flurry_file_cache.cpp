#include "src/analytics/ads/flurry_file_cache.h"

#include <mutex>

#include "platform/foundation/file_system.h"
#include "platform/foundation/format.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/singletons.h"

namespace {

struct FileCacheHolder {
    std::mutex mutex;
    std::shared_ptr<FlurryFileCache> cache;
};

FileCacheHolder& holder() {
    return *platform::Singletons::instance<FileCacheHolder>([] { return std::make_shared<FileCacheHolder>(); });
}

std::string directoryPath() { return platform::format("%@/Flurry", platform::Sandbox::cachesDirectory()); }

}  // namespace

std::shared_ptr<FlurryFileCache> FlurryFileCache::createInstanceWithApiKey(const std::string& apiKey) {
    FileCacheHolder& h = holder();
    std::lock_guard lock(h.mutex);
    if (!h.cache) h.cache = std::make_shared<FlurryFileCache>(apiKey);
    return h.cache;
}

std::shared_ptr<FlurryFileCache> FlurryFileCache::instance() {
    FileCacheHolder& h = holder();
    std::lock_guard lock(h.mutex);
    return h.cache;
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
    if (!object || !platform::KeyedArchiver::archiveRootObjectToFile(object, path)) return std::nullopt;
    return path;
}

std::shared_ptr<platform::Archivable> FlurryFileCache::get(const std::string& prefix) const {
    std::string path = createFilePath(prefix);
    if (!platform::fileExists(path)) return nullptr;
    return platform::KeyedUnarchiver::unarchiveObjectWithFile<platform::Archivable>(path);
}

bool FlurryFileCache::remove(const std::string& prefix) const { return platform::removeItem(createFilePath(prefix)); }

bool FlurryFileCache::removeCache() const { return platform::removeItem(directoryPath()); }
