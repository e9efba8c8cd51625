/*
 * Keeps the ad cache's records in SQLite: the insert, update and full-row select are built once
 * from the shared column list, so a record's bound values and a row's decoding follow one column
 * order. Writes go through writeAd and reads through adsOfQuery, both wrapped in withRecovery.
 * Deletion removes ad folders from the cache folder, not rows. The constructor creates the tables
 * and then adds later columns before finishOpening. sharedInstance keeps only a weak reference in
 * a registry slot, so callers share one live instance.
 */
#include "src/ads/medialets/ads/mm_cached_ad_database.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/class_registry.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/singletons.h"
#include "src/ads/medialets/ads/medialets_ad_server.h"
#include "src/ads/medialets/ads/mm_cached_ad_columns.h"
#include "src/ads/medialets/analytics/medialets_analytics_manager.h"

using medialets::SQLiteStatement;
using medialets::SQLiteValue;
using platform::Value;
using Log = MedialetsAnalyticsManager;

namespace {

// The schema as the file format has it, word for word.
constexpr const char* kCreateTables[] = {
    "CREATE TABLE IF NOT EXISTS cachedAds ( adID CHAR(50) NOT NULL PRIMARY KEY, fetchTimestamp REAL NOT NULL, "
    "lastModTimestamp REAL, lastDisplayTimestamp REAL, adType INTEGER NOT NULL, adSlotType INTEGER NOT NULL, "
    "adClipType INTEGER NOT NULL, width INT NOT NULL, height INT NOT NULL, expandedWidth INT, expandedHeight INT, "
    "image BLOB, imageName TEXT, clickThroughURLString TEXT, htmlResources TEXT, otherResources TEXT, impressions "
    "INT NOT NULL, maxImpressions INT NOT NULL, maxRunImpressions INT NOT NULL, startTimestamp REAL, endTimestamp "
    "REAL, displayTimeSlices TEXT, blockList TEXT, slotTargetKey TEXT, slotTargetNames TEXT, slotTargetKeywords "
    "TEXT, avcClassName TEXT, mainFile TEXT, expandedMainFile TEXT, expandedTitle TEXT, isTest INT NOT NULL, "
    "adVersion INT, minimumNetwork TEXT, displaysCloseButton INT, closeButtonLibID TEXT, closeButtonOrientation INT, "
    "adWeight FLOAT, trackingPixels TEXT, notForAdRotation INT, transparentBackground INT);CREATE INDEX IF NOT "
    "EXISTS adIDIndx ON cachedAds(adID); CREATE INDEX IF NOT EXISTS adSlotTypeIndx ON cachedAds(adSlotType); CREATE "
    "INDEX IF NOT EXISTS lastDisplayIndx ON cachedAds(lastDisplayTimestamp);",
    "CREATE TABLE IF NOT EXISTS runImpressions ( adID CHAR(50) NOT NULL PRIMARY KEY, impressions INT NOT NULL);",
    "CREATE TABLE IF NOT EXISTS runForecasting ( adSlotID CHAR(50) NOT NULL PRIMARY KEY, requests INT NOT NULL, "
    "currentadID TEXT, adSlotType INTEGER NOT NULL, blockList TEXT, slotTargetKeywords TEXT, adSlotWidth INTEGER NOT "
    "NULL, adSlotHeight INTEGER NOT NULL);",
    "CREATE TABLE IF NOT EXISTS webViewLocating ( currentWebView CHAR(50) NOT NULL PRIMARY KEY, requests INT NOT "
    "NULL, currentadID TEXT, adSlotType INTEGER NOT NULL, blockList TEXT, slotTargetKeywords TEXT, adSlotID "
    "CHAR(50), adSlotWidth INTEGER NOT NULL, adSlotHeight INTEGER NOT NULL);",
};

// Joins each(column) over all 40 columns, with the separator only before the second and later
// items; captureless lambdas convert to the function pointer. With ", " and a lambda answering "?"
// this gives "?, ?, …, ?", forty marks.
std::string joined(const char* separator, const char* (*each)(const char*)) {
    std::string out;
    for (const char* column : medialets::kCachedAdColumns) {
        if (!out.empty()) out += separator;
        out += each(column);
    }
    return out;
}

// Built once on first use; the trailing space lets readAds append a where clause directly, and
// retrieveAllAds appends just ";".
const std::string& fullRowQuery() {
    static const std::string sql = "SELECT " + joined(", ", [](const char* c) { return c; }) + " FROM cachedAds ";
    return sql;
}

// Forty names and forty placeholders in kCachedAdColumns order, which is the order
// cachedAdColumnValues binds.
const std::string& insertAdStatement() {
    static const std::string sql = "INSERT INTO cachedAds (" + joined(", ", [](const char* c) { return c; }) +
                                   ") VALUES (" + joined(", ", [](const char*) { return "?"; }) + ");";
    return sql;
}

// The update leaves the ID (its key), the impressions and the display time as they are.
bool updatedByUpdate(std::string_view column) {
    return column != "adID" && column != "impressions" && column != "lastDisplayTimestamp";
}

// Thirty-seven "column = ?" pairs (40 columns less the three kept) plus the where placeholder, 38
// in all; updateValues must bind in exactly this order.
const std::string& updateStatement() {
    static const std::string sql = [] {
        std::string set;
        for (const char* column : medialets::kCachedAdColumns) {
            if (!updatedByUpdate(column)) continue;
            if (!set.empty()) set += ", ";
            set += std::string(column) + " = ?";
        }
        return "UPDATE cachedAds set " + set + " where adID = ?;";
    }();
    return sql;
}

// Filters the full value list by index with the same predicate as updateStatement, so it relies on
// one value per column in column order; the ID goes last for the where clause.
std::vector<SQLiteValue> updateValues(const MMCachedAd& ad) {
    std::vector<SQLiteValue> all = medialets::cachedAdColumnValues(ad);
    std::vector<SQLiteValue> values;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (updatedByUpdate(medialets::kCachedAdColumns[i])) values.push_back(std::move(all[i]));
    values.emplace_back(ad.adID.value_or(""));
    return values;
}

// Owned by the singleton registry; the weak pointer lets the database close once the last outside
// holder lets go, while the slot itself lives on.
struct AdCacheSlot {
    std::weak_ptr<MMCachedAdDatabase> live;
};

// Runs registerClass during static initialisation; the bool exists only to force that call.
[[maybe_unused]] const bool kRegisteredByName = (MMCachedAdDatabase::registerClass(), true);

}  // namespace

