/*
 * Exercises the ad cache database through its shared instance and, where the API gives no view,
 * through raw SQL on the cache's own connection via rows(). The tests cover the exact schema of a
 * fresh file and the columns added to an old one, opening while another connection holds a lock, a
 * round trip of every column, queries by slot type and size, expiry, names that would collide with
 * the caches' own files, cleaning of the cache folder, run counters, ad instruction updates and
 * the shared instance's lifetime. A test that needs the file opened anew drops the held instance
 * and calls relaunch() before asking for a new one, because the instance lives only while
 * something holds it.
 */
#include "src/ads/medialets/ads/mm_cached_ad_database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "platform/foundation/class_registry.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/old_style_plist.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/image.h"
#include "src/ads/medialets/ads/medialets_ad_server.h"
#include "src/ads/medialets/ads/mm_cached_close_button_database.h"
#include "tests/src/ads/medialets/ads/value_literals.h"
#include "tests/src/ads/medialets/analytics/medialets_test.h"

using medialets::SQLiteStatement;
using platform::Value;

namespace {

// Builds the smallest ad the tests need from an ID and a slot type; the distant-future end date
// keeps it out of retrieveExpiredAds and deleteExpiredAds unless a test sets an earlier date.
std::shared_ptr<MMCachedAd> adNamed(const std::string& id, int slotType = 3) {
    auto ad = MMCachedAd::initWithDictionary(dict({{"adID", id}, {"adSlotType", slotType}}));
    ad->endDate = platform::Date::distantFuture();
    return ad;
}

// Keeps the order the cache returned so tests can check ordering; an absent list gives an empty
// vector and an ad without an ID shows as "(none)".
std::vector<std::string> idsOf(const std::optional<std::vector<std::shared_ptr<MMCachedAd>>>& ads) {
    std::vector<std::string> ids;
    if (ads)
        for (const auto& ad : *ads) ids.push_back(ad->adID.value_or("(none)"));
    return ids;
}

}  // namespace

class MMCachedAdDatabaseTest : public MedialetsTest {
protected:
    // Holding this pointer keeps the shared instance open; tests reset it to close the file before
    // relaunch().
    std::shared_ptr<MMCachedAdDatabase> cache = MMCachedAdDatabase::sharedInstance();

    // Reads the first column of each result row as text, with SQL NULL as the string "NULL"; a
    // statement that fails to prepare fails the test with the cache's error message and yields an
    // empty vector.
    std::vector<std::string> rows(const std::string& sql) {
        std::vector<std::string> out;
        SQLiteStatement query = cache->prepare(sql);
        EXPECT_TRUE(query.isValid()) << cache->errorMessage();
        while (query.step() == SQLiteStatement::Step::Row) out.push_back(query.textColumn(0).value_or("NULL"));
        return out;
    }

    // The folder holds both the SQLite file and one folder per cached ad.
    static std::string folder() { return MedialetsAdServer::cachedAdsFolderPath(); }
    // An ASSERT inside this void helper returns only from the helper, so the calling test goes on
    // after a failed creation.
    static void makeFolder(const std::string& name) { ASSERT_TRUE(platform::createDirectory(folder() + "/" + name)); }
};

// Compares the CREATE statements exactly as sqlite_master stores them, ordered by rowid, so any
// change to column order, spacing or table creation order shows up here.
TEST_F(MMCachedAdDatabaseTest, AFreshFileHasTheFourTablesAsTheFormatWritesThem) {
    EXPECT_TRUE(MMCachedAdDatabase::databaseExists());
    // The database path for this name and subdirectory lands inside the same folder the ad server
    // uses for ad folders.
    EXPECT_EQ(MMSQLite3DB::databasePath("MMAdCache", "Medialets/MMAdCache"), folder() + "/MMAdCache.sql");
    EXPECT_EQ(
        rows("SELECT sql FROM sqlite_master WHERE type = 'table' ORDER BY rowid"),
        (std::vector<std::string>{
            "CREATE TABLE cachedAds ( adID CHAR(50) NOT NULL PRIMARY KEY, fetchTimestamp REAL NOT NULL, "
            "lastModTimestamp REAL, lastDisplayTimestamp REAL, adType INTEGER NOT NULL, adSlotType INTEGER NOT NULL, "
            "adClipType INTEGER NOT NULL, width INT NOT NULL, height INT NOT NULL, expandedWidth INT, expandedHeight "
            "INT, image BLOB, imageName TEXT, clickThroughURLString TEXT, htmlResources TEXT, otherResources TEXT, "
            "impressions INT NOT NULL, maxImpressions INT NOT NULL, maxRunImpressions INT NOT NULL, startTimestamp "
            "REAL, endTimestamp REAL, displayTimeSlices TEXT, blockList TEXT, slotTargetKey TEXT, slotTargetNames "
            "TEXT, slotTargetKeywords TEXT, avcClassName TEXT, mainFile TEXT, expandedMainFile TEXT, expandedTitle "
            "TEXT, isTest INT NOT NULL, adVersion INT, minimumNetwork TEXT, displaysCloseButton INT, closeButtonLibID "
            "TEXT, closeButtonOrientation INT, adWeight FLOAT, trackingPixels TEXT, notForAdRotation INT, "
            "transparentBackground INT)",
            "CREATE TABLE runImpressions ( adID CHAR(50) NOT NULL PRIMARY KEY, impressions INT NOT NULL)",
            "CREATE TABLE runForecasting ( adSlotID CHAR(50) NOT NULL PRIMARY KEY, requests INT NOT NULL, currentadID "
            "TEXT, adSlotType INTEGER NOT NULL, blockList TEXT, slotTargetKeywords TEXT, adSlotWidth INTEGER NOT NULL, "
            "adSlotHeight INTEGER NOT NULL)",
            "CREATE TABLE webViewLocating ( currentWebView CHAR(50) NOT NULL PRIMARY KEY, requests INT NOT NULL, "
            "currentadID TEXT, adSlotType INTEGER NOT NULL, blockList TEXT, slotTargetKeywords TEXT, adSlotID "
            "CHAR(50), adSlotWidth INTEGER NOT NULL, adSlotHeight INTEGER NOT NULL)"}));
    // SQLite records no sql text for the automatic index it builds for each PRIMARY KEY, so the IS
    // NOT NULL filter leaves only the three explicit indexes.
    EXPECT_EQ(rows("SELECT sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY rowid"),
              (std::vector<std::string>{"CREATE INDEX adIDIndx ON cachedAds(adID)",
                                        "CREATE INDEX adSlotTypeIndx ON cachedAds(adSlotType)",
                                        "CREATE INDEX lastDisplayIndx ON cachedAds(lastDisplayTimestamp)"}));
}

