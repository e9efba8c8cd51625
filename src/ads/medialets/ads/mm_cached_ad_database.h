// MMCachedAdDatabase: the SQLite store of the ad cache, Library/Medialets/MMAdCache/
// MMAdCache.sql, beside the ads' folders. Four tables: one row per cached ad (cachedAds),
// impressions counted in the current run (runImpressions), ad requests per slot for
// forecasting (runForecasting) and the slot each ad web view holds (webViewLocating).
//
// The ad server reads qualified ads from it, the bundle loaders write new and updated ads,
// records write their impressions and display times through it, and the tracking uploader
// hands it the tracking server's ad instructions (updateAdInfo) by its class name
// "MMCachedAdDatabase" in the platform's class registry.
//
// Every value is bound (IDs, URLs, keyword lists, slot and skin names come from servers);
// the stored text is the file format's: dates REAL seconds since 1970 (0 for none), lists
// and dictionaries old-style property-list text, other texts the string or "" for none,
// the image PNG bytes. Each statement commits alone. An ad ID names the ad's folder, so
// one that is not a single path component is never written and never deleted.
//
//   auto cache = MMCachedAdDatabase::sharedInstance();
//   cache->updateOrInsertCachedAd(*MMCachedAd::initWithDictionary(control));
//   auto banners = cache->retrieveAdsForSlotTypeRecursive(3, true);
//
// Shared while held: every sharedInstance() answers the live instance, and the next one
// after the last holder let go opens the file again. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/foundation/value.h"
#include "platform/ui/geometry.h"
#include "src/ads/medialets/ads/mm_cached_ad.h"
#include "src/ads/medialets/ads/mm_slot_data.h"
#include "src/ads/medialets/analytics/medialets_ad_instructions.h"
#include "src/ads/medialets/analytics/mm_sqlite3_db.h"

class MMCachedAdDatabase : public MMSQLite3DB, public MedialetsAdInstructionsReceiver {
public:
    static constexpr const char* DBName = "MMAdCache";
    static constexpr const char* DBSubdir = "Medialets/MMAdCache";
    static constexpr const char* DefaultCloseButtonName = "PageCurlCornerCloseAd1";

    static std::shared_ptr<MMCachedAdDatabase> sharedInstance();
    // Opens the file, creates the tables and adds the columns later versions brought.
    MMCachedAdDatabase();

    static bool databaseExists();
    // Makes "MMCachedAdDatabase" known to the class registry (done when the library loads).
    static void registerClass();

    bool createTables() override;
    bool createAdsTable();
    void upgradeTables();

    // ---- Writing ads
    bool updateOrInsertCachedAd(MMCachedAd& ad);
    // A record of the dictionary's "resourceDict", its controller class from "className".
    bool updateOrInsertCachedAdFromDictionary(const platform::Value& dictionary);
    bool insertCachedAd(MMCachedAd& ad);
    bool updateCachedAd(MMCachedAd& ad);
    bool saveImpressionDataForAd(const MMCachedAd& ad);
    bool saveSelectionDateForAd(const MMCachedAd& ad);
    void updateAdInfo(const std::vector<std::string>& adInstructions) override;

    // ---- Reading ads (nullopt when the query failed)
    // Not found once its impressions reached its limit.
    std::shared_ptr<MMCachedAd> adWithID(const std::string& adID);
    // Oldest display first; types 5 and 6 with `recursive` add the other and then type 7.
    std::optional<std::vector<std::shared_ptr<MMCachedAd>>> retrieveAdsForSlotTypeRecursive(int slotType, bool recursive);
    std::optional<std::vector<std::shared_ptr<MMCachedAd>>> retrieveAdsForSlotSize(platform::Size size);
    std::optional<std::vector<std::shared_ptr<MMCachedAd>>> retrieveAdsMatchingQueryDictionary(const platform::Value& query);
    std::optional<std::vector<std::shared_ptr<MMCachedAd>>> retrieveAllAds();
    std::optional<std::vector<std::string>> retrieveExpiredAds();
    bool haveAdWithID(const std::string& adID);
    bool haveAdWithIDAndVersion(const std::string& adID, int version);
    // A stored last-modification time strictly within 30 s of the date's whole second.
    bool haveAdWithIDAndLastModDate(const std::string& adID, const std::optional<platform::Date>& lastModDate);

    // ---- Deleting
    bool deleteAllAds();
    void deleteExpiredAds();
    // Removes the ad's folder; the row stays.
    void deleteCachedAdWithID(const std::string& adID);
    // Removes every item of the cache folder without a row, except the database and its journal.
    void cleanUpCacheFolder();
    void emptyCacheFolder();
    void fixCloseButtonNameValues();
    void fixCloseButtonValues();

    // ---- Run counters (YES when an existing row was counted up, NO after an insert or a failure)
    int runImpressionsForAdID(const std::string& adID);
    // This run's impressions of every ad shown in it, read in one query.
    std::unordered_map<std::string, int> allRunImpressions();
    bool incrementRunImpressionsForAdWithID(const std::string& adID);
    bool incrementRunForecastingForAdSlotID(const std::string& adSlotID, const std::string& currentAdID, int adSlotType,
                                            platform::Size adSlotSize, const platform::Value& blockList,
                                            const platform::Value& slotTargetKeywords);
    bool incrementWebViewLocatingForAdSlotID(const std::string& adSlotID, const std::string& currentAdID,
                                             int adSlotType, platform::Size adSlotSize,
                                             const platform::Value& blockList,
                                             const platform::Value& slotTargetKeywords,
                                             const std::string& currentWebView);
    std::optional<MMSlotData> slotWithWebView(const std::string& currentWebView);
    std::optional<std::string> retrieveCurrentAdForSlotName(const std::string& slotName);
    // Slot name to request count, for slots with requests; null when the query failed.
    platform::Value runForecastingData();
    // [{"adID", "impressions"}] of ads with impressions; null when the query failed.
    platform::Value runImpressionData();
    bool clearRunImpressions();
    bool clearRunForecasting();
    bool clearWebViewLocating();

private:
    std::optional<std::vector<std::shared_ptr<MMCachedAd>>> adsOfQuery(const std::string& whereClause,
                                                                       const std::vector<medialets::SQLiteValue>& values,
                                                                       const char* failureFormat);
    std::optional<std::vector<std::shared_ptr<MMCachedAd>>> readAds(const std::string& whereClause,
                                                                    const std::vector<medialets::SQLiteValue>& values,
                                                                    const char* failureFormat);
    // Runs the insert or update, once more on a new file when the old one was damaged.
    bool writeAd(const std::string& sql, const std::vector<medialets::SQLiteValue>& values, const char* what);
    bool countIsNonZero(const std::string& sql, const std::vector<medialets::SQLiteValue>& values);
    // Gives an ad that shows a close button without naming one the default skin.
    static void nameDefaultCloseButton(MMCachedAd& ad);
    bool clearTable(const char* sql, const char* prepareFailure, const char* stepFailure);
};
