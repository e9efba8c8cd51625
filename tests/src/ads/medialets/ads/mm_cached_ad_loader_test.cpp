/*
 * Drives the ad and close-button loaders against a loopback HTTP server serving fixed zip bundles,
 * then checks the databases, the cache folder, notifications, log lines and requests. A download,
 * when it succeeds, is expanded into the cache folder, recorded in the database and announced
 * through kMMNewAdDidDownloadNotification, whose ad IDs the fixture collects. Asynchronous loaders
 * are waited on by running the current run loop until loading() turns false or 10 seconds pass.
 * The fixture counts the temporary directory at start so each test can check that neither success
 * nor failure leaves a file there.
 */
#include "src/ads/medialets/ads/mm_cached_ad_loader.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "platform/foundation/file_system.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "platform/ui/application.h"
#include "src/ads/medialets/ads/medialets_ad_server.h"
#include "src/ads/medialets/ads/mm_cached_ad_database.h"
#include "src/ads/medialets/ads/mm_cached_close_button_database.h"
#include "src/ads/medialets/ads/mm_cached_close_button_loader.h"
#include "tests/src/ads/medialets/ads/ad_bundle_zip.h"
#include "tests/src/ads/medialets/analytics/medialets_test.h"
#include "tests/support/net/loopback_http_server.h"
#include "tests/support/zip_builder.h"

using platform::Value;
using testsupport::HTTPServerResponse;

namespace {

// Wraps zip entries into a 200 response with a zip content type.
HTTPServerResponse zipResponse(const std::vector<testsupport::ZipEntry>& entries) {
    return HTTPServerResponse::text(200, zipOf(entries), "application/zip");
}

// Counts entries in the sandbox temporary directory; tests compare it with the count taken at
// setup.
std::size_t temporaryFiles() {
    return std::size_t(std::distance(std::filesystem::directory_iterator(platform::Sandbox::temporaryDirectory()), {}));
}

}  // namespace

class MMCachedAdLoaderTest : public MedialetsTest {
protected:
    MMCachedAdLoaderTest() {
        // The server is started before any route is added or any URL is built from it.
        start();
        server.route("/ads/ad-1/bundle.zip", zipResponse({{"ad-1/index.html", "<html/>"}}));
        server.route("/ads/ad-2/bundle.zip", zipResponse({{"ad-2/index.html", "<html/>"}}));
        // This bundle's only entry climbs out of its folder with "../".
        server.route("/ads/evil/bundle.zip", zipResponse({{"ad-1/../../x", "evil"}}));
        server.route("/ads/text.zip", HTTPServerResponse::text(200, "not a zip"));
        // The plist key "verticalAdAsset " carries a trailing space, yet the test below reads
        // v.png as verticalImageName.
        server.route("/closebuttons/Skin.zip",
                     zipResponse({{"Skin/Skin.plist", "{ horizonalWidth = 30; \"verticalAdAsset \" = v.png; }"},
                                  {"Skin/v.png", "png"}}));
        // The bundle holds a folder "Other" rather than one named after the requested skin.
        server.route("/closebuttons/Misnamed.zip", zipResponse({{"Other/Other.plist", "{}"}}));
        // The shared int serves only as the observer's identity for the registration.
        platform::NotificationCenter::defaultCenter().addObserver(
            observer, kMMNewAdDidDownloadNotification, nullptr,
            [this](const platform::Notification& n) { announced.push_back(*n.objectAs<MMCachedAd>()->adID); });
        // Taken after setup so files already present do not count.
        baseline = temporaryFiles();
    }

    // Returns false if the condition is still unmet after 10 seconds.
    bool waitFor(const std::function<bool()>& done) { return platform::RunLoop::current().runUntil(done, 10.0); }

    testsupport::LoopbackHTTPServer server;
    std::shared_ptr<int> observer = std::make_shared<int>(0);
    std::vector<std::string> announced;
    std::size_t baseline = 0;
};