// Builds a file in an older layout, 26 columns in cachedAds and 7 in webViewLocating with one
// stored ad, then opens it through the cache to see which columns are added.
TEST_F(MMCachedAdDatabaseTest, AnOldFileGainsTheLaterColumnsInOrder) {
    // The shared instance must be released first, or sharedInstance would hand back the already
    // open file instead of opening the old one.
    cache.reset();
    relaunch();
    platform::removeItem(MMSQLite3DB::databasePath("MMAdCache", "Medialets/MMAdCache"));
    {
        MMSQLite3DB old("MMAdCache", "Medialets/MMAdCache");
        ASSERT_TRUE(old.executeScript(
            "CREATE TABLE cachedAds ( adID CHAR(50) NOT NULL PRIMARY KEY, fetchTimestamp REAL NOT NULL, lastModTimestamp "
            "REAL, lastDisplayTimestamp REAL, adType INTEGER NOT NULL, adSlotType INTEGER NOT NULL, adClipType INTEGER "
            "NOT NULL, width INT NOT NULL, height INT NOT NULL, image BLOB, imageName TEXT, clickThroughURLString TEXT, "
            "htmlResources TEXT, otherResources TEXT, impressions INT NOT NULL, maxImpressions INT NOT NULL, "
            "maxRunImpressions INT NOT NULL, startTimestamp REAL, endTimestamp REAL, displayTimeSlices TEXT, blockList "
            "TEXT, slotTargetKey TEXT, slotTargetKeywords TEXT, avcClassName TEXT, mainFile TEXT, isTest INT NOT NULL);"
            "CREATE TABLE webViewLocating ( currentWebView CHAR(50) NOT NULL PRIMARY KEY, requests INT NOT NULL, "
            "currentadID TEXT, adSlotType INTEGER NOT NULL, blockList TEXT, slotTargetKeywords TEXT, adSlotID CHAR(50));"
            "INSERT INTO cachedAds VALUES ('old', 1, 0, 0, 1, 3, 0, 320, 50, NULL, '', '', NULL, NULL, 0, 5, 5, 0, "
            "4000000000, '', '', '', '', '', 'index.html', 0);"));
    }
    // Opening the shared instance is what migrates the file; the assertions below read its result.
    cache = MMCachedAdDatabase::sharedInstance();
    // Column ids count from 0, so cid >= 26 lists exactly the columns added after the 26 original
    // ones, in the order migration appends them, which differs from the fresh-file order where
    // expandedWidth follows height.
    EXPECT_EQ(rows("SELECT name FROM pragma_table_info('cachedAds') WHERE cid >= 26"),
              (std::vector<std::string>{"adVersion", "minimumNetwork", "expandedMainFile", "expandedWidth",
                                        "expandedHeight", "displaysCloseButton", "expandedTitle", "slotTargetNames",
                                        "closeButtonLibID", "closeButtonOrientation", "adWeight", "trackingPixels",
                                        "notForAdRotation", "transparentBackground"}));
    // The same check for webViewLocating, whose 7 original columns take ids 0 to 6.
    EXPECT_EQ(rows("SELECT name FROM pragma_table_info('webViewLocating') WHERE cid >= 7"),
              (std::vector<std::string>{"adSlotWidth", "adSlotHeight"}));
    // The row written before migration still loads; a column added later reads as absent.
    auto old = cache->adWithID("old");
    ASSERT_TRUE(old);
    EXPECT_EQ(old->mainFile, "index.html");
    EXPECT_FALSE(old->closeButtonLibID);
}