// A live instance is answered as is; otherwise a new one is opened and remembered weakly, so the
// next caller after a release opens the file again.
std::shared_ptr<MMCachedAdDatabase> MMCachedAdDatabase::sharedInstance() {
    auto slot = platform::Singletons::instance<AdCacheSlot>([] { return std::make_shared<AdCacheSlot>(); });
    if (auto live = slot->live.lock()) return live;
    auto made = std::make_shared<MMCachedAdDatabase>();
    slot->live = made;
    return made;
}

// Tables are created and upgraded only on a usable connection, but finishOpening runs in both
// cases.
MMCachedAdDatabase::MMCachedAdDatabase() : MMSQLite3DB(DBName, DBSubdir) {
    if (dbOK()) {
        createTables();
        upgradeTables();
    }
    finishOpening();
}

bool MMCachedAdDatabase::databaseExists() { return databaseExistsInDocumentsSubdir(DBName, DBSubdir); }

// The registry's factory hands out the shared instance upcast to the receiver, so instructions
// arrive at the same live database other callers hold.
void MMCachedAdDatabase::registerClass() {
    platform::ClassRegistry::registerClass<MedialetsAdInstructionsReceiver>(
        kMedialetsAdCacheClassName, [] { return std::shared_ptr<MedialetsAdInstructionsReceiver>(sharedInstance()); });
}

bool MMCachedAdDatabase::createTables() { return createAdsTable(); }

// Runs the four scripts in order; the first also creates three indexes. The first failure is
// logged and stops the rest, so later tables stay uncreated.
bool MMCachedAdDatabase::createAdsTable() {
    for (const char* script : kCreateTables) {
        if (!executeScript(script)) {
            Log::logInternal("create ads table failed: '%s'", errorMessage());
            return false;
        }
    }
    return true;
}

