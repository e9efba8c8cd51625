// The opener's video-page assets: downloaded, cached, stretched, left out after a failure,
// and the page asked for once they are all in.
#include "platform/foundation/file_system.h"
#include "platform/ui/application.h"
#include "platform/ui/current_context.h"
#include "platform/ui/image.h"
#include "platform/ui/reader_tap.h"
#include "src/ads/admob/admob_image_cache.h"
#include "src/ads/admob/admob_opener.h"
#include "src/formats/json_deserializer.h"
#include "tests/src/ads/admob/admob_banner_test.h"

namespace admob_test {
namespace {

// The fixture builds movie openers from JSON and waits for their video page to show.
class OpenerAssetsTest : public BannerTest {
protected:
    // A movie opener whose "$" is `assets` (JSON).
    std::shared_ptr<AdMobOpener> movieWithAssets(const std::string& assets) {
        std::string json = R"({"a":"movie","u":"http://127.0.0.1:9/movie.mp4","$":)" + assets + "}";
        auto dictionary = CJSONDeserializer::deserializer()->deserializeAsDictionary(platform::dataFromString(json));
        EXPECT_TRUE(dictionary) << json;
        // If the JSON does not parse, an empty value is passed so the test still reaches its
        // expectations.
        return AdMobOpener::initWithDictionaryPublisherDelegate(dictionary ? *dictionary : platform::Value(), wrapper);
    }
    bool waitForVideoPage(const std::shared_ptr<AdMobOpener>& opener) {
        return platform::RunLoop::main().runUntil([&] { return opener->videoPlayerDisplayCount() > 0; }, 10);
    }
    std::string asset(const std::string& name) const { return admob.urlFor("/assets/" + name); }
    // Fills an image of the given size, used to put an asset in the cache ahead of time.
    static std::shared_ptr<platform::Image> pictureOfSize(platform::Size size) {
        platform::GraphicsBeginImageContext(size);
        platform::GraphicsGetCurrentContext()->fillRect({0, 0, size.width, size.height});
        auto image = platform::GraphicsGetImageFromCurrentImageContext();
        platform::GraphicsEndImageContext();
        return image;
    }

    std::shared_ptr<AdMobDelegateWrapper> wrapper = AdMobDelegateWrapper::create(host, {});
};

TEST_F(OpenerAssetsTest, AssetsAreFetchedCachedAndStretchedBeforeTheVideoPageShows) {
    auto cache = AdMobImageCache::sharedCache();
    // "bar" is cached before the opener exists, so it is never fetched.
    cache->storeImageWithName(pictureOfSize({29, 21}), "bar");
    auto opener = movieWithAssets(R"({"icon":{"u":")" + asset("icon.png") + R"(","c":1},)"
                                  R"("glow":{"u":")" + asset("glow.png") + R"(","s":1},)"
                                  R"("bar":{"u":")" + asset("bar.png") + R"(","c":1,"s":1},)"
                                  R"("gone":{"u":")" + asset("missing.png") + R"("},)"
                                  R"("nowhere":{"c":1}})");
    opener->loadVideoPlayer();
    EXPECT_TRUE(opener->loadingAssets());
    EXPECT_EQ(opener->videoPlayerDisplayCount(), 0);
    ASSERT_TRUE(waitForVideoPage(opener));
    EXPECT_FALSE(opener->loadingAssets());
    EXPECT_EQ(opener->videoPlayerDisplayCount(), 1);

    const auto& assets = opener->assets();
    std::vector<std::string> names;
    for (const auto& [name, image] : assets) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"bar", "glow", "icon"}));  // a failed one is left out
    // Stretched between caps at the middle: int(w / 2 - 1), int(h / 2 - 1).
    EXPECT_EQ(assets.at("bar")->leftCapWidth(), 13);
    EXPECT_EQ(assets.at("bar")->topCapHeight(), 9);
    EXPECT_EQ(assets.at("glow")->leftCapWidth(), 0);
    std::vector<std::string> fetched;
    for (const auto& request : admob.assetRequests()) fetched.push_back(request.path);
    std::sort(fetched.begin(), fetched.end());
    // The three fetched paths leave out "bar", which came from the cache.
    EXPECT_EQ(fetched, (std::vector<std::string>{"/assets/glow.png", "/assets/icon.png", "/assets/missing.png"}));
    EXPECT_TRUE(cache->imageIsInCache("icon"));
    // Only assets marked "c" are stored: "icon" is cached, "glow" is not.
    EXPECT_FALSE(cache->imageIsInCache("glow"));

    // The next video page takes the cached one without a download.
    auto again = movieWithAssets(R"({"icon":{"u":")" + asset("icon.png") + R"(","c":1}})");
    again->loadVideoPlayer();
    EXPECT_FALSE(again->loadingAssets());
    EXPECT_EQ(again->assets().count("icon"), 1u);
    EXPECT_EQ(again->videoPlayerDisplayCount(), 0);  // performed on the main loop, not inside the call
    ASSERT_TRUE(waitForVideoPage(again));
    // The second opener added no request, taking "icon" from the cache.
    EXPECT_EQ(admob.assetRequests().size(), 3u);
}