// A raw sqlite3 connection takes an EXCLUSIVE lock on the cache file before the cache reopens it.
TEST_F(MMCachedAdDatabaseTest, OpeningWhileAnotherConnectionHoldsTheFileWaitsOnce) {
    cache.reset();
    relaunch();
    const std::string path = MMSQLite3DB::databasePath("MMAdCache", "Medialets/MMAdCache");
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
    // Clearing the log makes the counts below see only this opening.
    log.clear();
    cache = MMCachedAdDatabase::sharedInstance();
    // The cache reports itself usable even though it could not read the locked file.
    EXPECT_TRUE(cache->dbOK());
    EXPECT_EQ(linesContaining("is locked by another connection; its opening goes on without waiting"), 1u);
    // Columns that could not be read are not taken for missing ones.
    EXPECT_EQ(linesContaining("adding column"), 0u);
    // A write while the lock is held fails and is logged as something to fetch again, rather than
    // blocking.
    EXPECT_FALSE(cache->insertCachedAd(*adNamed("held")));
    EXPECT_TRUE(log.contains("*MMT* insert ad failed: 'database is locked'; it is fetched again at the next check."));
    // After the other connection commits and closes, writes succeed; only "free" is stored because
    // the locked insert left no row.
    ASSERT_EQ(sqlite3_exec(other, "COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    EXPECT_TRUE(cache->insertCachedAd(*adNamed("free")));
    EXPECT_EQ(idsOf(cache->retrieveAllAds()), std::vector<std::string>{"free"});
}

// Fills every key the control dictionary knows, stores the ad, reads it back by ID and compares
// each field, then checks which fields an update rewrites.
TEST_F(MMCachedAdDatabaseTest, EveryColumnRoundTrips) {
    // A 4 by 2 bitmap encoded as PNG; its size after reading shows the image blob was stored and
    // decoded.
    auto bitmap = platform::Bitmap::create(4, 2);
    Value control = dict({
        {"adID", "ad-1"},
        {"adVersion", 3},
        {"mainFile", "index.html"},
        {"expandedMainFile", "full.html"},
        {"expandedTitle", "Full"},
        {"fetchDate", 1700000000.5},
        {"lastModDate", 1700000100},
        {"adType", 4},
        {"adSlotType", 3},
        {"clipType", 2},
        {"expandedWidth", 480},
        {"expandedHeight", 320},
        {"image", *platform::ImagePNGRepresentation(*platform::Image::imageWithCGImage(bitmap))},
        {"imageName", "ad.png"},
        {"clickThroughURLString", "http://127.0.0.1/?a='1'"},
        {"htmlResources", dict({{"count", 2}, {"blob", platform::dataFromString("ab")}})},
        {"otherResources", dict({{"k", "v"}})},
        {"maxImpressions", 9},
        {"maxRunImpressions", 4},
        {"startDate", 1600000000},
        {"endDate", 1900000000},
        {"displayTimeSlices", Value::array({dict({{"startTime", 60}})})},
        {"blockList", Value::array({Value("a'b")})},
        {"slotTargetKey", "key"},
        {"slotTargetNames", Value::array({Value("home")})},
        {"slotTargetKeywords", Value::array({Value("kw")})},
        {"avcClassName", "MMHTMLAdViewController"},
        {"isTest", true},
        {"minNetwork", "WiFiConnected"},
        {"displaysCloseButton", true},
        {"closeButtonLibID", "Skin"},
        {"closeButtonOrientation", "Horizonal"},
        {"adWeight", 2.5},
        {"trackingPixels", Value::array({Value("http://127.0.0.1/p")})},
        {"notForAdRotation", true},
        {"transparentView", true},
    });
    auto ad = MMCachedAd::initWithDictionary(control);
    // Impressions and the last display date are not among the control keys, so they are set on the
    // ad before insertion.
    ad->impressions = 1;
    ad->lastDisplayDate = platform::Date{1700000200};
    ASSERT_TRUE(cache->insertCachedAd(*ad));
    EXPECT_TRUE(log.contains("inserted ad with id: ad-1"));

    auto read = cache->adWithID("ad-1");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->adVersion, 3);
    EXPECT_EQ(read->mainFile, "index.html");
    EXPECT_EQ(read->expandedMainFile, "full.html");
    EXPECT_EQ(read->expandedTitle, "Full");
    EXPECT_EQ(read->fetchDate->seconds, 1700000000.5);
    EXPECT_EQ(read->lastModDate->seconds, 1700000100);
    EXPECT_EQ(read->lastDisplayDate->seconds, 1700000200);
    EXPECT_EQ(read->adType, 4u);
    EXPECT_EQ(read->adSlotType, 3);
    EXPECT_EQ(read->clipType, 2);
    // Width and height read back as 320 by 50 although the control dictionary has neither key.
    EXPECT_EQ(read->width, 320);
    EXPECT_EQ(read->height, 50);
    EXPECT_EQ(read->expandedWidth, 480);
    EXPECT_EQ(read->expandedHeight, 320);
    ASSERT_TRUE(read->image);
    EXPECT_EQ(read->image->size(), (platform::Size{4, 2}));
    EXPECT_EQ(read->imageName, "ad.png");
    // Single quotes in a text value come back unchanged.
    EXPECT_EQ(read->clickThroughURLString, "http://127.0.0.1/?a='1'");
    // Dictionaries come back through their text: numbers as strings, data as data.
    EXPECT_EQ(read->htmlResources, dict({{"count", "2"}, {"blob", platform::dataFromString("ab")}}));
    EXPECT_EQ(read->otherResources, dict({{"k", "v"}}));
    EXPECT_EQ(read->impressions, 1);
    EXPECT_EQ(read->maxImpressions, 9);
    EXPECT_EQ(read->maxRunImpressions, 4);
    EXPECT_EQ(read->startDate->seconds, 1600000000);
    EXPECT_EQ(read->endDate->seconds, 1900000000);
    // As with htmlResources, the number inside the stored list comes back as a string.
    EXPECT_EQ(read->displayTimeSlices, Value::array({dict({{"startTime", "60"}})}));
    EXPECT_EQ(read->blockList, Value::array({Value("a'b")}));
    EXPECT_EQ(read->slotTargetKey, "key");
    EXPECT_EQ(read->slotTargetNames, Value::array({Value("home")}));
    EXPECT_EQ(read->slotTargetKeywords, Value::array({Value("kw")}));
    EXPECT_EQ(read->avcClassName, "MMHTMLAdViewController");
    EXPECT_TRUE(read->isTest);
    EXPECT_EQ(read->minimumNetwork, 2);
    EXPECT_TRUE(read->displaysCloseButton);
    EXPECT_EQ(read->closeButtonLibID, "Skin");
    EXPECT_EQ(read->closeButtonOrientation, 1);
    // The weight is compared as a float, matching the adWeight FLOAT column.
    EXPECT_EQ(read->adWeight, 2.5f);
    EXPECT_EQ(read->trackingPixels, Value::array({Value("http://127.0.0.1/p")}));
    EXPECT_TRUE(read->notForAdRotation);
    EXPECT_TRUE(read->transparentBackground);

    // An update writes everything but the impressions and the display time.
    read->updateWithDictionary(dict({{"mainFile", "other.html"}, {"impressions", 5}, {"otherResources", dict({})}}));
    // The display date and image are changed so the read-back can show the update kept the stored
    // display date but did write the missing image.
    read->lastDisplayDate = platform::Date{1};
    read->image = nullptr;
    ASSERT_TRUE(cache->updateOrInsertCachedAd(*read));
    auto updated = cache->adWithID("ad-1");
    EXPECT_EQ(updated->mainFile, "other.html");
    // The stored count stays 1 although the update dictionary carried impressions 5.
    EXPECT_EQ(updated->impressions, 1);
    EXPECT_EQ(updated->lastDisplayDate->seconds, 1700000200);
    EXPECT_FALSE(updated->image);
    // An empty dictionary written by the update reads back as null.
    EXPECT_TRUE(updated->otherResources.isNull());
}

// Checks which stored spellings of a text or list read as absent: an empty string, "(null)" and
// "null" all do.
TEST_F(MMCachedAdDatabaseTest, EmptyAndNullTextsReadAsNone) {
    ASSERT_TRUE(cache->insertCachedAd(*adNamed("ad-1")));
    // What the file holds for a record without texts or lists.
    EXPECT_EQ(rows("SELECT quote(imageName) || quote(blockList) || quote(htmlResources) || quote(image) FROM cachedAds"),
              std::vector<std::string>{"''''NULLNULL"});
    for (const char* text : {"", "(null)", "null"}) {
        // The same statement also stores 0.05 as lastModTimestamp, which reads as no date.
        ASSERT_TRUE(cache->execute("UPDATE cachedAds SET mainFile = ?, blockList = ?, htmlResources = ?, "
                                   "lastModTimestamp = 0.05",
                                   {text, text, text}));
        auto ad = cache->adWithID("ad-1");
        EXPECT_FALSE(ad->mainFile) << text;
        EXPECT_TRUE(ad->blockList.isNull()) << text;
        EXPECT_TRUE(ad->htmlResources.isNull()) << text;
        EXPECT_FALSE(ad->lastModDate) << text;
    }
}

// Display times order the two type 6 ads as six-early (100) before six-late (300).
TEST_F(MMCachedAdDatabaseTest, SlotTypesSixAndFiveSearchEachOtherAndThenSeven) {
    const std::tuple<const char*, int, double> ads[] = {{"six-late", 6, 300}, {"six-early", 6, 100}, {"five", 5, 50},
                                                        {"seven", 7, 10},     {"three", 3, 0}};
    for (auto [id, type, shown] : ads) {
        auto ad = adNamed(id, type);
        ad->lastDisplayDate = platform::Date{shown};
        ASSERT_TRUE(cache->insertCachedAd(*ad));
    }
    // A recursive search for 6 returns its own type by ascending display time, then type 5, then
    // type 7; for 5 the first two groups swap, and 7 finds only itself.
    EXPECT_EQ(idsOf(cache->retrieveAdsForSlotTypeRecursive(6, true)),
              (std::vector<std::string>{"six-early", "six-late", "five", "seven"}));
    EXPECT_EQ(idsOf(cache->retrieveAdsForSlotTypeRecursive(5, true)),
              (std::vector<std::string>{"five", "six-early", "six-late", "seven"}));
    // Without recursion only ads of the requested type come back.
    EXPECT_EQ(idsOf(cache->retrieveAdsForSlotTypeRecursive(6, false)), (std::vector<std::string>{"six-early", "six-late"}));
    EXPECT_EQ(idsOf(cache->retrieveAdsForSlotTypeRecursive(7, true)), std::vector<std::string>{"seven"});
    // The query value is a string yet matches the integer column.
    EXPECT_EQ(idsOf(cache->retrieveAdsMatchingQueryDictionary(dict({{"adSlotType", "7"}}))),
              std::vector<std::string>{"seven"});
    // An empty query matches nothing rather than every ad.
    EXPECT_EQ(idsOf(cache->retrieveAdsMatchingQueryDictionary(dict({}))), std::vector<std::string>{});
    // 320.4 by 49.6 matches the type 3 ad, whose stored size is 320 by 50.
    EXPECT_EQ(idsOf(cache->retrieveAdsForSlotSize({320.4, 49.6})), std::vector<std::string>{"three"});
    // 480 by 320 matches the type 7 and type 6 ads in this order, not type 5.
    EXPECT_EQ(idsOf(cache->retrieveAdsForSlotSize({480, 320})), (std::vector<std::string>{"seven", "six-early", "six-late"}));
    EXPECT_EQ(cache->retrieveAllAds()->size(), 5u);
}

// impressions equal to maxImpressions (2 of 2) hide the ad from adWithID and slot searches, while
// haveAdWithID still sees the row.
TEST_F(MMCachedAdDatabaseTest, AnExhaustedAdIsKnownButNotFound) {
    auto ad = adNamed("ad-1");
    ad->maxImpressions = 2;
    ad->impressions = 2;
    ASSERT_TRUE(cache->insertCachedAd(*ad));
    EXPECT_FALSE(cache->adWithID("ad-1"));
    EXPECT_TRUE(cache->haveAdWithID("ad-1"));
    EXPECT_TRUE(cache->retrieveAdsForSlotTypeRecursive(3, true)->empty());
    EXPECT_FALSE(cache->haveAdWithID("ad-2"));
}

// Stores lastModDate 1000 and probes the window around it.
TEST_F(MMCachedAdDatabaseTest, LastModificationMatchesStrictlyWithinThirtySeconds) {
    auto ad = adNamed("ad-1");
    ad->lastModDate = platform::Date{1000};
    ad->adVersion = 3;
    ASSERT_TRUE(cache->insertCachedAd(*ad));
    // The fractional cases show the window is not symmetric about 1000: 1029.9 lies inside, while
    // 970.5, only 29.5 seconds away, lies outside.
    const std::pair<double, bool> cases[] = {{1000, true}, {1029, true}, {971, true}, {1030, false},
                                             {970, false}, {1029.9, true}, {970.5, false}};
    for (auto [seconds, have] : cases)
        EXPECT_EQ(cache->haveAdWithIDAndLastModDate("ad-1", platform::Date{seconds}), have) << seconds;
    // With no date to compare, any stored ad with this ID matches.
    EXPECT_TRUE(cache->haveAdWithIDAndLastModDate("ad-1", std::nullopt));
    EXPECT_TRUE(cache->haveAdWithIDAndVersion("ad-1", 3));
    EXPECT_FALSE(cache->haveAdWithIDAndVersion("ad-1", 4));
}

TEST_F(MMCachedAdDatabaseTest, AnAdWithoutAnEndDateNeverExpires) {
    auto unbounded = adNamed("unbounded");
    unbounded->endDate = std::nullopt;  // stored as 0
    auto over = adNamed("over");
    // One second in the past is enough to count as expired.
    over->endDate = platform::Date{platform::Date::now().seconds - 1};
    for (const auto& ad : {unbounded, over}) {
        ASSERT_TRUE(cache->insertCachedAd(*ad));
        // Each ad gets a folder so the test can see which folder deleteExpiredAds removes.
        makeFolder(*ad->adID);
    }
    // Only the ad with a past end date is listed; a stored end of 0 is not taken as an expiry.
    EXPECT_EQ(cache->retrieveExpiredAds(), std::vector<std::string>{"over"});
    cache->deleteExpiredAds();
    EXPECT_TRUE(platform::fileExists(folder() + "/unbounded"));
    EXPECT_FALSE(platform::fileExists(folder() + "/over"));
    EXPECT_TRUE(log.contains("deleted folder for expired ad: over"));
}

// Ad IDs and skin names come from servers and name folders beside the caches' own files.
TEST_F(MMCachedAdDatabaseTest, NamesOfTheCachesOwnFilesAreRefused) {
    // Names of both caches' database files, their journal, WAL and shared-memory companions and
    // damaged copies, plus a hidden name and "."; each would name a file beside the ad folders.
    const std::vector<std::string> hostile = {
        "MMAdCache.sql",          "MMAdCache.sql-journal",          "MMAdCache.sql-wal", "MMAdCache.sql-shm",
        "MMAdCache.sql.damaged",  "MMCloseButtonCache.sql",         "MMCloseButtonCache.sql-journal",
        "MMCloseButtonCache.sql-wal", "MMCloseButtonCache.sql.damaged-journal", ".hidden", "."};
    // A kept ad and a stored skin serve as witnesses that none of the refused names touched the
    // real database files.
    auto skins = MMCachedCloseButtonDatabase::sharedInstance();
    ASSERT_TRUE(cache->insertCachedAd(*adNamed("kept")));
    ASSERT_TRUE(skins->insertCachedCloseButton(MMCachedCloseButton::fromSkinPropertyList("Skin", Value())));
    for (const std::string& name : hostile) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(MMCachedAd::isValidAdID(name));
        auto ad = adNamed(name);
        // An end date of 1 makes the ad expired, so deleteExpiredAds would reach its folder if
        // insertion were allowed.
        ad->endDate = platform::Date{1};
        EXPECT_FALSE(cache->insertCachedAd(*ad));
        // No folder path is computed for a refused ID.
        EXPECT_EQ(ad->path(), std::nullopt);
        // A row an earlier version stored, long expired.
        ASSERT_TRUE(cache->execute(
            "INSERT INTO cachedAds (adID, fetchTimestamp, adType, adSlotType, adClipType, width, height, impressions, "
            "maxImpressions, maxRunImpressions, isTest, endTimestamp) VALUES (?, 0, 0, 3, 0, 0, 0, 0, 9, 9, 0, 1);",
            {name}));
        // Deleting a skin by such a name logs a refusal instead of removing anything.
        skins->deleteCachedCloseButtonWithID(name);
        EXPECT_TRUE(log.contains("error deleting cached close button folder (" + name + "): not a valid name"));
    }
    // Both passes meet every planted row; each name is refused once, so the count equals the 11
    // names in the list.
    cache->deleteExpiredAds();
    cache->cleanUpCacheFolder();
    EXPECT_EQ(linesContaining("not a valid ad ID"), hostile.size());

    // Releasing both instances and relaunching reopens both files; finding "kept" and "Skin" shows
    // neither database file was deleted.
    cache = nullptr;
    skins = nullptr;
    relaunch();
    EXPECT_TRUE(MMCachedAdDatabase::sharedInstance()->haveAdWithID("kept"));
    EXPECT_TRUE(MMCachedCloseButtonDatabase::sharedInstance()->haveCloseButtonWithName("Skin"));
}

