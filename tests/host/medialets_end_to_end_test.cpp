// The `varnex` program on the example bundle run with the Medialets ad network. The
// application never fetches Medialets ads, so a fresh home gets its ads before the run:
// seeded through the library's cache (one image ad), or fetched from the Python Medialets
// peer by the library itself, as a host application of the library would do it; the strip
// at the bottom of the feed list then shows the ad.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <functional>

#include "platform/foundation/file_system.h"
#include "platform/foundation/format.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/script_literal.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/singletons.h"
#include "platform/ui/application.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/image.h"
#include "src/ads/medialets/ads/medialets_ad_manager.h"
#include "src/ads/medialets/ads/medialets_ad_server.h"
#include "src/ads/medialets/ads/mm_cached_ad.h"
#include "src/ads/medialets/ads/mm_cached_ad_database.h"
#include "src/ads/medialets/ads/mm_cached_close_button_database.h"
#include "src/ads/medialets/analytics/medialets_analytics_manager.h"
#include "src/ads/medialets/analytics/mm_broadcaster.h"
#include "tests/host/example_bundle_copy.h"
#include "tests/host/host_run.h"
#include "tests/support/net/medialets_tracking_peer.h"

namespace {

// One 300 by 75 image ad of the strip's slot type (2), shown by the image controller.
void seedImageAd(const std::string& home) {
    ASSERT_TRUE(platform::Sandbox::configure({VARNEX_EXAMPLE_BUNDLE_DIR, home, ""}));
    {
        using platform::Value;
        auto ad = MMCachedAd::initWithDictionary(Value::dictionary({{"adID", "host-image-ad"},
                                                                    {"adSlotType", 2},
                                                                    {"width", 300},
                                                                    {"height", 75},
                                                                    {"mainFile", "banner.png"},
                                                                    {"endDate", 4000000000.0}}));
        ASSERT_TRUE(MMCachedAdDatabase::sharedInstance()->updateOrInsertCachedAd(*ad));
        const std::string folder = MedialetsAdServer::cachedAdsFolderPath() + "/host-image-ad";
        ASSERT_TRUE(platform::createDirectory(folder));
        auto png = platform::ImagePNGRepresentation(*platform::Image::imageWithCGImage(platform::Bitmap::create(300, 75)));
        ASSERT_TRUE(png);
        ASSERT_TRUE(platform::writeFileAtomically(folder + "/banner.png",
                                                  std::string_view(reinterpret_cast<const char*>(png->data()), png->size())));
    }
    platform::Singletons::dropAll();
    platform::Sandbox::reset();
}

TEST(HostMedialets, TheStripShowsTheImageAdSeededInTheHome) {
    ScratchFolder home;
    seedImageAd(home.path());
    HostRun run = runHost({"--home", home.path(), "--ad-type", "medialets"});
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    std::string list = screenAfter(run.out, "launch");
    EXPECT_TRUE(has(list, "        View (0, 318, 320, 49)\n          MedialetsAdView (0, 0, 320, 50)\n"
                          "            MMClippedImageView (0, 0, 320, 50) image=300x75\n"))
        << list;
    EXPECT_FALSE(has(list, "CustomAdView")) << list;
}

TEST(HostMedialets, AnEmptyAdCacheIsSaidInTheLog) {
    ScratchFolder home;
    HostRun run = runHost({"--home", home.path(), "--ad-type", "medialets"});
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_TRUE(has(run.err, "the Medialets ad cache has no ad for the slot iphone_Top_Stories: the strip stays empty"))
        << run.err;
    EXPECT_FALSE(has(screenAfter(run.out, "launch"), "MedialetsAdView")) << run.out;
}

// ---- An ad fetched by the library

constexpr const char* kHTMLAdID = "host-html-ad";

// A copy of the example bundle whose Info.plist names the peer as the tracking, ad and
// library server, with broadcast debugging on: otherwise the filler's own termination
// upload, under an hour old, would hold back the run's.
void copyBundleForPeer(const std::string& bundle, const testsupport::MedialetsTrackingPeer& peer) {
    ASSERT_NE(copyExampleBundle(bundle), 0);
    auto info = platform::readPropertyListFile(bundle + "/Info.plist");
    ASSERT_TRUE(info);
    info->set("MMTrackingServerURL", peer.url());
    info->set("MMAdServerURL", peer.baseURL() + "/ad");
    info->set("MMLibServerURL", peer.baseURL() + "/lib");
    info->set("MMBroadcastDebugLevel", MedialetsLogging::debugValue());
    ASSERT_TRUE(platform::writePropertyListFile(bundle + "/Info.plist", *info, platform::PropertyListFormat::XML));
}

// The peer's slot-zero list: one HTML banner of the strip's slot type, shown with a
// close-button skin (so it shows only once that skin is cached too), and a tracking pixel.
void serveHTMLAd(testsupport::MedialetsTrackingPeer& peer) {
    const std::string control = platform::format(
        "{ adID = %@; adVersion = 1; adSlotType = 2; adType = 0; width = 320; height = 50; mainFile = index.html; "
        "endDate = \"2099-12-31 23:59:59\"; avcClassName = MMHTMLAdViewController; displaysCloseButton = YES; "
        "closeButtonLibID = Corner; trackingPixels = (\"%@/pixel?r=[MM_RANDOM]\"); }",
        kHTMLAdID, peer.baseURL());
    ASSERT_TRUE(peer.serveSlotZero(
        platform::format(R"([{"adID": "%@", "adVersion": 1, "bundleURL": "%@/ads/%@.zip", "adControlPlist": %@}])",
                         kHTMLAdID, peer.baseURL(), kHTMLAdID, platform::scriptStringLiteral(control))));
    ASSERT_TRUE(peer.serveZip(platform::format("/ads/%@.zip", kHTMLAdID),
                              {{std::string(kHTMLAdID) + "/index.html",
                                "<html><body><p>Varnex Daily, now on your wrist</p></body></html>"}}));
    ASSERT_TRUE(peer.serveZip("/lib/closebuttons/Corner.zip",
                              {{"Corner/Corner.plist", "{ horizonalWidth = 30; verticalWidth = 30; }"}}));
}

// One launch of a host application of the library on the home: the tracker and the ad
// manager started (the cache load at once), running until `done`, then terminated.
bool launchLibraryHost(const std::function<bool()>& done) {
    bool finished = false;
    {
        MedialetsAnalyticsManager::sharedInstance()->initializeWithAppIDAppVersionLocationManagerLocationTracking(
            std::string("example-site"), std::string("1.0"), nullptr, false);
        MedialetsAdServer::setCacheLoadAttemptIntervalToZero();
        MedialetsAdManager::sharedInstance();
        finished = platform::RunLoop::main().runUntil(
            [&] { return done() && MedialetsAdServer::cacheLoadsInFlight() == 0; }, 60);
        platform::Application::sharedApplication()->terminate();
        const bool uploaded = platform::RunLoop::main().runUntil(
            [] { return MMBroadcaster::asynchronousUploadsInFlight() == 0; }, 60);
        finished = finished && uploaded;
    }
    platform::Singletons::dropAll();
    return finished;
}

// The library fills the home's ad cache from the peer. It asks for the skins of the ads
// already cached after each cache load, so the ad comes at the first launch and its skin
// at the second.
void fillAdCache(const std::string& bundle, const std::string& home) {
    ASSERT_TRUE(platform::Sandbox::configure({bundle, home, ""}));
    EXPECT_TRUE(launchLibraryHost([] { return MMCachedAdDatabase::sharedInstance()->haveAdWithID(kHTMLAdID); }));
    EXPECT_TRUE(launchLibraryHost(
        [] { return MMCachedCloseButtonDatabase::sharedInstance()->haveCloseButtonWithName("Corner"); }));
    platform::Sandbox::reset();
}

// The rows `sql` selects from a database file, read with plain SQLite, as text.
std::vector<std::vector<std::string>> selectRows(const std::string& path, const std::string& sql) {
    std::vector<std::vector<std::string>> rows;
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << path << ": " << sqlite3_errmsg(db);
    } else {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::vector<std::string>& row = rows.emplace_back();
            for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                const unsigned char* text = sqlite3_column_text(statement, column);
                row.push_back(text ? reinterpret_cast<const char*>(text) : "");
            }
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

// The event keys of the last run of a decoded upload.
std::vector<std::string> lastRunEventKeys(const platform::Value& upload) {
    std::vector<std::string> keys;
    const platform::Value& runs = upload["batch"]["runs"];
    if (runs.count() == 0) return keys;
    const platform::Value& events = runs[runs.count() - 1]["events"];
    for (std::size_t i = 0; i < events.count(); ++i) keys.push_back(events[i]["key"].stringValue());
    return keys;
}

TEST(HostMedialets, AnAdTheLibraryFetchedShowsCountsItsImpressionAndIsTrackedAtExit) {
    testsupport::MedialetsTrackingPeer peer;
    ASSERT_GT(peer.port(), 0) << peer.startError();
    ScratchFolder scratch;
    const std::string bundle = scratch.file("bundle"), home = scratch.file("home");
    copyBundleForPeer(bundle, peer);
    serveHTMLAd(peer);
    fillAdCache(bundle, home);
    const std::size_t fillerUploads = peer.requestsTo("/event").size();
    ASSERT_EQ(fillerUploads, 2u) << "one termination upload per launch of the filler";

    // The strip shows the cached page; the visibility check, once a second, counts the impression.
    HostRun run = runHost({"--bundle", bundle, "--home", home, "--ad-type", "medialets", "--script", "-"}, "wait 1.1\n");
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    std::string list = screenAfter(run.out, "launch");
    EXPECT_TRUE(has(list, "        View (0, 318, 320, 49)\n          MedialetsAdView (0, 0, 320, 50)\n"
                          "            WebView (0, 0, 320, 50) url=\"file://localhost/"))
        << list;
    EXPECT_TRUE(has(list, "/Library/Medialets/MMAdCache/host-html-ad/\" text=\"Varnex Daily, now on your wrist\"")) << list;

    const auto impressions = selectRows(home + "/Library/Medialets/MMAdCache/MMAdCache.sql",
                                        "SELECT impressions FROM cachedAds WHERE adID = 'host-html-ad'");
    EXPECT_EQ(impressions, (std::vector<std::vector<std::string>>{{"1"}}));
    const auto pixels = peer.requestsTo("/pixel");
    ASSERT_EQ(pixels.size(), 1u);
    EXPECT_FALSE(has(pixels[0]["path"].stringValue(), "[MM_RANDOM]")) << pixels[0]["path"].stringValue();

    // The run's termination upload, read by the peer.
    const auto uploads = peer.requestsTo("/event");
    ASSERT_EQ(uploads.size(), fillerUploads + 1);
    EXPECT_TRUE(uploads.back()["error"].isNull()) << uploads.back()["error"].stringValue();
    const auto keys = lastRunEventKeys(uploads.back());
    for (const char* key : {"UIApplicationDidFinishLaunchingNotification", "UIApplicationWillTerminateNotification"})
        EXPECT_NE(std::find(keys.begin(), keys.end(), key), keys.end()) << key;

    // The ad's event, completed at termination, waits in the queue file.
    const auto viewed = selectRows(home + "/Library/Medialets/MMTracking/MMTracking.sql",
                                   "SELECT adID, adExit, stringValues FROM v2TrackedEvents WHERE eventType = 'MMAdViewed'");
    ASSERT_EQ(viewed.size(), 1u);
    EXPECT_EQ(viewed[0][0], kHTMLAdID);
    EXPECT_EQ(viewed[0][1], "4");
    EXPECT_TRUE(has(viewed[0][2], "iphone_Top_Stories")) << viewed[0][2];
}

}  // namespace
