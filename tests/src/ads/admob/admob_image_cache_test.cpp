// The image cache: the age limit on the platform clock, and names from the server that
// never become paths.
#include "src/ads/admob/admob_image_cache.h"

#include <gmock/gmock.h>

#include "platform/foundation/clock.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/sandbox.h"
#include "platform/ui/image.h"
#include "tests/support/net/admob_server.h"
#include "tests/support/temp_home.h"

namespace {

class AdMobImageCacheTest : public platform::testing::TempHomeTest {
protected:
    std::shared_ptr<platform::Image> icon() {
        const std::string& png = testsupport::AdMobServer::iconPNG();
        return platform::Image::imageWithData(platform::Data(png.begin(), png.end()));
    }
    platform::testing::ManualClock clock;
};

TEST_F(AdMobImageCacheTest, AnImageCountsAsCachedFor3141592Seconds) {
    auto cache = AdMobImageCache::sharedCache();
    EXPECT_EQ(cache->cacheDirectory(), platform::Sandbox::cachesDirectory() + "/admob/image_cache");
    EXPECT_FALSE(cache->imageIsInCache("close"));
    EXPECT_EQ(cache->fetchImageNamed("close"), nullptr);

    cache->storeImageWithName(icon(), "close");
    EXPECT_TRUE(cache->imageIsInCache("close"));
    auto fetched = cache->fetchImageNamed("close");
    ASSERT_NE(fetched, nullptr);
    EXPECT_EQ(fetched->size(), icon()->size());

    clock.advance(3141592);
    EXPECT_TRUE(cache->imageIsInCache("close"));
    clock.advance(1);
    EXPECT_FALSE(cache->imageIsInCache("close"));
    EXPECT_NE(cache->fetchImageNamed("close"), nullptr);  // still on disk: fetched again by the caller

    cache->storeImageWithName(nullptr, "close");  // nothing to store: the old file stays
    EXPECT_FALSE(cache->imageIsInCache("close"));
}

TEST_F(AdMobImageCacheTest, NamesThatAreNotPlainFileNamesAreNeverCached) {
    auto cache = AdMobImageCache::sharedCache();
    // A file beside the cache folder that a climbing name would reach.
    const std::string outside = platform::Sandbox::cachesDirectory() + "/admob/secret";
    ASSERT_TRUE(platform::writeFileAtomically(outside, testsupport::AdMobServer::iconPNG()));
    for (const std::string& name : {std::string(""), std::string("."), std::string(".."), std::string(".hidden"),
                                    std::string("../secret"), std::string("a/b"), std::string("icon\0x", 6)}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(AdMobImageCache::isSafeCacheName(name));
        cache->storeImageWithName(icon(), name);
        EXPECT_FALSE(cache->imageIsInCache(name));
        EXPECT_EQ(cache->fetchImageNamed(name), nullptr);
    }
    EXPECT_EQ(platform::contentsOfDirectory(cache->cacheDirectory())->size(), 0u);
    EXPECT_EQ(platform::readFileString(outside), testsupport::AdMobServer::iconPNG());
    for (const char* name : {"18", "close", "icon.png", "a..b"}) EXPECT_TRUE(AdMobImageCache::isSafeCacheName(name));
}

}  // namespace