// Sets up an ad with a row and a folder, a folder without a row, a stray file and a live rollback
// journal, then cleans the folder.
TEST_F(MMCachedAdDatabaseTest, CleaningTheFolderKeepsTheDatabaseItsJournalAndAdsWithRows) {
    ASSERT_TRUE(cache->insertCachedAd(*adNamed("kept")));
    makeFolder("kept");
    makeFolder("orphan");
    ASSERT_TRUE(platform::writeFileAtomically(folder() + "/stray.txt", std::string_view("x")));
    // Another connection is half way through a write, so the journal is live.
    MMCachedAdDatabase writer;
    // The open transaction with a written row is what makes SQLite keep the -journal file on disk.
    auto transaction = writer.beginTransaction();
    ASSERT_TRUE(transaction.began());
    ASSERT_TRUE(writer.insertCachedAd(*adNamed("pending")));
    ASSERT_TRUE(platform::fileExists(folder() + "/MMAdCache.sql-journal"));

    cache->cleanUpCacheFolder();
    // Three entries remain: the ad folder with a row, the database file and its journal.
    EXPECT_EQ(platform::contentsOfDirectory(folder()).value_or(std::vector<std::string>{}).size(), 3u);
    for (const char* name : {"kept", "MMAdCache.sql", "MMAdCache.sql-journal"})
        EXPECT_TRUE(platform::fileExists(folder() + "/" + name)) << name;
    // A folder without a matching row and a plain file are both treated as orphans.
    EXPECT_TRUE(log.contains("deleting orphaned item from cache folder: orphan"));
    EXPECT_TRUE(log.contains("deleting orphaned item from cache folder: stray.txt"));
    // The commit succeeding shows the journal was left in place under the writer.
    EXPECT_TRUE(transaction.commit());
    EXPECT_TRUE(cache->haveAdWithID("pending"));
}