TEST_F(OpenerAssetsTest, AnAssetNameTheCacheRefusesIsFetchedAndUsedButNeverCached) {
    for (int round = 1; round <= 2; ++round) {
        // The cache refuses a name that climbs out of its directory, so each round fetches the
        // asset again.
        auto opener = movieWithAssets(R"({"../escape":{"u":")" + asset("escape.png") + R"(","c":1}})");
        opener->loadVideoPlayer();
        ASSERT_TRUE(waitForVideoPage(opener));
        EXPECT_EQ(opener->assets().count("../escape"), 1u);
        EXPECT_EQ(admob.assetRequests().size(), std::size_t(round));
    }
    // Nothing was written outside the cache directory.
    EXPECT_FALSE(platform::fileExists(AdMobImageCache::sharedCache()->cacheDirectory() + "/../escape"));
}

TEST_F(OpenerAssetsTest, UnusableURLsStillLetTheVideoPageShowOnce) {
    // An empty URL and a malformed one are skipped, and the one good asset is still loaded.
    auto opener = movieWithAssets(R"({"a":{"u":""},"b":{"u":"http://[bad"},"c":{"u":")" + asset("c.png") + R"("}})");
    opener->loadVideoPlayer();
    ASSERT_TRUE(waitForVideoPage(opener));
    settle();
    // After settling, the video page has still shown exactly once.
    EXPECT_EQ(opener->videoPlayerDisplayCount(), 1);
    EXPECT_EQ(opener->assets().count("c"), 1u);
}

TEST_F(OpenerAssetsTest, ALaunchThatWaitedForAnAssetGoesWhenTheAssetEnds) {
    // The server holds this asset's bytes until released, so the movie's assets stay loading.
    auto movie = movieWithAssets(R"({"splash":{"u":")" + admob.urlFor("/held/splash.png") + R"("}})");
    movie->loadVideoPlayer();
    auto map = AdMobOpener::initWithDictionaryPublisherDelegate(
        platform::Value::dictionary({{"a", platform::Value("map")}, {"u", platform::Value("http://127.0.0.1:9/map")}}), wrapper);
    {
        platform::ReaderTap tap;  // as the page's gate runs it: on the reader's tap on the ad
        map->open();
    }
    // One request means the held asset has reached the server.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return admob.server().requestCount() == 1; }, 10));
    settle();
    auto opened = [] { return platform::Application::sharedApplication()->openedURLs(); };
    // While the asset is held, the map opener's launch waits and no URL is opened.
    EXPECT_TRUE(opened().empty());
    admob.releaseHeldPixels();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !opened().empty(); }, 10));
    EXPECT_EQ(opened(), std::vector<std::string>{"http://127.0.0.1:9/map"});
    // Once the asset ends, the map URL opens and the movie's video page shows once.
    EXPECT_EQ(movie->videoPlayerDisplayCount(), 1);
}

}  // namespace
}  // namespace admob_test
