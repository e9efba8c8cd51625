/*
 * Tests the image cache and the file cache that AdSideTest's setUpCaches builds for the key.
 * fullCache fills the image cache to 40 ids, and the tests check several rules. Id 41 evicts the
 * least recently used id, a read counts as use, and an id whose file is missing is dropped. The
 * index keeps its use order and timestamp across a relaunch through the "imageCache" archive. A
 * missing or corrupt index leaves an empty cache and no old parser.
 */
#include <gmock/gmock.h>

#include "platform/ui/image.h"
#include "src/analytics/ads/flurry_ad_image.h"
#include "src/analytics/ads/flurry_ad_parser.h"
#include "tests/src/analytics/ads/ad_side_test.h"

namespace {

using testing::ElementsAre;
using testing::UnorderedElementsAreArray;

class FlurryAdCachesTest : public AdSideTest {
protected:
    // The id doubles as the PNG's red channel, so a picture read back can be matched to its id: id
    // 1 has red 1.
    static std::shared_ptr<FlurryAdImage> image(std::int64_t id) {
        auto record = std::make_shared<FlurryAdImage>();
        record->imageId = id;
        record->image = platform::Image::imageWithData(platform::dataFromString(png(std::uint8_t(id))));
        return record;
    }

    // Ids 1 to 40, saved in that order.
    static std::shared_ptr<FlurryImageCache> fullCache() {
        // Saving in id order leaves 1 as the least recently used and 40 as the most.
        auto cache = FlurryImageCache::instance();
        for (std::int64_t id = 1; id <= 40; ++id) cache->saveImageId(image(id), id);
        return cache;
    }

    static std::vector<std::int64_t> ids(std::int64_t from, std::int64_t to) {
        std::vector<std::int64_t> out;
        for (std::int64_t id = from; id <= to; ++id) out.push_back(id);
        return out;
    }
};

// One parsed block writes exactly three files: the parser archive, the image index, and one file
// for its only image, 7.
TEST_F(FlurryAdCachesTest, ABlockLeavesItsFilesInTheCachesFolder) {
    FlurryAdParser::instance()->parseData(threeAds().endOfMessage().data());
    EXPECT_TRUE(platform::fileExists(cacheFile("adParser")));
    EXPECT_TRUE(platform::fileExists(cacheFile("imageCache")));
    EXPECT_TRUE(platform::fileExists(cacheFile("flurryImage7")));
    auto names = platform::contentsOfDirectory(cacheFolder());
    ASSERT_TRUE(names);
    EXPECT_EQ(names->size(), 3u);
}

// Capacity is 40. Id 41 evicts id 1, and its file is deleted with it.
TEST_F(FlurryAdCachesTest, TheFortyFirstIdEvictsTheLeastRecentlyUsed) {
    auto cache = fullCache();
    cache->saveImageId(image(41), 41);
    EXPECT_THAT(cache->storedIds(), UnorderedElementsAreArray(ids(2, 41)));
    EXPECT_FALSE(platform::fileExists(cacheFile("flurryImage1")));
    EXPECT_FALSE(cache->get(1));
}

// Reading 1 makes it the most recently used, so 2 becomes the oldest and is the one evicted.
TEST_F(FlurryAdCachesTest, AReadSavesAnImageFromEviction) {
    auto cache = fullCache();
    auto read = cache->get(1);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->imageId, 1);
    EXPECT_EQ(read->image->CGImage()->pixel(0, 0).r, 1) << "the picture comes back from its PNG";
    cache->saveImageId(image(41), 41);
    auto stored = cache->storedIds();
    EXPECT_THAT(stored, testing::Contains(1));
    EXPECT_THAT(stored, testing::Not(testing::Contains(2)));
}

TEST_F(FlurryAdCachesTest, SavingAStoredIdAgainEvictsNothing) {
    auto cache = fullCache();
    // Re-saving a stored id keeps the count at 40. A null image leaves 41 unsaved.
    cache->saveImageId(image(5), 5);
    EXPECT_THAT(cache->storedIds(), UnorderedElementsAreArray(ids(1, 40)));
    cache->saveImageId(nullptr, 41);
    EXPECT_EQ(cache->storedIds().size(), 40u) << "no image, no change";
}