// An increment that creates a row answers false; one that counts an existing row up answers true.
TEST_F(MMCachedAdDatabaseTest, RunCountersAnswerYesWhenTheyCountAnExistingRowUp) {
    EXPECT_FALSE(cache->incrementRunImpressionsForAdWithID("ad-1"));
    EXPECT_TRUE(cache->incrementRunImpressionsForAdWithID("ad-1"));
    EXPECT_EQ(cache->runImpressionsForAdID("ad-1"), 2);
    // An unknown ID counts as 0 rather than failing.
    EXPECT_EQ(cache->runImpressionsForAdID("ad-2"), 0);
    EXPECT_EQ(cache->runImpressionData(), Value::array({dict({{"adID", "ad-1"}, {"impressions", 2}})}));

    Value blocked = Value::array({Value("x")});
    // The first forecasting call creates the "home" row and answers false, even with an empty ad
    // ID.
    EXPECT_FALSE(cache->incrementRunForecastingForAdSlotID("home", "", 3, {320, 50}, Value(), Value()));
    // The second call counts up, replaces the current ad with "ad-1" and stores the block list and
    // the new width.
    EXPECT_TRUE(cache->incrementRunForecastingForAdSlotID("home", "ad-1", 3, {300.7, 75}, blocked, Value()));
    EXPECT_EQ(cache->runForecastingData(), dict({{"home", 2}}));
    EXPECT_EQ(cache->retrieveCurrentAdForSlotName("home"), "ad-1");
    // The list is stored as its old-style property list text, absent keywords as "(null)", and
    // 300.7 as width 300.
    EXPECT_EQ(rows("SELECT blockList || '|' || slotTargetKeywords || '|' || adSlotWidth FROM runForecasting"),
              std::vector<std::string>{"(\n    x\n)|(null)|300"});

    // Both calls share web view "view-1" but name different slots, so the second counts up the
    // same row and its slot ID "news's", apostrophe included, replaces "home".
    EXPECT_FALSE(cache->incrementWebViewLocatingForAdSlotID("home", "", 3, {320, 50}, Value(), Value(), "view-1"));
    EXPECT_TRUE(cache->incrementWebViewLocatingForAdSlotID("news's", "ad-1", 3, {320, 50}, blocked, blocked, "view-1"));
    auto slot = cache->slotWithWebView("view-1");
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->requests, 2);
    EXPECT_EQ(slot->adID, "ad-1");
    EXPECT_EQ(slot->adSlotID, "news's");
    EXPECT_EQ(slot->blockList, blocked);
    EXPECT_EQ(slot->adSlotWidth, 320);
    EXPECT_FALSE(cache->slotWithWebView("view-2"));

    // Each clear answers true once its table is emptied.
    EXPECT_TRUE(cache->clearRunImpressions());
    EXPECT_TRUE(cache->clearRunForecasting());
    EXPECT_TRUE(cache->clearWebViewLocating());
    EXPECT_EQ(cache->runImpressionsForAdID("ad-1"), 0);
    EXPECT_EQ(cache->runForecastingData(), dict({}));
}

