/*
 * Holds one image cache per process, either restored from the "imageCache" archive or started
 * empty. index_ maps each image id to its file prefix, and lru_ holds the same ids, least recently
 * used first. Every public method takes mutex_, and touch and forget keep the two containers in
 * step. Eviction happens only in saveImageId, at most one file per save, from the front of lru_.
 */
#include "src/analytics/ads/flurry_image_cache.h"

#include <algorithm>
#include <cerrno>

#include "platform/foundation/file_system.h"
#include "platform/foundation/format.h"
#include "src/analytics/ads/flurry_ad_image.h"
#include "src/analytics/ads/flurry_file_cache.h"
#include "src/analytics/ads/flurry_instance_slot.h"

std::shared_ptr<FlurryImageCache> FlurryImageCache::createInstanceWithFileCache(std::shared_ptr<FlurryFileCache> fileCache) {
    auto& slot = FlurryInstanceSlot<FlurryImageCache>::shared();
    std::lock_guard lock(slot.mutex);
    // A cache already made this run is returned unchanged, even when another file cache is passed.
    if (slot.instance) return slot.instance;
    if (fileCache) slot.instance = std::dynamic_pointer_cast<FlurryImageCache>(fileCache->get("imageCache"));
    if (slot.instance) {
        // The file cache is not part of the archive, so the restored object is given it here.
        slot.instance->setFileCache(fileCache);
    } else {
        // With no archived index, files on disk have no ids pointing at them, so the whole folder
        // is deleted first; with a null file cache, saves and reads return early.
        if (fileCache) fileCache->removeCache();
        slot.instance = std::make_shared<FlurryImageCache>(fileCache);
    }
    return slot.instance;
}

std::shared_ptr<FlurryImageCache> FlurryImageCache::instance() {
    auto& slot = FlurryInstanceSlot<FlurryImageCache>::shared();
    std::lock_guard lock(slot.mutex);
    return slot.instance;
}

FlurryImageCache::FlurryImageCache(std::shared_ptr<FlurryFileCache> fileCache) : fileCache_(std::move(fileCache)) {}

FlurryImageCache::FlurryImageCache(platform::KeyedUnarchiver& coder)
    : maxImageCached_(coder.decodeInt32ForKey("maxImageCached")),
      cacheUpdateTimestamp_(coder.decodeInt64ForKey("cacheUpdateTimestamp")) {
    platform::Value index = coder.decodeDictionaryForKey("index");
    platform::Value lru = coder.decodeArrayForKey("lru");
    if (index.isDictionary()) {
        // Keys were archived as decimal strings by encodeWithCoder and are turned back into ids;
        // entries whose prefix is not a string are dropped.
        for (const auto& [key, prefix] : index.asDictionary())
            if (prefix.isString()) index_[platform::stringLongLongValue(key)] = prefix.asString();
    }
    // The use order keeps only indexed ids, each once; indexed ids it lacks count as least recent.
    std::vector<std::int64_t> ordered;
    if (lru.isArray()) {
        for (const auto& id : lru.asArray()) {
            if (!id.isInteger()) continue;
            std::int64_t value = id.asInteger();
            if (index_.count(value) && std::find(ordered.begin(), ordered.end(), value) == ordered.end())
                ordered.push_back(value);
        }
    }
    // Example: index {1, 2, 3} and archived lru [3, 9, 3, 1] give ordered [3, 1], then lru_ [2, 3,
    // 1], so 2 is the first to be evicted.
    for (const auto& entry : index_)
        if (std::find(ordered.begin(), ordered.end(), entry.first) == ordered.end()) lru_.push_back(entry.first);
    lru_.insert(lru_.end(), ordered.begin(), ordered.end());
    // A zero or negative archived capacity falls back to 40, so eviction keeps a positive bound.
    if (maxImageCached_ <= 0) maxImageCached_ = kDefaultMaxImageCached;
}

void FlurryImageCache::encodeWithCoder(platform::KeyedArchiver& coder) const {
    std::lock_guard lock(mutex_);
    platform::Value index = platform::Value::dictionary();
    for (const auto& [id, prefix] : index_) index.set(std::to_string(id), prefix);
    platform::Value lru = platform::Value::array();
    for (std::int64_t id : lru_) lru.append(id);
    coder.encodeObjectForKey(index, "index");
    coder.encodeInt32ForKey(maxImageCached_, "maxImageCached");
    coder.encodeObjectForKey(lru, "lru");
    coder.encodeInt64ForKey(cacheUpdateTimestamp_, "cacheUpdateTimestamp");
}