// Trace: a read of 3 whose file is gone drops it, leaving 39. File 1 is then deleted while id 1
// stays indexed. Id 41 brings the count to 40, and 42 evicts 1, the oldest. remove(1) therefore
// finds nothing, while remove(42) deletes a real file.
TEST_F(FlurryAdCachesTest, AnImageWhoseFileIsGoneIsForgottenAndFreesItsPlace) {
    auto cache = fullCache();
    ASSERT_TRUE(platform::removeItem(cacheFile("flurryImage3")));
    EXPECT_FALSE(cache->get(3));
    EXPECT_EQ(cache->storedIds().size(), 39u);
    ASSERT_TRUE(platform::removeItem(cacheFile("flurryImage1")));
    cache->saveImageId(image(41), 41);
    cache->saveImageId(image(42), 42);
    EXPECT_EQ(cache->storedIds().size(), 40u) << "the missing file's id left the cache";
    EXPECT_FALSE(cache->remove(1));
    EXPECT_TRUE(cache->remove(42));
    EXPECT_FALSE(platform::fileExists(cacheFile("flurryImage42")));
}

// The relaunch's setUpCaches finds no index and removes the whole folder, taking the parser
// archive with it.
TEST_F(FlurryAdCachesTest, AStartWithoutAnArchivedIndexEmptiesTheFolder) {
    FlurryAdParser::instance()->parseData(threeAds().endOfMessage().data());
    ASSERT_TRUE(platform::removeItem(cacheFile("imageCache")));
    home.relaunch();
    setUpCaches();
    EXPECT_FALSE(platform::fileExists(cacheFolder())) << "the parser and image files went with it";
    EXPECT_TRUE(FlurryImageCache::instance()->storedIds().empty());
    EXPECT_FALSE(FlurryAdParser::oldInstance());
}

// savePrefix writes the index under "imageCache". After relaunch a new cache object has timestamp
// 99 and the same file cache. It still evicts 2 before 1, so the earlier read of 1 survived.
TEST_F(FlurryAdCachesTest, TheIndexComesBackWithItsUseOrderAndTimeStamp) {
    auto cache = fullCache();
    cache->get(1);
    cache->setCacheUpdateTimestamp(99);
    FlurryFileCache::instance()->savePrefix(cache, "imageCache");
    home.relaunch();
    setUpCaches();
    auto again = FlurryImageCache::instance();
    EXPECT_NE(again, cache);
    EXPECT_EQ(again->cacheUpdateTimestamp(), 99);
    EXPECT_EQ(again->fileCache(), FlurryFileCache::instance());
    again->saveImageId(image(41), 41);
    EXPECT_THAT(again->storedIds(), testing::Contains(1));
    EXPECT_THAT(again->storedIds(), testing::Not(testing::Contains(2)));
}

// A second key does not replace the first: the existing instance comes back, and paths still use
// kKey. remove reports false once the file is gone.
TEST_F(FlurryAdCachesTest, TheFileCacheKeepsTheFirstKeyOfTheRun) {
    auto first = FlurryFileCache::instance();
    EXPECT_EQ(FlurryFileCache::createInstanceWithApiKey("OTHER"), first);
    EXPECT_EQ(first->createFilePath("adParser"), cacheFile("adParser"));
    EXPECT_TRUE(first->savePrefix(image(1), "probe"));
    EXPECT_TRUE(platform::fileExists(cacheFile("probe")));
    EXPECT_TRUE(first->remove("probe"));
    EXPECT_FALSE(first->remove("probe"));
}

TEST_F(FlurryAdCachesTest, ACorruptArchiveReadsAsNone) {
    auto fileCache = FlurryFileCache::instance();
    // The folder is made first so the atomic writes can land.
    fileCache->createDirectoryPath();
    for (const char* prefix : {"adParser", "imageCache"})
        ASSERT_TRUE(platform::writeFileAtomically(cacheFile(prefix), std::string_view("bplist00 not really")));
    EXPECT_FALSE(fileCache->get("adParser"));
    home.relaunch();
    setUpCaches();
    // After relaunch both corrupt archives count as absent.
    EXPECT_FALSE(FlurryAdParser::oldInstance());
    EXPECT_TRUE(FlurryImageCache::instance()->storedIds().empty());
}

}  // namespace
