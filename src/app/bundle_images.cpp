/*
 * Installs the named-image loader. One closure shares a mutex-guarded cache of images keyed by
 * name, and the cache is emptied whenever the main bundle's path differs from the one it was
 * filled from. On a miss, the name is looked up in the bundle with its leading slashes stripped.
 */
#include "src/app/bundle_images.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/bundle.h"
#include "platform/ui/image.h"

void installBundleImageLoader() {
    struct Cache {
        std::mutex mutex;
        std::string bundlePath;
        std::map<std::string, std::shared_ptr<platform::Image>> images;
    };
    auto cache = std::make_shared<Cache>();
    platform::Image::setNamedImageLoader([cache](const std::string& name) -> std::shared_ptr<platform::Image> {
        auto bundle = platform::Bundle::mainBundle();
        std::lock_guard lock(cache->mutex);
        if (cache->bundlePath != bundle->bundlePath()) {  // a new launch may bring another bundle
            cache->bundlePath = bundle->bundlePath();
            cache->images.clear();
        }
        if (auto it = cache->images.find(name); it != cache->images.end()) return it->second;
        std::string relative = name;
        while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
        std::shared_ptr<platform::Image> image;
        if (auto path = bundle->pathForResourceOfType(relative, "")) image = platform::Image::imageWithContentsOfFile(*path);
        // Failed lookups are not cached, so a missing image is searched for again on each request.
        if (image) cache->images[name] = image;
        return image;
    });
}
