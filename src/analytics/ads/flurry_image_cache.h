// FlurryImageCache: the ad images kept on the device between runs, at most 40, one
// archive each in the file cache (flurry_file_cache.h); saving a new id into a full cache
// deletes the least recently used one. It also keeps the server's cache time stamp, which
// the upload reports with the ids held, so the server can leave those images out.
//
//   FlurryImageCache::createInstanceWithFileCache(FlurryFileCache::instance());  // at start
//   FlurryImageCache::instance()->saveImageId(image, 42);
//   auto image = FlurryImageCache::instance()->get(42);   // also the most recently used now
//
// The index itself reaches the device only when the ad parser archives it at the end of
// an ad block; a run that finds no archived index starts from an empty cache folder.
//
// Archived by key as "FlurryImageCache" ("index": id → file prefix, "maxImageCached",
// "lru": ids least recently used first, "cacheUpdateTimestamp"). Thread-safe: the parser
// writes it on the upload thread while the views read it on the main thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/keyed_archiver.h"

class FlurryAdImage;
class FlurryFileCache;

class FlurryImageCache : public platform::Archivable {
public:
    // The run's cache: the one archived under "imageCache", or, when there is none, a new
    // empty one after the whole cache folder is deleted (with any parser and image files).
    static std::shared_ptr<FlurryImageCache> createInstanceWithFileCache(std::shared_ptr<FlurryFileCache> fileCache);
    // Null before createInstanceWithFileCache.
    static std::shared_ptr<FlurryImageCache> instance();

    static constexpr std::int32_t kDefaultMaxImageCached = 40;

    explicit FlurryImageCache(std::shared_ptr<FlurryFileCache> fileCache);
    explicit FlurryImageCache(platform::KeyedUnarchiver& coder);
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;

    // Nothing for a null image; a failed write leaves the cache as it was.
    void saveImageId(const std::shared_ptr<const FlurryAdImage>& image, std::int64_t imageId);
    // Null when not held; an id whose file is gone or unreadable is forgotten.
    std::shared_ptr<FlurryAdImage> get(std::int64_t imageId);
    bool remove(std::int64_t imageId);
    void setAsMostRecentlyUsed(std::int64_t imageId);
    std::vector<std::int64_t> storedIds() const;
    static std::string imageIdToFileName(std::int64_t imageId);

    std::int64_t cacheUpdateTimestamp() const;
    void setCacheUpdateTimestamp(std::int64_t timestamp);
    std::shared_ptr<FlurryFileCache> fileCache() const;
    void setFileCache(std::shared_ptr<FlurryFileCache> fileCache);

private:
    void touch(std::int64_t imageId);  // under mutex_
    void forget(std::int64_t imageId); // under mutex_

    mutable std::mutex mutex_;
    std::shared_ptr<FlurryFileCache> fileCache_;
    std::map<std::int64_t, std::string> index_;
    std::int32_t maxImageCached_ = kDefaultMaxImageCached;
    std::vector<std::int64_t> lru_;  // least recently used first
    std::int64_t cacheUpdateTimestamp_ = 0;
};