void MMCachedAdDatabase::upgradeTables() {
    // Columns that cannot be read (another connection's lock) are not taken for missing ones.
    auto columns = columnsFromTable("cachedAds");
    if (!columns) return;
    auto has = [&](const char* column) { return std::find(columns->begin(), columns->end(), column) != columns->end(); };
    auto addIfMissing = [&](const char* definition) { addColumnIfMissing(definition, "cachedAds", *columns); };
    addIfMissing("adVersion INT");
    addIfMissing("minimumNetwork TEXT");
    // The expanded-size and close-button columns arrived together, so the four are tried only when
    // displaysCloseButton is absent; each is still checked on its own.
    if (!has("displaysCloseButton")) {
        for (const char* definition :
             {"expandedMainFile TEXT", "expandedWidth INT", "expandedHeight INT", "displaysCloseButton INT"})
            addIfMissing(definition);
    }
    addIfMissing("expandedTitle TEXT");
    addIfMissing("slotTargetNames TEXT");
    if (!has("closeButtonLibID")) {
        addIfMissing("closeButtonLibID TEXT");
        addIfMissing("closeButtonOrientation INT");
    }
    addIfMissing("adWeight FLOAT");
    addIfMissing("trackingPixels TEXT");
    addIfMissing("notForAdRotation INT");
    addIfMissing("transparentBackground INT");
    // The slot tables are upgraded independently; one whose columns cannot be read is skipped.
    for (const char* table : {"webViewLocating", "runForecasting"}) {
        auto slotColumns = columnsFromTable(table);
        if (!slotColumns) continue;
        addColumnIfMissing("adSlotWidth INT", table, *slotColumns);
        addColumnIfMissing("adSlotHeight INT", table, *slotColumns);
    }
}

// ---- Writing ads

bool MMCachedAdDatabase::updateOrInsertCachedAd(MMCachedAd& ad) {
    // An invalid ID counts as not stored, so it goes to insert, which refuses and logs it.
    auto stored = [&] { return MMCachedAd::isValidAdID(ad.adID) && haveAdWithID(*ad.adID); };
    bool update = stored();
    // A damaged file the lookup found is replaced now, and the ad looked up in what it kept.
    if (recoverConnection()) update = stored();
    return update ? updateCachedAd(ad) : insertCachedAd(ad);
}

bool MMCachedAdDatabase::updateOrInsertCachedAdFromDictionary(const Value& dictionary) {
    // The record comes from "resourceDict"; "className", when present, overrides its controller
    // class.
    auto ad = MMCachedAd::initWithDictionary(dictionary["resourceDict"]);
    if (!dictionary["className"].isNull()) ad->avcClassName = dictionary["className"].stringValue();
    return updateOrInsertCachedAd(*ad);
}

void MMCachedAdDatabase::nameDefaultCloseButton(MMCachedAd& ad) {
    // Only an ad that shows a close button and names none is changed; the name is set even when no
    // ad server can be created to fetch the skin.
    if (!ad.displaysCloseButton || ad.closeButtonLibID) return;
    ad.closeButtonLibID = DefaultCloseButtonName;
    if (auto server = MedialetsAdServer::create()) server->verfiyThenDownloadCloseButtonByName(DefaultCloseButtonName);
}

namespace {

// An ID that cannot name a folder is refused like a missing one.
bool refusedForItsID(const MMCachedAd& ad) {
    // Logs the ID when there is one, else a null value.
    if (MMCachedAd::isValidAdID(ad.adID)) return false;
    Log::logInternal("attempted to add an ad without a valid ID: %@", ad.adID ? Value(*ad.adID) : Value());
    return true;
}

}  // namespace

// The default close button is named before binding, so both the stored row and the caller's record
// carry it.
bool MMCachedAdDatabase::insertCachedAd(MMCachedAd& ad) {
    if (refusedForItsID(ad)) return false;
    nameDefaultCloseButton(ad);
    if (!writeAd(insertAdStatement(), medialets::cachedAdColumnValues(ad), "insert")) return false;
    Log::logInternal("inserted ad with id: %@", *ad.adID);
    return true;
}

bool MMCachedAdDatabase::updateCachedAd(MMCachedAd& ad) {
    if (refusedForItsID(ad)) return false;
    nameDefaultCloseButton(ad);
    if (!writeAd(updateStatement(), updateValues(ad), "update")) return false;
    Log::logInternal("updated ad with id: %@", *ad.adID);
    return true;
}

