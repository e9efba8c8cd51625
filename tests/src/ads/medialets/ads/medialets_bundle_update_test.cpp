// An ad's update through the loader: only a bundle that brings the ad's folder is recorded.
#include <gtest/gtest.h>

#include "platform/foundation/file_system.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "src/ads/medialets/ads/medialets_ad_server.h"
#include "src/ads/medialets/ads/mm_cached_ad_database.h"
#include "src/ads/medialets/ads/mm_cached_ad_loader.h"
#include "tests/src/ads/medialets/ads/ad_bundle_zip.h"
#include "tests/src/ads/medialets/analytics/medialets_test.h"
#include "tests/support/net/loopback_http_server.h"

using platform::Value;
using testsupport::HTTPServerResponse;

class MedialetsBundleUpdateTest : public MedialetsTest {
protected:
    MedialetsBundleUpdateTest() {
        start();
        // Counts each new-ad announcement, whatever object posts it. `observer` serves as the
        // registration's identity.
        platform::NotificationCenter::defaultCenter().addObserver(
            observer, kMMNewAdDidDownloadNotification, nullptr, [this](const platform::Notification&) { ++announced; });
    }

    void serve(const std::string& path, const std::string& bytes) {
        server.route(path, HTTPServerResponse::text(200, bytes, "application/zip"));
    }
    // Loads what `path` serves as version `version` of ad-1; whether the loader ended.
    bool load(int version, const std::string& path) {
        // A new loader for each call asks for ad-1 at `version`, with a control dictionary holding
        // only adID. The result only tells whether loading ended within the limit of 10, not
        // whether the update was kept.
        auto loader = MMCachedAdLoader::create();
        loader->downloadAdWithVersionControlPlistFromURL("ad-1", version, Value::dictionary({{"adID", "ad-1"}}),
                                                         server.url(path));
        return platform::RunLoop::current().runUntil([&] { return !loader->loading(); }, 10);
    }
    // Dereferences ad-1's row, so it is only used after the first load has stored it.
    static int storedVersion() { return MMCachedAdDatabase::sharedInstance()->adWithID("ad-1")->adVersion; }
    static std::string page() {
        // Missing page reads as "".
        return platform::readFileString(MedialetsAdServer::cachedAdsFolderPath() + "/ad-1/index.html").value_or("");
    }

    testsupport::LoopbackHTTPServer server;
    std::shared_ptr<int> observer = std::make_shared<int>(0);
    int announced = 0;
};

TEST_F(MedialetsBundleUpdateTest, OnlyABundleBringingTheAdsFolderIsRecordedAsTheUpdate) {
    const std::string whole = zipOf({{"ad-1/index.html", std::string(3000, '2')}});
    // An archive that brings only another folder, the first half of a valid archive, and an
    // archive with no entries.
    const char* const refused[] = {"/another-folder-only.zip", "/cut.zip", "/no-entries.zip"};
    serve(refused[0], zipOf({{"ad-1-v2/index.html", "v2"}}));
    serve(refused[1], whole.substr(0, whole.size() / 2));
    serve(refused[2], zipOf({}));
    serve("/v1.zip", zipOf({{"ad-1/index.html", "v1"}}));
    serve("/v2.zip", zipOf({{"ad-1/index.html", "v2"}, {".old/x", "x"}}));

    // Version 1 sets the baseline: stored version 1, page "v1", one announcement.
    ASSERT_TRUE(load(1, "/v1.zip"));
    ASSERT_EQ(storedVersion(), 1);
    ASSERT_EQ(announced, 1);
    for (const char* path : refused) {
        SCOPED_TRACE(path);
        // Cleared each round so that the one fetch-failure line counted belongs to this attempt.
        log.clear();
        // Loading must end, yet the version, the page and the announcement count stay as version 1
        // left them.
        ASSERT_TRUE(load(2, path));
        EXPECT_EQ(storedVersion(), 1);
        EXPECT_EQ(page(), "v1");
        EXPECT_EQ(announced, 1);
        EXPECT_TRUE(log.contains("refused archive"));
        EXPECT_EQ(linesContaining("MMADAdFetchFail"), 1u);
    }

    // Entries named like the expansion's own places do not stand in the update's way.
    ASSERT_TRUE(load(2, "/v2.zip"));
    // The extra ".old/x" entry does not stop the update: version 2 is stored, the page changes and
    // a second announcement comes.
    EXPECT_EQ(storedVersion(), 2);
    EXPECT_EQ(page(), "v2");
    EXPECT_EQ(announced, 2);
}