TEST_F(MMCachedAdDatabaseTest, WebViewSlotsClear) {
    cache->incrementWebViewLocatingForAdSlotID("home", "", 3, {320, 50}, Value(), Value(), "view-1");
    cache->incrementWebViewLocatingForAdSlotID("news", "", 3, {320, 50}, Value(), Value(), "view-2");
    EXPECT_TRUE(cache->clearWebViewLocating());
    EXPECT_FALSE(cache->slotWithWebView("view-1"));
    EXPECT_FALSE(cache->slotWithWebView("view-2"));
}

// A trigger that aborts every delete makes the clear fail; the failure is logged with SQLite's
// message and the row stays.
TEST_F(MMCachedAdDatabaseTest, AClearThatDoesNotFinishIsAFailure) {
    cache->incrementWebViewLocatingForAdSlotID("home", "", 3, {320, 50}, Value(), Value(), "view-1");
    ASSERT_TRUE(cache->executeScript("CREATE TRIGGER keep BEFORE DELETE ON webViewLocating "
                                     "BEGIN SELECT RAISE(ABORT, 'kept'); END;"));
    EXPECT_FALSE(cache->clearWebViewLocating());
    EXPECT_TRUE(log.contains("Error clearing webViewLocating: 'kept'."));
    EXPECT_TRUE(cache->slotWithWebView("view-1"));
}