bool MMCachedAdDatabase::writeAd(const std::string& sql, const std::vector<SQLiteValue>& values, const char* what) {
    // Lock failures go to the public log, other failures to the internal one; both answer false.
    if (withRecovery([&] { return execute(sql, values); })) return true;
    // An ad that is not stored is downloaded again later; a lock or a full disk is worth knowing.
    if (lastFailureWasLock())
        Log::log("%s ad failed: '%s'; it is fetched again at the next check.", what, errorMessage());
    else
        Log::logInternal("%s ad failed: '%s'", what, errorMessage());
    return false;
}

bool MMCachedAdDatabase::saveImpressionDataForAd(const MMCachedAd& ad) {
    // Writes only the impressions column, which the full update leaves alone, so updating an ad
    // never resets its count. The run counter is raised only after this write succeeds, and its
    // result is not checked.
    const std::string adID = ad.adID.value_or("");
    if (!execute("UPDATE cachedAds set impressions = ? where adID = ?;", {ad.impressions, adID})) {
        Log::logInternal("error updating ad impressions: '%s'", errorMessage());
        return false;
    }
    incrementRunImpressionsForAdWithID(adID);
    Log::logInternal("updated ad impressions for: %@", adID);
    return true;
}

bool MMCachedAdDatabase::saveSelectionDateForAd(const MMCachedAd& ad) {
    const std::string adID = ad.adID.value_or("");
    // An ad without a display date is stamped with the current time.
    double seconds = ad.lastDisplayDate ? ad.lastDisplayDate->seconds : platform::Date::now().seconds;
    if (!execute("UPDATE cachedAds set lastDisplayTimestamp = ? where adID = ?;", {seconds, adID})) {
        Log::logInternal("error updating ad display timestamp: '%s'", errorMessage());
        return false;
    }
    Log::logInternal("updated ad display timestamp for: %@", adID);
    return true;
}

// Each instruction is property-list text. Unparseable ones, ones without "adID" and ones adWithID
// cannot find are skipped; adWithID does not find ads at their impression limit. A found ad is
// merged with the instruction and written back, normally as an update.
void MMCachedAdDatabase::updateAdInfo(const std::vector<std::string>& adInstructions) {
    for (const std::string& text : adInstructions) {
        auto control = platform::PropertyListSerialization::propertyListFromData(platform::dataFromString(text));
        if (!control) continue;
        Log::logInternal("ad control update from EC: %@", *control);
        const Value& adID = (*control)["adID"];
        if (adID.isNull()) continue;
        auto ad = adWithID(adID.stringValue());
        if (!ad) continue;
        ad->updateWithDictionary(*control);
        updateOrInsertCachedAd(*ad);
        Log::logInternal("updated ad info: %@", *ad);
    }
}

// ---- Reading ads

std::optional<std::vector<std::shared_ptr<MMCachedAd>>> MMCachedAdDatabase::adsOfQuery(
    const std::string& whereClause, const std::vector<SQLiteValue>& values, const char* failureFormat) {
    return withRecovery([&] { return readAds(whereClause, values, failureFormat); });
}

std::optional<std::vector<std::shared_ptr<MMCachedAd>>> MMCachedAdDatabase::readAds(
    const std::string& whereClause, const std::vector<SQLiteValue>& values, const char* failureFormat) {
    // Rows are decoded by position, so the select list and adFromQueryStatement must share
    // kCachedAdColumns' order. A step error discards the rows already read and answers nullopt; a
    // query with no rows answers an empty list.
    SQLiteStatement query = prepare(fullRowQuery() + whereClause, values);
    if (!query.isValid()) {
        Log::logInternal(failureFormat, errorMessage());
        return std::nullopt;
    }
    std::vector<std::shared_ptr<MMCachedAd>> ads;
    SQLiteStatement::Step step;
    while ((step = query.step()) == SQLiteStatement::Step::Row) ads.push_back(medialets::adFromQueryStatement(query));
    if (step == SQLiteStatement::Step::Error) {
        Log::logInternal(failureFormat, errorMessage());
        return std::nullopt;
    }
    return ads;
}

// adID is the primary key, so the list has at most one ad.
std::shared_ptr<MMCachedAd> MMCachedAdDatabase::adWithID(const std::string& adID) {
    auto ads = adsOfQuery("WHERE impressions < maxImpressions and adID = ?;", {adID},
                          "Error checking db for ad existance: '%s'");
    if (!ads || ads->empty()) return nullptr;
    return ads->back();
}

