/*
 * Prepares the ad side at analytics start. The file cache is created first because the image cache
 * is built on FlurryFileCache::instance().
 */
#include "src/analytics/flurry_ad_side.h"

#include "src/analytics/ads/flurry_ad_parser.h"
#include "src/analytics/ads/flurry_file_cache.h"
#include "src/analytics/ads/flurry_image_cache.h"

namespace flurry_ad_side {

void setUpCaches(const std::string& apiKey) {
    FlurryFileCache::createInstanceWithApiKey(apiKey);
    FlurryImageCache::createInstanceWithFileCache(FlurryFileCache::instance());
}

// Called only to load the stored parser; the returned instance is discarded.
void loadStoredParser() { FlurryAdParser::oldInstance(); }

}  // namespace flurry_ad_side
