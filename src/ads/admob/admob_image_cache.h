// AdMobImageCache: downloaded icons and ad images kept on disk, as PNG files named by
// their cache name in Caches/admob/image_cache. An image counts as cached for 3,141,592
// seconds after its file was written.
//
// The folder holds kMostFiles files and kMostBytes at most, whatever pages and ads ask to
// cache over the launches: storing past either evicts the files written longest ago (an
// image larger than the whole cache is not kept).
//
// Cache names come from the ad server (action image names, asset names), so only a name
// that can only ever be a file of this folder is used as one: not empty, not starting
// with ".", without "/" or NUL. Any other name is never cached (its image is fetched each
// time): the cache answers "not cached" and "no image", and stores nothing.
//
//   auto cache = AdMobImageCache::sharedCache();
//   if (!cache->imageIsInCache("close")) download(...), cache->storeImageWithName(image, "close");
//   auto close = cache->fetchImageNamed("close");
//
// One per launch (a Singletons member); thread-safe (background downloads store images).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace platform {
class Image;
}

class AdMobImageCache {
public:
    // Seconds from a file's modification date during which it counts as cached.
    static constexpr double kMaximumAge = 3141592;
    // What the folder holds at most: some ten times the icons and images of the ads of a
    // session (a few kilobytes each), and a movie page's few images.
    static constexpr std::size_t kMostFiles = 128;
    static constexpr std::uint64_t kMostBytes = std::uint64_t(4) << 20;

    static std::shared_ptr<AdMobImageCache> sharedCache();
    // Makes the cache folder; use sharedCache().
    AdMobImageCache();

    // Whether a name from the server may become a file name of a cache folder.
    static bool isSafeCacheName(std::string_view name);

    bool imageIsInCache(const std::string& name) const;
    std::shared_ptr<platform::Image> fetchImageNamed(const std::string& name) const;
    // Writes the image's PNG form in place of what the name held; nothing for a null image.
    void storeImageWithName(const std::shared_ptr<platform::Image>& image, const std::string& name);

    const std::string& cacheDirectory() const { return cacheDirectory_; }

private:
    std::string pathForName(const std::string& name) const;
    // Removes the files written longest ago, all but `kept`, until the folder is within its bounds.
    void evictPastBounds(const std::string& kept);

    std::string cacheDirectory_;
    std::mutex evicting_;
};
