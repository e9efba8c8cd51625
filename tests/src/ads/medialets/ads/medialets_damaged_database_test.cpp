// A damaged database file of any of the library's three databases (the tracking queue, the
// ad cache, the close-button cache) is set aside at opening, and the next row is stored in a
// new file.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

#include "platform/foundation/file_system.h"
#include "platform/foundation/sandbox.h"
#include "src/ads/medialets/ads/medialets_ad_server.h"
#include "src/ads/medialets/ads/mm_cached_ad_database.h"
#include "src/ads/medialets/ads/mm_cached_close_button_database.h"
#include "src/ads/medialets/analytics/medialets_tracked_event_database.h"
#include "tests/src/ads/medialets/analytics/medialets_test.h"

namespace {

std::string garbage() { return std::string(4096, '\x5a'); }

// A real database file with a few pages of rows, its second half cut off.
std::string cutDatabase() {
    const std::string path = platform::Sandbox::temporaryDirectory() + "/whole.sql";
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db,
                           "CREATE TABLE filler (b BLOB);"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 64) "
                           "INSERT INTO filler SELECT zeroblob(1000) FROM n;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    std::string bytes = platform::readFileString(path).value_or("");
    platform::removeItem(path);
    return bytes.substr(0, bytes.size() / 2);
}

}  // namespace

class DamagedDatabaseTest : public MedialetsTest {};

TEST_F(DamagedDatabaseTest, ADamagedFileIsSetAsideAndANewOneStarted) {
    struct Database {
        const char* name;
        std::string folder;
        std::string file;
        // Opens the database as the library does and stores one row; true when it went in.
        std::function<bool()> storeARow;
    };
    const Database databases[] = {
        {"tracking queue", platform::Sandbox::libraryDirectory() + "/Medialets/MMTracking", "MMTracking.sql",
         [] {
             start();
             manager()->trackEvent("tap");
             auto queued = manager()->trackedEventDB()->retrieveQueuedEvents();
             return queued && !queued->empty() && queued->back().eventType == "tap";
         }},
        {"ad cache", MedialetsAdServer::cachedAdsFolderPath(), "MMAdCache.sql",
         [] {
             auto ad = MMCachedAd::initWithDictionary(platform::Value::dictionary({{"adID", "ad-1"}, {"adSlotType", 3}}));
             return MMCachedAdDatabase::sharedInstance()->insertCachedAd(*ad);
         }},
        {"close-button cache", MedialetsAdServer::cachedCloseButtonsFolderPath(), "MMCloseButtonCache.sql",
         [] {
             return MMCachedCloseButtonDatabase::sharedInstance()->insertCachedCloseButton(
                 MMCachedCloseButton::fromSkinPropertyList("Skin", platform::Value()));
         }},
    };
    const std::pair<const char*, std::string> damages[] = {{"garbage", garbage()}, {"cut", cutDatabase()}};
    for (const Database& database : databases) {
        for (const auto& [damage, bytes] : damages) {
            SCOPED_TRACE(std::string(database.name) + ", " + damage);
            relaunch();
            log.clear();
            const std::string file = database.folder + "/" + database.file;
            ASSERT_TRUE(platform::createDirectory(database.folder));
            ASSERT_TRUE(platform::writeFileAtomically(file, std::string_view(bytes)));

            EXPECT_TRUE(database.storeARow());
            EXPECT_EQ(platform::readFileString(file + ".damaged"), bytes);
            EXPECT_EQ(linesContaining("is damaged"), 1u);
            EXPECT_TRUE(log.contains("*MMT* database '" + file + "' is damaged"));
        }
    }
}
