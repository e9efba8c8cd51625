/*
 * Tests the ad server's upkeep. Housekeeping removes expired ads and folders with no row from the
 * cache, and resets run impressions once per run. Close-button skins that ads name but the cache
 * lacks are queued for download, each once. Other tests cover wiping all ad artifacts and loading
 * ads from a slot-zero list. Each test uses one server created after the shared setup starts.
 */
#include <gtest/gtest.h>

#include "platform/foundation/file_system.h"
#include "src/ads/medialets/ads/medialets_ad_server.h"
#include "src/ads/medialets/ads/mm_cached_ad_database.h"
#include "src/ads/medialets/ads/mm_cached_close_button_database.h"
#include "tests/src/ads/medialets/analytics/medialets_test.h"

using platform::Value;

class MedialetsAdServerUpkeepTest : public MedialetsTest {
protected:
    MedialetsAdServerUpkeepTest() {
        // A file URL for the library server keeps skin requests from opening a connection.
        defaults()->setObjectForKey("file:///no-library-server", "MMLibServerURL");
        start();
        server = MedialetsAdServer::create();
    }

    // Returns void because ASSERT_TRUE can only be used in a function that returns void.
    void cacheAd(const std::string& id, Value control) {
        control.set("adID", id);
        auto ad = MMCachedAd::initWithDictionary(control);
        ASSERT_TRUE(server->adDB()->insertCachedAd(*ad));
        platform::createDirectory(MedialetsAdServer::cachedAdsFolderPath() + "/" + id);
    }

    std::shared_ptr<MedialetsAdServer> server;
};

TEST_F(MedialetsAdServerUpkeepTest, HouseKeepingRunsOncePerRun) {
    cacheAd("expired", Value::dictionary({{"endDate", 1000.0}}));
    cacheAd("current", Value::dictionary({{"endDate", 4000000000.0}}));
    // A folder with no database row, which housekeeping is expected to remove.
    platform::createDirectory(MedialetsAdServer::cachedAdsFolderPath() + "/orphan");
    server->adDB()->incrementRunImpressionsForAdWithID("current");
    server->houseKeeping();
    EXPECT_EQ(MedialetsAdServer::cachedAdPaths(),
              std::vector<std::string>{MedialetsAdServer::cachedAdsFolderPath() + "/current"});
    // The first housekeeping of the run resets run impressions to 0.
    EXPECT_EQ(server->adDB()->runImpressionsForAdID("current"), 0);
    server->adDB()->incrementRunImpressionsForAdWithID("current");
    // A second call in the same run leaves the new impression alone.
    server->houseKeeping();
    EXPECT_EQ(server->adDB()->runImpressionsForAdID("current"), 1);
}

TEST_F(MedialetsAdServerUpkeepTest, MissingSkinsAreAskedForOnce) {
    cacheAd("one", Value::dictionary({{"closeButtonLibID", "Skin"}}));
    cacheAd("two", Value::dictionary({{"closeButtonLibID", "Skin"}}));
    cacheAd("three", Value::dictionary({{"closeButtonLibID", "Cached"}}));
    server->closebuttonDB()->insertCachedCloseButton(MMCachedCloseButton::fromSkinPropertyList("Cached", Value()));
    // Two ads share "Skin" but it is queued once; "Cached" is already stored and is not asked for.
    server->downloadAnyNewCloseButtons();
    EXPECT_EQ(MedialetsAdServer::activeCloseButtonDownloads(), std::vector<std::string>{"Skin"});
}

TEST_F(MedialetsAdServerUpkeepTest, DeletingAllArtifactsEmptiesBothCaches) {
    cacheAd("one", Value::dictionary());
    server->closebuttonDB()->insertCachedCloseButton(MMCachedCloseButton::fromSkinPropertyList("Skin", Value()));
    platform::createDirectory(MedialetsAdServer::cachedCloseButtonsFolderPath() + "/Stray");
    // The rows of both databases and the stray skin folder are removed, but the ad database file
    // stays in place.
    server->deleteAllAdArtifacts();
    EXPECT_TRUE(server->adDB()->retrieveAllAds()->empty());
    EXPECT_TRUE(server->closebuttonDB()->retrieveAllCloseButtons()->empty());
    EXPECT_TRUE(MedialetsAdServer::cachedCloseButtonPaths().empty());
    EXPECT_TRUE(MMCachedAdDatabase::databaseExists());
}

TEST_F(MedialetsAdServerUpkeepTest, SlotZeroDatesAreReadAtDoublePrecision) {
    cacheAd("ad-1", Value::dictionary({{"lastModDate", 1234567891.0}}));
    // Within 30 s of the stored date: nothing to load (a float would move it by 16 s, to 1234567936).
    server->loadAdsForSlotZeroArray(Value::array({Value::dictionary(
        {{"adID", "ad-1"}, {"lastModDate", 1234567920.0}, {"bundleURL", "file:///not-fetched"}})}));
    // The load for ad-1 starts, yet no connection is attempted for its bundle URL.
    EXPECT_FALSE(log.contains("can't create a connection for file:///not-fetched"));
    EXPECT_TRUE(log.contains("starting cache load for ad: ad-1"));
}
