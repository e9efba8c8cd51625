// The ad-side tests' fixture: the analytics fixture with the ad caches made as the
// analytics start makes them, small PNG pictures, a delegate that records what it hears,
// and a block of three ads on one hook.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/file_system.h"
#include "platform/foundation/sandbox.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/image_codec.h"
#include "src/analytics/ads/flurry_ad_delegate.h"
#include "src/analytics/ads/flurry_file_cache.h"
#include "src/analytics/ads/flurry_image_cache.h"
#include "src/analytics/flurry_ad_side.h"
#include "tests/src/analytics/analytics_test.h"
#include "tests/support/ad_block_writer.h"

class RecordingAdDelegate : public FlurryAdDelegate {
public:
    void dataAvailable() override { heard.push_back("dataAvailable"); }
    void dataUnavailable() override { heard.push_back("dataUnavailable"); }
    std::vector<std::string> heard;
};

class AdSideTest : public AnalyticsTest {
protected:
    using Writer = testsupport::AdBlockWriter;

    AdSideTest() { setUpCaches(); }

    // What the analytics start does before it loads the stored parser.
    static void setUpCaches() { flurry_ad_side::setUpCaches(kKey); }

    static std::string cacheFolder() { return platform::joinPath(platform::Sandbox::cachesDirectory(), "Flurry"); }
    static std::string cacheFile(const std::string& prefix) {
        return platform::joinPath(cacheFolder(), "flurryCache_" + prefix + "_" + kKey + ".archive");
    }

    // A 2 by 2 PNG of one colour.
    static std::string png(std::uint8_t red = 255, int width = 2, int height = 2) {
        auto bitmap = platform::Bitmap::create(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) bitmap->setPixel(x, y, {red, 0, 0, 255});
        auto data = platform::encodePNG(*bitmap);
        return data ? platform::stringFromData(*data) : std::string();
    }

    // Hook "home" on ad block 3 in theme 1 (no background images): ads 101, 102 and 103,
    // each with the icon 7. No end of message: add it to archive.
    static Writer threeAds() {
        return Writer()
            .images({{7, png()}})
            .themes({{1, "Try it"}})
            .hooks({{"home", 3, 1}})
            .ads(3, {{.adId = 101, .imageId = 7}, {.adId = 102, .imageId = 7}, {.adId = 103, .imageId = 7}});
    }
};
