// Fuzzes the ad block parser: arbitrary bytes as the reply of the analytics upload, parsed
// by a fresh parser with the ad caches in a temporary folder, then looked up the ways the
// banners and the canvas look it up. The caches are emptied every so often so that the
// image files do not pile up.
//   cmake --preset fuzz && cmake --build --preset fuzz --target ad_block_fuzz
//   build/fuzz/fuzz/analytics/ad_block_fuzz -max_total_time=60
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/support/temporary_home.h"
#include "platform/foundation/log.h"
#include "src/analytics/ads/flurry_ad.h"
#include "src/analytics/ads/flurry_ad_hook.h"
#include "src/analytics/ads/flurry_ad_parser.h"
#include "src/analytics/ads/flurry_file_cache.h"
#include "src/analytics/ads/flurry_image_cache.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::setLogToStderr(false);
    fuzz_support::setUpTemporaryHome("/tmp/varnex-ad-block-fuzz-XXXXXX");
    FlurryFileCache::createInstanceWithApiKey("FUZZKEY");
    FlurryImageCache::createInstanceWithFileCache(FlurryFileCache::instance());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    static unsigned runs = 0;
    if (++runs % 500 == 0) {
        for (auto id : FlurryImageCache::instance()->storedIds()) FlurryImageCache::instance()->remove(id);
    }
    auto parser = std::make_shared<FlurryAdParser>();
    parser->parseData(platform::Data(bytes, bytes + size));
    for (const char* name : {"", "home", "a"}) {
        if (auto hook = parser->hookWithName(name)) (void)hook->adTheme;
        for (int i = 0; i < 3; ++i)
            if (auto ad = parser->adWithHookParentName(name, "screen")) (void)ad->adCookieString();
    }
    for (std::int64_t code = 0; code < 3; ++code) parser->getImageWithCode(code);
    if (auto archived = platform::KeyedArchiver::archivedDataWithRootObject(parser))
        platform::KeyedUnarchiver::unarchiveObjectWithData<FlurryAdParser>(*archived);
    return 0;
}
