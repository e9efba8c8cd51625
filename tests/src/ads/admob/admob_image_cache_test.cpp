// The image cache: the age limit on the platform clock, and names from the server that
// never become paths.
#include "src/ads/admob/admob_image_cache.h"

#include <gmock/gmock.h>

#include "platform/foundation/clock.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/sandbox.h"
#include "platform/ui/bitmap.h"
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
    // An image of noise, whose PNG form takes some 4 bytes a pixel.
    static std::shared_ptr<platform::Image> noise(int side, unsigned seed) {
        auto bitmap = platform::Bitmap::create(side, side);
        std::uint8_t* bytes = bitmap->data();
        for (int i = 0; i < bitmap->stride() * side; ++i) {
            seed = seed * 1103515245u + 12345u;
            bytes[i] = std::uint8_t(seed >> 16) | 0x01;
        }
        for (int i = 3; i < bitmap->stride() * side; i += 4) bytes[i] = 0xff;  // opaque, so premultiplying keeps it
        bitmap->markDirty();
        return platform::Image::imageWithCGImage(bitmap);
    }
    std::size_t cachedFiles() const { return platform::contentsOfDirectory(AdMobImageCache::sharedCache()->cacheDirectory())->size(); }
    std::uint64_t cachedBytes() const {
        auto cache = AdMobImageCache::sharedCache();
        std::uint64_t bytes = 0;
        auto names = platform::contentsOfDirectory(cache->cacheDirectory());
        for (const auto& name : names.value_or(std::vector<std::string>{}))
            bytes += platform::fileSize(platform::joinPath(cache->cacheDirectory(), name)).value_or(0);
        return bytes;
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

// Whatever ads and pages ask to cache, the folder keeps a bounded count of files and bytes:
// the images written longest ago go first, and one larger than the whole cache is not kept.
TEST_F(AdMobImageCacheTest, TheFolderKeepsABoundedCountOfFilesAndBytes) {
    auto cache = AdMobImageCache::sharedCache();
    const int many = int(AdMobImageCache::kMostFiles) + 10;
    for (int i = 0; i < many; ++i) {
        cache->storeImageWithName(icon(), "icon" + std::to_string(i));
        clock.advance(1);
    }
    EXPECT_EQ(cachedFiles(), AdMobImageCache::kMostFiles);
    EXPECT_FALSE(cache->imageIsInCache("icon0"));
    EXPECT_FALSE(cache->imageIsInCache("icon9"));
    EXPECT_TRUE(cache->imageIsInCache("icon10"));
    EXPECT_TRUE(cache->imageIsInCache("icon" + std::to_string(many - 1)));

    // Large images cached earlier: the bytes bound holds, the newest stays.
    for (int i = 0; i < 8; ++i) {
        const std::string path = platform::joinPath(cache->cacheDirectory(), "photo" + std::to_string(i));
        ASSERT_TRUE(platform::writeFileAtomically(path, std::string(AdMobImageCache::kMostBytes / 6, 'p')));
        ASSERT_TRUE(platform::setModificationDate(path, platform::Date::now()));
        clock.advance(1);
    }
    cache->storeImageWithName(icon(), "last");
    EXPECT_LE(cachedBytes(), AdMobImageCache::kMostBytes);
    EXPECT_GT(cachedBytes(), AdMobImageCache::kMostBytes / 2);
    EXPECT_FALSE(cache->imageIsInCache("photo0"));
    EXPECT_TRUE(cache->imageIsInCache("photo7"));
    EXPECT_TRUE(cache->imageIsInCache("last"));

    // Larger than the cache: not kept, nor what the name held before.
    cache->storeImageWithName(icon(), "huge");
    cache->storeImageWithName(noise(1300, 7), "huge");
    EXPECT_FALSE(cache->imageIsInCache("huge"));
    EXPECT_LE(cachedBytes(), AdMobImageCache::kMostBytes);
}

}  // namespace