TEST_F(MMCachedAdDatabaseTest, AdInstructionsUpdateKnownAdsOnly) {
    ASSERT_TRUE(cache->insertCachedAd(*adNamed("ad-1")));
    // The cache is reached through the class registry, as the instruction sender finds it.
    auto receiver = platform::ClassRegistry::objectOf<MedialetsAdInstructionsReceiver>(kMedialetsAdCacheClassName);
    ASSERT_TRUE(receiver);
    // Five inputs: an old-style list for a known ad, one for an unknown ad, one without adID, text
    // that does not parse, and an XML list for the known ad.
    receiver->updateAdInfo({"{ adID = \"ad-1\"; adWeight = 3; }",
                            "{ adID = \"unknown\"; adWeight = 4; }",
                            "{ adWeight = 5; }",
                            "not a property list (",
                            "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>adID</key><string>ad-1</string>"
                            "<key>maxImpressions</key><integer>8</integer></dict></plist>"});
    auto ad = cache->adWithID("ad-1");
    EXPECT_EQ(ad->adWeight, 3.0f);
    EXPECT_EQ(ad->maxImpressions, 8);
    // An instruction for an unknown ID does not create the ad.
    EXPECT_FALSE(cache->haveAdWithID("unknown"));
    // Two inputs are applied, while the control-update line appears four times.
    EXPECT_EQ(linesContaining("updated ad info:"), 2u);
    EXPECT_EQ(linesContaining("ad control update from EC:"), 4u);
}