TEST_F(MMCachedAdLoaderTest, ABundleIsExpandedRecordedAndAnnounced) {
    auto loader = MMCachedAdLoader::create();
    Value control = Value::dictionary({{"adID", "ad-1"}, {"adSlotType", 3}, {"mainFile", "index.html"}});
    ASSERT_TRUE(loader->downloadAdWithVersionControlPlistFromURL("ad-1", 2, control, server.url("/ads/ad-1/bundle.zip")));
    // The call returns while the download is still running.
    EXPECT_TRUE(loader->loading());
    ASSERT_TRUE(waitFor([&] { return !loader->loading(); }));
    auto ad = MMCachedAdDatabase::sharedInstance()->adWithID("ad-1");
    ASSERT_TRUE(ad);
    EXPECT_EQ(ad->adVersion, 2);
    EXPECT_EQ(ad->mainFile, "index.html");
    EXPECT_TRUE(platform::fileExists(MedialetsAdServer::cachedAdsFolderPath() + "/ad-1/index.html"));
    EXPECT_EQ(announced, std::vector<std::string>{"ad-1"});
    // The downloaded zip does not remain in the temporary directory.
    EXPECT_EQ(temporaryFiles(), baseline);

    // The same version again: no download, the control applied.
    control.set("mainFile", "other.html");
    // The same version applies the control without a request, even to an unrouted URL.
    EXPECT_TRUE(MMCachedAdLoader::create()->downloadAdWithVersionControlPlistFromURL("ad-1", 2, control, server.url("/x")));
    EXPECT_EQ(MMCachedAdDatabase::sharedInstance()->adWithID("ad-1")->mainFile, "other.html");
    // With data override disabled, a lower version is refused.
    defaults()->setBoolForKey(true, "MMDisableAdDataOverride");
    EXPECT_FALSE(MMCachedAdLoader::create()->downloadAdWithVersionControlPlistFromURL("ad-1", 1, control, server.url("/x")));
    // Only the first bundle was ever requested.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(MMCachedAdLoaderTest, FailedDownloadsChangeNothingAndLeaveNoFile) {
    // A missing file, a body that is not a zip, and a zip whose entry escapes its folder.
    const char* paths[] = {"/missing.zip", "/ads/text.zip", "/ads/evil/bundle.zip"};
    for (const char* path : paths) {
        auto loader = MMCachedAdLoader::create();
        loader->downloadAdWithVersionControlPlistFromURL("ad-1", 1, Value::dictionary({{"adID", "ad-1"}}),
                                                         server.url(path));
        ASSERT_TRUE(waitFor([&] { return !loader->loading(); })) << path;
        EXPECT_FALSE(MMCachedAdDatabase::sharedInstance()->haveAdWithID("ad-1")) << path;
        EXPECT_EQ(temporaryFiles(), baseline) << path;
    }
    // Each of the three failures logs one connection failure and one fetch failure.
    EXPECT_EQ(linesContaining("Ad Server connection failed"), 3u);
    EXPECT_EQ(linesContaining("MMADAdFetchFail"), 3u);
    EXPECT_TRUE(announced.empty());
    // Not a web address: refused before any connection.
    auto loader = MMCachedAdLoader::create();
    loader->downloadAdWithVersionControlPlistFromURL("ad-1", 1, Value(), "file:///etc/passwd");
    EXPECT_FALSE(loader->loading());
    EXPECT_TRUE(log.contains("can't create a connection for file:///etc/passwd"));
}

TEST_F(MMCachedAdLoaderTest, ABundleTheLockedCacheCannotStoreFailsTheFetch) {
    auto cache = MMCachedAdDatabase::sharedInstance();
    // Another connection holds the cache's write lock for the whole download.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(MMSQLite3DB::databasePath(MMCachedAdDatabase::DBName, MMCachedAdDatabase::DBSubdir).c_str(), &other),
              SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock, so the cache can read but cannot record the ad.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);
    auto loader = MMCachedAdLoader::create();
    loader->downloadAdWithVersionControlPlistFromURL("ad-1", 1, Value::dictionary({{"adID", "ad-1"}}),
                                                     server.url("/ads/ad-1/bundle.zip"));
    // The lock is released before the ASSERT so a timeout does not leave the other connection
    // open.
    const bool ended = waitFor([&] { return !loader->loading(); });
    sqlite3_exec(other, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(announced.empty());
    EXPECT_EQ(linesContaining("MMADAdFetchFail"), 1u);
    EXPECT_FALSE(cache->haveAdWithID("ad-1"));
}

