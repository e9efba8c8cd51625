#include "platform/net/url_cache.h"

namespace platform {

std::shared_ptr<URLCache> URLCache::sharedURLCache() {
    // One for the process: setting it to zero holds for every later launch in a test too.
    static const auto cache = std::make_shared<URLCache>();
    return cache;
}

}  // namespace platform