TEST_F(MMCachedAdDatabaseTest, IDsAreValuesAndMustNameAFolderInTheCache) {
    // An ID holding quotes and SQL text is stored as a bound value; the table survives and the ad
    // reads back.
    auto quoted = adNamed("it's'); DROP TABLE cachedAds; --");
    ASSERT_TRUE(cache->updateOrInsertCachedAd(*quoted));
    ASSERT_TRUE(cache->adWithID(*quoted->adID));
    // The first increment for a new ID creates the row and so answers false, leaving a count of 1.
    EXPECT_FALSE(cache->incrementRunImpressionsForAdWithID(*quoted->adID));
    EXPECT_EQ(cache->runImpressionsForAdID(*quoted->adID), 1);

    // Folder "x" is what "../x" would reach if the ID were taken as a path.
    makeFolder("x");
    // Each path-like or empty ID is refused with a log line, and deleting it removes neither "x"
    // nor the cache folder.
    for (const char* id : {"../x", "..", ".", "", "a/b"}) {
        EXPECT_FALSE(cache->updateOrInsertCachedAd(*adNamed(id))) << id;
        EXPECT_TRUE(log.contains(std::string("attempted to add an ad without a valid ID: ") + id)) << id;
        cache->deleteCachedAdWithID(id);
    }
    // A default-built ad has no ID and is logged as "(null)".
    MMCachedAd noID;
    EXPECT_FALSE(cache->insertCachedAd(noID));
    EXPECT_TRUE(log.contains("attempted to add an ad without a valid ID: (null)"));
    EXPECT_TRUE(platform::fileExists(folder() + "/x"));
    EXPECT_TRUE(platform::fileExists(folder()));
    // Only the quoted ad is stored.
    EXPECT_EQ(cache->retrieveAllAds()->size(), 1u);
}

TEST_F(MMCachedAdDatabaseTest, ACloseButtonWithoutANameGetsTheDefaultSkinRequested) {
    // The skin library points at an address that serves nothing, so the requested skin stays in
    // the active download list for the check below.
    defaults()->setObjectForKey("file:///no-library-server", "MMLibServerURL");
    auto ad = adNamed("ad-1");
    // An ad that shows a close button but names no skin gets the default skin name on insert, and
    // that skin is requested.
    ad->displaysCloseButton = true;
    ASSERT_TRUE(cache->insertCachedAd(*ad));
    EXPECT_EQ(cache->adWithID("ad-1")->closeButtonLibID, "PageCurlCornerCloseAd1");
    EXPECT_EQ(MedialetsAdServer::activeCloseButtonDownloads(), std::vector<std::string>{"PageCurlCornerCloseAd1"});

    // A blank name written straight into the table is repaired by fixCloseButtonNameValues.
    ASSERT_TRUE(cache->execute("UPDATE cachedAds SET closeButtonLibID = ''"));
    cache->fixCloseButtonNameValues();
    EXPECT_EQ(cache->adWithID("ad-1")->closeButtonLibID, "PageCurlCornerCloseAd1");
}

TEST_F(MMCachedAdDatabaseTest, ImpressionsAndSelectionsAreWrittenThrough) {
    auto ad = adNamed("ad-1");
    ASSERT_TRUE(cache->insertCachedAd(*ad));
    // Recording on the in-memory ad writes both the impressions column and the run counter.
    ad->recordImpression();
    ad->recordImpression();
    EXPECT_EQ(cache->adWithID("ad-1")->impressions, 2);
    EXPECT_EQ(cache->runImpressionsForAdID("ad-1"), 2);
    // Advancing the clock 5 seconds makes the selection time differ from the insert time.
    clock.advance(5);
    ad->recordSelection();
    EXPECT_EQ(cache->adWithID("ad-1")->lastDisplayDate->seconds, platform::Date::now().seconds);
}

// sharedInstance returns the held instance; once released the instance ends, and the next call
// opens a working one.
TEST_F(MMCachedAdDatabaseTest, TheSharedInstanceLivesWhileHeld) {
    EXPECT_EQ(MMCachedAdDatabase::sharedInstance(), cache);
    std::weak_ptr<MMCachedAdDatabase> first = cache;
    cache.reset();
    EXPECT_TRUE(first.expired());
    cache = MMCachedAdDatabase::sharedInstance();
    EXPECT_TRUE(cache->dbOK());
}

// A className beside resourceDict sets the view controller class.
TEST_F(MMCachedAdDatabaseTest, FromADictionaryTheClassNameWins) {
    ASSERT_TRUE(cache->updateOrInsertCachedAdFromDictionary(
        dict({{"resourceDict", dict({{"adID", "ad-1"}, {"mainFile", "a.png"}})}, {"className", "Custom"}})));
    EXPECT_EQ(cache->adWithID("ad-1")->avcClassName, "Custom");
    // Without className the same ad falls back to MMImageAdViewController, replacing "Custom".
    ASSERT_TRUE(cache->updateOrInsertCachedAdFromDictionary(dict({{"resourceDict", dict({{"adID", "ad-1"}, {"mainFile", "a.png"}})}})));
    EXPECT_EQ(cache->adWithID("ad-1")->avcClassName, "MMImageAdViewController");
}