std::optional<std::vector<std::shared_ptr<MMCachedAd>>> MMCachedAdDatabase::retrieveAdsForSlotTypeRecursive(
    int slotType, bool recursive) {
    auto ads = adsOfQuery("WHERE impressions < maxImpressions and adSlotType = ? ORDER BY lastDisplayTimestamp ASC;",
                          {slotType}, "ads for slot type select failed: '%s'");
    // Types 5 and 6 with recursion also take the other of the two and then type 7: a call for 5
    // gives 5's ads, then 6's, then 7's, each ordered on its own, not as one sorted list. A failed
    // first query answers nullopt; a failed extra query is left out. The inner calls pass false,
    // so expansion goes only one level.
    if (!ads || !recursive || (slotType != 5 && slotType != 6)) return ads;
    for (int other : {slotType == 5 ? 6 : 5, 7}) {
        auto more = retrieveAdsForSlotTypeRecursive(other, false);
        if (more) ads->insert(ads->end(), more->begin(), more->end());
    }
    return ads;
}

namespace {

// A dimension as the slot-size query compares it: rounded to a whole point.
long long roundedWholePoints(double points) {
    // Non-finite sizes compare as 0, and the clamp keeps llround within long long. For example
    // 320.4 gives 320, and 49.5 gives 50 because halves round away from zero.
    if (!std::isfinite(points)) return 0;
    return std::llround(std::fmax(std::fmin(points, 1e15), -1e15));
}

}  // namespace

std::optional<std::vector<std::shared_ptr<MMCachedAd>>> MMCachedAdDatabase::retrieveAdsForSlotSize(platform::Size size) {
    return adsOfQuery(
        "WHERE impressions < maxImpressions and width = ? and height = ? ORDER BY lastDisplayTimestamp ASC;",
        {roundedWholePoints(size.width), roundedWholePoints(size.height)}, "ads for slot size select failed: '%s'");
}

std::optional<std::vector<std::shared_ptr<MMCachedAd>>> MMCachedAdDatabase::retrieveAdsMatchingQueryDictionary(
    const Value& query) {
    // Without "adSlotType" the answer is an empty list, not nullopt.
    if (query["adSlotType"].isNull()) return std::vector<std::shared_ptr<MMCachedAd>>{};
    return retrieveAdsForSlotTypeRecursive(query["adSlotType"].intValue(), true);
}

std::optional<std::vector<std::shared_ptr<MMCachedAd>>> MMCachedAdDatabase::retrieveAllAds() {
    return adsOfQuery(";", {}, "retrieve all ads failed: '%s'");
}

std::optional<std::vector<std::string>> MMCachedAdDatabase::retrieveExpiredAds() {
    // An end time of 0 is how an ad without an end date is stored: it never expires.
    SQLiteStatement query =
        prepare("SELECT adID FROM cachedAds WHERE endTimestamp <= ? AND endTimestamp != 0", {platform::Date::now().seconds});
    if (!query.isValid()) {
        Log::logInternal("expired ads select failed: '%s'", errorMessage());
        return std::nullopt;
    }
    std::vector<std::string> ids;
    while (query.step() == SQLiteStatement::Step::Row) ids.push_back(query.textColumn(0).value_or(""));
    return ids;
}

// A statement that cannot be prepared is logged and answers false, the same as no match; true
// needs a returned row with a non-zero count.
bool MMCachedAdDatabase::countIsNonZero(const std::string& sql, const std::vector<SQLiteValue>& values) {
    SQLiteStatement count = prepare(sql, values);
    if (!count.isValid()) {
        Log::logInternal("Error checking db for ad existance: '%s'", errorMessage());
        return false;
    }
    return count.step() == SQLiteStatement::Step::Row && count.int64Column(0) != 0;
}

bool MMCachedAdDatabase::haveAdWithID(const std::string& adID) {
    return countIsNonZero("select count(*) from cachedAds where adID = ?", {adID});
}

bool MMCachedAdDatabase::haveAdWithIDAndVersion(const std::string& adID, int version) {
    // Only rows whose stored adVersion is at least the given version count; in SQL a null
    // adVersion never satisfies >=.
    return countIsNonZero("select count(*) from cachedAds where adID = ? and adVersion >= ?", {adID, version});
}

