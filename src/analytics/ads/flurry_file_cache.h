// FlurryFileCache: the ad side's small store of keyed archives in the Caches folder, one
// file per prefix, named with the application key:
//   <Caches>/Flurry/flurryCache_<prefix>_<key>.archive
// Prefixes in use: "adParser" (the last parsed ad block), "imageCache" (the image index)
// and "flurryImage<id>" (one ad image each).
//
//   FlurryFileCache::createInstanceWithApiKey(key);           // at the analytics start
//   FlurryFileCache::instance()->savePrefix(parser, "adParser");    // the path, or nullopt
//   auto parser = std::dynamic_pointer_cast<FlurryAdParser>(FlurryFileCache::instance()->get("adParser"));
//
// One per run, with the first key it was given. Writes are atomic; a missing, corrupt or
// wrong archive reads as none. Any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/keyed_archiver.h"

class FlurryFileCache {
public:
    // The run's cache, made with `apiKey` on the first call; later calls return it unchanged.
    static std::shared_ptr<FlurryFileCache> createInstanceWithApiKey(const std::string& apiKey);
    // Null before createInstanceWithApiKey.
    static std::shared_ptr<FlurryFileCache> instance();

    explicit FlurryFileCache(std::string apiKey) : apiKey_(std::move(apiKey)) {}
    const std::string& apiKey() const { return apiKey_; }

    // The folder, made (with its parents) when missing.
    std::string createDirectoryPath() const;
    std::string createFilePath(const std::string& prefix) const;
    // The file's path, or nullopt when the object could not be archived or written.
    std::optional<std::string> savePrefix(const std::shared_ptr<const platform::Archivable>& object, const std::string& prefix) const;
    std::shared_ptr<platform::Archivable> get(const std::string& prefix) const;
    bool remove(const std::string& prefix) const;
    // Deletes the folder and everything in it.
    bool removeCache() const;

private:
    std::string apiKey_;
};
