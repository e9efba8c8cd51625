/*
 * Keeps ad images as PNG files in one cache folder, with an age limit on reads and file-count and
 * byte limits on writes. Every call that takes a name checks isSafeCacheName first. Storing writes
 * the file, stamps its date and then runs evictPastBounds, which a mutex serializes so that stores
 * from download threads do not evict at the same time.
 */
#include "src/ads/admob/admob_image_cache.h"

#include <algorithm>
#include <vector>

#include "platform/foundation/clock.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/log.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/singletons.h"
#include "platform/ui/image.h"

std::shared_ptr<AdMobImageCache> AdMobImageCache::sharedCache() {
    return platform::Singletons::instance<AdMobImageCache>([] { return std::make_shared<AdMobImageCache>(); });
}

AdMobImageCache::AdMobImageCache()
    : cacheDirectory_(platform::joinPath(platform::Sandbox::cachesDirectory(), "admob/image_cache")) {
    // A folder that cannot be made is only logged, and the cache is still built; each later failed
    // store logs its own error.
    platform::Error error;
    if (!platform::createDirectory(cacheDirectory_, &error))
        platform::log("<AdMob> could not create the image cache: %@", error.localizedDescription());
}

bool AdMobImageCache::isSafeCacheName(std::string_view name) {
    return !name.empty() && name.front() != '.' && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::string AdMobImageCache::pathForName(const std::string& name) const { return platform::joinPath(cacheDirectory_, name); }

bool AdMobImageCache::imageIsInCache(const std::string& name) const {
    if (!isSafeCacheName(name)) return false;
    auto written = platform::modificationDate(pathForName(name));
    if (!written) return false;
    // Example: a file written at second 1000 is still cached at 3,142,592, when its age is exactly
    // kMaximumAge, and is no longer cached one second later.
    return platform::Clock::now() - written->seconds <= kMaximumAge;
}

std::shared_ptr<platform::Image> AdMobImageCache::fetchImageNamed(const std::string& name) const {
    if (!isSafeCacheName(name)) return nullptr;
    return platform::Image::imageWithContentsOfFile(pathForName(name));
}

void AdMobImageCache::storeImageWithName(const std::shared_ptr<platform::Image>& image, const std::string& name) {
    if (!image || !isSafeCacheName(name)) return;
    auto png = platform::ImagePNGRepresentation(*image);
    if (!png) return;
    std::string path = pathForName(name);
    // An image over kMostBytes could never fit, so it is not written. The name's older file is
    // removed so that a fetch does not return a stale image.
    if (png->size() > kMostBytes) {
        platform::removeItem(path);  // what the name held is older than this image
        return;
    }
    platform::Error error;
    // The file's date is the platform clock's, like every age the library measures.
    if (!platform::writeFileAtomically(path, *png, &error) ||
        !platform::setModificationDate(path, platform::Date::now(), &error)) {
        platform::log("<AdMob> could not cache the image %@: %@", name, error.localizedDescription());
        return;
    }
    // The new file is passed as kept so that eviction cannot remove the image just stored.
    evictPastBounds(path);
}

void AdMobImageCache::evictPastBounds(const std::string& kept) {
    std::lock_guard lock(evicting_);
    auto names = platform::contentsOfDirectory(cacheDirectory_);
    if (!names) return;
    struct Cached {
        double written;
        std::uint64_t bytes;
        std::string path;
    };
    std::vector<Cached> files;
    std::uint64_t total = 0;
    for (const std::string& name : *names) {
        std::string path = pathForName(name);
        auto bytes = platform::fileSize(path);
        auto written = platform::modificationDate(path);
        // Files with no readable size or date are left out of both the count and the byte total.
        if (!bytes || !written) continue;
        files.push_back({written->seconds, *bytes, std::move(path)});
        total += *bytes;
    }
    if (files.size() <= kMostFiles && total <= kMostBytes) return;
    std::stable_sort(files.begin(), files.end(), [](const Cached& a, const Cached& b) { return a.written < b.written; });
    std::size_t count = files.size();
    // Going from oldest to newest, each removal lowers the count and the total until both limits
    // hold; a file that cannot be removed is skipped. Example: 130 files holding 3 MiB in all lose
    // their two oldest.
    for (std::size_t i = 0; i < files.size() && (count > kMostFiles || total > kMostBytes); ++i) {
        if (files[i].path == kept || !platform::removeItem(files[i].path)) continue;
        --count;
        total -= files[i].bytes;
    }
}