bool MMCachedAdDatabase::haveAdWithIDAndLastModDate(const std::string& adID,
                                                    const std::optional<platform::Date>& lastModDate) {
    // Without a date, any row with the ID counts.
    if (!lastModDate) return haveAdWithID(adID);
    double seconds = lastModDate->seconds;
    // The cast truncates toward zero, unlike roundedWholePoints. Seconds of 1000.9 become 1000, so
    // the stored time must lie strictly between 970 and 1030. The clamp keeps the cast and the ±30
    // within long long.
    long long whole = std::isfinite(seconds) ? (long long)std::fmax(std::fmin(seconds, 1e15), -1e15) : 0;
    return countIsNonZero(
        "select count(*) from cachedAds where adID = ? and lastModTimestamp > ? and lastModTimestamp < ?",
        {adID, whole - 30, whole + 30});
}

// ---- Deleting

bool MMCachedAdDatabase::deleteAllAds() {
    // Clears only cachedAds rows; ad folders and the run tables are untouched.
    if (execute("DELETE FROM cachedAds")) return true;
    Log::logInternal("delete all ads failed: '%s'", errorMessage());
    return false;
}

// Expired ads lose their folders, not their rows; if the expired query fails, nothing is removed.
void MMCachedAdDatabase::deleteExpiredAds() {
    auto expired = retrieveExpiredAds();
    if (!expired) return;
    for (const std::string& adID : *expired) deleteCachedAdWithID(adID);
}

void MMCachedAdDatabase::deleteCachedAdWithID(const std::string& adID) {
    if (!MMCachedAd::isValidAdID(adID)) {
        Log::logInternal("error deleting cached ad folder (%@): %@", adID, "not a valid ad ID");
        return;
    }
    platform::Error error;
    if (platform::removeItem(platform::joinPath(MedialetsAdServer::cachedAdsFolderPath(), adID), &error))
        Log::logInternal("deleted folder for expired ad: %@", adID);
    else
        Log::logInternal("error deleting cached ad folder (%@): %@", adID, error.description());
}

void MMCachedAdDatabase::cleanUpCacheFolder() {
    const std::string folder = MedialetsAdServer::cachedAdsFolderPath();
    auto items = platform::contentsOfDirectory(folder);
    if (!items) return;
    for (const std::string& item : *items) {
        // Each item name is checked as an ad ID, one count query per item. A check that cannot run
        // answers false, so such an item is removed as well.
        if (isFileOfDatabase(item, DBName) || haveAdWithID(item)) continue;
        Log::logDebugOrInternal("deleting orphaned item from cache folder: %@", item);
        // A failed removal is neither logged nor retried.
        platform::removeItem(platform::joinPath(folder, item));
    }
}

// Removes every ad folder whether or not its row exists; the rows stay.
void MMCachedAdDatabase::emptyCacheFolder() {
    const std::string folder = MedialetsAdServer::cachedAdsFolderPath();
    auto items = platform::contentsOfDirectory(folder);
    if (!items) return;
    // The open database and its journal stay: removing them under the connection corrupts the cache.
    for (const std::string& item : *items) {
        if (isFileOfDatabase(item, DBName)) continue;
        Log::logDebugOrInternal("deleting orphaned item from cache folder: %@", item);
        platform::removeItem(platform::joinPath(folder, item));
    }
}

// The name is set before updateCachedAd, so nameDefaultCloseButton then returns early and no
// close-button download is requested.
void MMCachedAdDatabase::fixCloseButtonNameValues() {
    auto ads = retrieveAllAds();
    if (!ads) return;
    for (auto& ad : *ads) {
        if (ad->displaysCloseButton && !ad->closeButtonLibID) {
            ad->closeButtonLibID = DefaultCloseButtonName;
            updateCachedAd(*ad);
        }
    }
}

// Turning the button on lets updateCachedAd's nameDefaultCloseButton give an unnamed ad the
// default skin and request its download.
void MMCachedAdDatabase::fixCloseButtonValues() {
    auto ads = retrieveAllAds();
    if (!ads) return;
    for (auto& ad : *ads) {
        if (!ad->displaysCloseButton) {
            ad->displaysCloseButton = true;
            updateCachedAd(*ad);
        }
    }
}