void FlurryImageCache::saveImageId(const std::shared_ptr<const FlurryAdImage>& image, std::int64_t imageId) {
    if (!image) return;
    std::lock_guard lock(mutex_);
    if (!fileCache_) return;
    // Example: with 40 ids and 7 at the front of lru_, saving id 50 first deletes 7's file; saving
    // id 12, already held, overwrites its file and evicts nothing.
    if (!index_.count(imageId) && index_.size() >= std::size_t(maxImageCached_) && !lru_.empty()) {
        std::int64_t oldest = lru_.front();
        std::string prefix = index_[oldest];
        // A file already gone frees its place as well; otherwise the cache would grow past
        // its capacity for as long as that id stays first.
        if (fileCache_->remove(prefix) || !platform::fileExists(fileCache_->createFilePath(prefix))) forget(oldest);
    }
    std::string prefix = imageIdToFileName(imageId);
    // The new id is indexed and made most recent only after its file has been written.
    if (!fileCache_->savePrefix(image, prefix)) return;
    index_[imageId] = prefix;
    touch(imageId);
}

std::shared_ptr<FlurryAdImage> FlurryImageCache::get(std::int64_t imageId) {
    std::lock_guard lock(mutex_);
    auto found = index_.find(imageId);
    if (found == index_.end() || !fileCache_) return nullptr;
    // The id is made most recent before the read, and a failed read then removes it from both
    // containers.
    touch(imageId);
    auto image = std::dynamic_pointer_cast<FlurryAdImage>(fileCache_->get(found->second));
    // The stale file, if one exists, stays on disk.
    if (!image) forget(imageId);
    return image;
}

bool FlurryImageCache::remove(std::int64_t imageId) {
    std::lock_guard lock(mutex_);
    auto found = index_.find(imageId);
    if (found == index_.end() || !fileCache_) return false;
    // When the file cannot be removed, the id stays indexed, so a later remove or eviction can try
    // again.
    if (!fileCache_->remove(found->second)) return false;
    forget(imageId);
    return true;
}

void FlurryImageCache::setAsMostRecentlyUsed(std::int64_t imageId) {
    std::lock_guard lock(mutex_);
    // Ids that are not held are ignored, so lru_ never gains an id that index_ lacks.
    if (index_.count(imageId)) touch(imageId);
}

std::vector<std::int64_t> FlurryImageCache::storedIds() const {
    std::lock_guard lock(mutex_);
    std::vector<std::int64_t> ids;
    for (const auto& entry : index_) ids.push_back(entry.first);
    return ids;
}

std::string FlurryImageCache::imageIdToFileName(std::int64_t imageId) {
    // Example: id 42 gives "flurryImage42", stored as flurryCache_flurryImage42_<key>.archive.
    return platform::format("flurryImage%lld", static_cast<long long>(imageId));
}

std::int64_t FlurryImageCache::cacheUpdateTimestamp() const {
    std::lock_guard lock(mutex_);
    return cacheUpdateTimestamp_;
}

void FlurryImageCache::setCacheUpdateTimestamp(std::int64_t timestamp) {
    std::lock_guard lock(mutex_);
    cacheUpdateTimestamp_ = timestamp;
}

std::shared_ptr<FlurryFileCache> FlurryImageCache::fileCache() const {
    std::lock_guard lock(mutex_);
    return fileCache_;
}

void FlurryImageCache::setFileCache(std::shared_ptr<FlurryFileCache> fileCache) {
    std::lock_guard lock(mutex_);
    fileCache_ = std::move(fileCache);
}

void FlurryImageCache::touch(std::int64_t imageId) {
    // Erasing the earlier occurrence first keeps each id in lru_ only once, at the most recent
    // end.
    lru_.erase(std::remove(lru_.begin(), lru_.end(), imageId), lru_.end());
    lru_.push_back(imageId);
}

void FlurryImageCache::forget(std::int64_t imageId) {
    // Only the entries are dropped here; any archive file stays on disk.
    index_.erase(imageId);
    lru_.erase(std::remove(lru_.begin(), lru_.end(), imageId), lru_.end());
}

VNX_REGISTER_ARCHIVABLE(FlurryImageCache, "FlurryImageCache");