// Both bundles are named bundle.zip, so their temporary files must not collide.
TEST_F(MMCachedAdLoaderTest, TwoBundlesOfTheSameFileNameLoadAtOnce) {
    auto first = MMCachedAdLoader::create();
    auto second = MMCachedAdLoader::create();
    first->downloadAdWithVersionControlPlistFromURL("ad-1", 1, Value(), server.url("/ads/ad-1/bundle.zip"));
    second->downloadAdWithVersionControlPlistFromURL("ad-2", 1, Value(), server.url("/ads/ad-2/bundle.zip"));
    ASSERT_TRUE(waitFor([&] { return !first->loading() && !second->loading(); }));
    EXPECT_TRUE(MMCachedAdDatabase::sharedInstance()->haveAdWithID("ad-1"));
    EXPECT_TRUE(MMCachedAdDatabase::sharedInstance()->haveAdWithID("ad-2"));
    EXPECT_EQ(temporaryFiles(), baseline);
}

TEST_F(MMCachedAdLoaderTest, TheLastModificationDecidesWithinThirtySeconds) {
    auto ad = MMCachedAd::initWithDictionary(Value::dictionary({{"adID", "ad-1"}, {"lastModDate", 1000}}));
    ASSERT_TRUE(MMCachedAdDatabase::sharedInstance()->insertCachedAd(*ad));
    // 1029 lies within 30 seconds of the stored 1000, so no download starts and false is returned.
    EXPECT_FALSE(MMCachedAdLoader::create()->loadAdWithLastModDateAndURL("ad-1", platform::Date{1029},
                                                                         server.url("/ads/ad-1/bundle.zip")));
    auto loader = MMCachedAdLoader::create();
    // 1030 is outside the window, so the bundle is fetched, giving the single request.
    EXPECT_TRUE(loader->loadAdWithLastModDateAndURL("ad-1", platform::Date{1030}, server.url("/ads/ad-1/bundle.zip")));
    ASSERT_TRUE(waitFor([&] { return !loader->loading(); }));
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(MMCachedAdLoaderTest, TerminationDuringADownloadCountsOneFailure) {
    auto response = zipResponse({{"ad-1/index.html", "x"}});
    // The route stalls partway, keeping the download in flight while termination is posted.
    response.stallAfter = 10;
    server.route("/stalled.zip", response);
    auto loader = MMCachedAdLoader::create();
    loader->downloadAdWithVersionControlPlistFromURL("ad-1", 1, Value(), server.url("/stalled.zip"));
    ASSERT_TRUE(waitFor([&] { return server.requests().size() == 1; }));
    // Termination is posted twice during one download.
    platform::NotificationCenter::defaultCenter().post(platform::kApplicationWillTerminateNotification);
    platform::NotificationCenter::defaultCenter().post(platform::kApplicationWillTerminateNotification);
    EXPECT_TRUE(loader->stopped());
    server.releaseStalls();
    // After the stall is released the stopped loader ends without recording the ad.
    ASSERT_TRUE(waitFor([&] { return !loader->loading(); }));
    // A loader created after the download ended also stops on termination.
    auto idle = MMCachedAdLoader::create();
    platform::NotificationCenter::defaultCenter().post(platform::kApplicationWillTerminateNotification);
    EXPECT_TRUE(idle->stopped());
    // The doubled notification still counts a single failure.
    EXPECT_EQ(linesContaining("MMADAdFetchFail"), 1u);
}

TEST_F(MMCachedAdLoaderTest, TheSynchronousLoadersFailLikeTheOthers) {
    auto persistent = MMCachedAdLoaderPersistent::create();
    // The persistent loader answers true even when the download fails, so the row check is what
    // shows the outcome.
    EXPECT_TRUE(persistent->downloadAdWithVersionControlPlistFromURL("ad-1", 1, Value(), server.url("/missing.zip")));
    EXPECT_FALSE(MMCachedAdDatabase::sharedInstance()->haveAdWithID("ad-1"));
    EXPECT_TRUE(persistent->downloadAdWithVersionControlPlistFromURL("ad-1", 1, Value(), server.url("/ads/ad-1/bundle.zip")));
    EXPECT_TRUE(MMCachedAdDatabase::sharedInstance()->haveAdWithID("ad-1"));
    // The non-persistent loader fetches whatever the cache holds.
    auto nonPersistent = MMCachedAdLoaderNonPersistent::create();
    nonPersistent->downloadAdWithVersionControlPlistFromURL("ad-1", 1, Value(), server.url("/ads/ad-1/bundle.zip"));
    // Three requests: the missing file, the persistent download and the non-persistent one, made
    // although the ad is cached.
    EXPECT_EQ(server.requests().size(), 3u);
    EXPECT_EQ(temporaryFiles(), baseline);
}

TEST_F(MMCachedAdLoaderTest, CloseButtonSkinsAreRecordedFromTheirPropertyList) {
    // Skin downloads build their URLs from this library server setting.
    defaults()->setObjectForKey(server.url(""), "MMLibServerURL");
    auto loader = MMCachedCloseButtonLoader::create();
    loader->downloadCloseButtonFromURL("Skin", server.url("/closebuttons/Skin.zip"));
    ASSERT_TRUE(waitFor([&] { return !loader->loading(); }));
    auto skin = MMCachedCloseButtonDatabase::sharedInstance()->closebuttonWithName("Skin");
    ASSERT_TRUE(skin);
    // Values come from the plist inside the bundle's folder named after the skin.
    EXPECT_EQ(skin->horizonalWidth, 30);
    EXPECT_EQ(skin->verticalImageName, "v.png");

    auto misnamed = MMCachedCloseButtonLoader::create();
    misnamed->downloadCloseButtonFromURL("Misnamed", server.url("/closebuttons/Misnamed.zip"));
    ASSERT_TRUE(waitFor([&] { return !misnamed->loading(); }));
    // A bundle without a folder named after the skin records nothing and logs why.
    EXPECT_FALSE(MMCachedCloseButtonDatabase::sharedInstance()->haveCloseButtonWithName("Misnamed"));
    EXPECT_TRUE(log.contains("no expected folder in it"));

    auto failing = MMCachedCloseButtonLoader::create();
    failing->downloadCloseButtonFromURL("Gone", server.url("/closebuttons/Gone.zip"));
    ASSERT_TRUE(waitFor([&] { return !failing->loading(); }));
    EXPECT_FALSE(MMCachedCloseButtonDatabase::sharedInstance()->haveCloseButtonWithName("Gone"));
    EXPECT_EQ(linesContaining("MMADCloseButtonFetchFail"), 2u) << "the misnamed bundle and the missing one";
    EXPECT_EQ(temporaryFiles(), baseline);
}

TEST_F(MMCachedAdLoaderTest, TwoAdsMissingOneSkinCauseOneDownload) {
    defaults()->setObjectForKey(server.url(""), "MMLibServerURL");
    auto adServer = MedialetsAdServer::create();
    // Two requests before the skin is recorded start one download.
    adServer->verfiyThenDownloadCloseButtonByName("Skin");
    adServer->verfiyThenDownloadCloseButtonByName("Skin");
    ASSERT_TRUE(waitFor([&] { return MMCachedCloseButtonDatabase::sharedInstance()->haveCloseButtonWithName("Skin"); }));
    // Once the skin is recorded, a further request makes no new download.
    adServer->verfiyThenDownloadCloseButtonByName("Skin");
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].path, "/closebuttons/Skin.zip");
}
