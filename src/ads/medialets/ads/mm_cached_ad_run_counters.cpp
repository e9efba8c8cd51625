// The ad cache's run tables: impressions per ad in this run (runImpressions), ad requests
// per slot (runForecasting) and the slot each ad web view holds (webViewLocating). Each
// statement commits alone, so a sequence of updates that stops part-way keeps the earlier
// ones, as the file format's readers expect.
#include <cmath>
#include <limits>

#include "src/ads/medialets/ads/mm_cached_ad_columns.h"
#include "src/ads/medialets/ads/mm_cached_ad_database.h"
#include "src/ads/medialets/analytics/medialets_analytics_manager.h"

using medialets::SQLiteStatement;
using medialets::SQLiteValue;
using platform::Value;
using Log = MedialetsAnalyticsManager;

namespace {

// A list as the run tables store it: its description, "(null)" for none.
std::string listDescription(const Value& list) {
    // A null list and a list whose description fails are both stored as the same "(null)" marker.
    if (list.isNull()) return "(null)";
    return medialets::propertyListDescription(list).value_or("(null)");
}

// A slot dimension as the run tables store it: cut to a whole point towards zero, held
// within an int.
int truncatedWholePoints(double points) {
    // The range checks come before the cast because converting an out-of-range double to int is
    // undefined. For example, 320.7 gives 320, -0.5 gives 0, NaN gives 0 and 1e12 gives INT_MAX.
    if (!std::isfinite(points)) return 0;
    if (points >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (points <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return int(points);
}

// The messages of one counter: the existence check, an update and an insert (the step
// failures add a closing full stop).
struct CounterMessages {
    const char* check;
    const char* update;
    const char* create;
};

// Turns "Error ...: '%s'" into "Error ...: '%s'." so that a step failure logs differently from a
// prepare failure of the same statement.
std::string withFullStop(const char* format) { return std::string(format) + "."; }

}  // namespace

int MMCachedAdDatabase::runImpressionsForAdID(const std::string& adID) {
    // A failed prepare also gives 0, the same result as an ad with no row.
    SQLiteStatement select = prepare("select impressions from runImpressions where adID = ?", {adID});
    if (!select.isValid()) {
        Log::logInternal("run impressions select failed: '%s'", errorMessage());
        return 0;
    }
    int impressions = 0;
    while (select.step() == SQLiteStatement::Step::Row) impressions = int(select.int64Column(0));
    return impressions;
}

std::unordered_map<std::string, int> MMCachedAdDatabase::allRunImpressions() {
    std::unordered_map<std::string, int> impressions;
    SQLiteStatement select = prepare("select adID, impressions from runImpressions");
    if (!select.isValid()) {
        Log::logInternal("run impressions select failed: '%s'", errorMessage());
        return impressions;
    }
    while (select.step() == SQLiteStatement::Step::Row)
        impressions[select.textColumn(0).value_or("")] = int(select.int64Column(1));
    return impressions;
}

namespace {

// Whether the row of `key` exists: nullopt when the check failed (logged).
std::optional<bool> rowExists(MMSQLite3DB& db, const std::string& sql, const std::string& key, const char* failure) {
    // Three results: nullopt when the prepare fails, false when the count is 0 or the step yields
    // no row, true otherwise. A failed step therefore reads as "no row" and leads the callers to
    // insert.
    SQLiteStatement count = db.prepare(sql, {key});
    if (!count.isValid()) {
        Log::logInternal(failure, db.errorMessage());
        return std::nullopt;
    }
    return count.step() == SQLiteStatement::Step::Row && count.int64Column(0) > 0;
}

// Runs one statement of a counter, logging a prepare or step failure with its message.
bool runCounterStatement(MMSQLite3DB& db, const std::string& sql, const std::vector<SQLiteValue>& values,
                         const char* failure) {
    // Only Done counts as success. A statement that returns a Row is logged and treated as failed
    // like any error.
    SQLiteStatement statement = db.prepare(sql, values);
    if (!statement.isValid()) {
        Log::logInternal(failure, db.errorMessage());
        return false;
    }
    if (statement.step() != SQLiteStatement::Step::Done) {
        Log::logInternal(withFullStop(failure), db.errorMessage());
        return false;
    }
    return true;
}

}  // namespace

// Returns true only when an existing row was incremented. A new row is inserted with 1 and the
// call returns false whether or not the insert succeeded. A failed existence check writes nothing.
bool MMCachedAdDatabase::incrementRunImpressionsForAdWithID(const std::string& adID) {
    auto exists = rowExists(*this, "select count(*) from runImpressions where adID = ?", adID,
                            "Error checking run impressions for ad existance: '%s'");
    if (!exists) return false;
    // After clearRunImpressions the rows remain at 0, so the next impression takes this update
    // path and returns true.
    if (*exists)
        return runCounterStatement(*this, "update runImpressions set impressions = impressions+1 where adID = ?;",
                                   {adID}, "Error updating impression record for ad: '%s'");
    runCounterStatement(*this, "insert into runImpressions (adID, impressions) values (?, 1);", {adID},
                        "Error creating impression record for ad: '%s'");
    return false;
}

// Keyed by adSlotID. An existing row counts one more request and takes the current ad, lists and
// size. Its adSlotType is written only when the row is inserted.
bool MMCachedAdDatabase::incrementRunForecastingForAdSlotID(const std::string& adSlotID,
                                                            const std::string& currentAdID, int adSlotType,
                                                            platform::Size adSlotSize, const Value& blockList,
                                                            const Value& slotTargetKeywords) {
    auto exists = rowExists(*this, "select count(*) from runForecasting where adSlotID = ?", adSlotID,
                            "Error checking run forecasting for adSlot existance: '%s'");
    if (!exists) return false;
    // Sizes are stored as whole points. A 320.5 by 50.9 slot is stored as 320 by 50.
    const int width = truncatedWholePoints(adSlotSize.width), height = truncatedWholePoints(adSlotSize.height);
    const char* updateFailure = "Error updating forecasting record for adSlot: '%s'";
    if (*exists) {
        // The updates are chained with &&, so the first failure skips the rest. Because each
        // statement commits on its own, the updates already run stay in the table.
        return runCounterStatement(*this, "update runForecasting set requests = requests+1 where adSlotID = ?;",
                                   {adSlotID}, updateFailure) &&
               runCounterStatement(*this, "update runForecasting set currentadID = ? where adSlotID = ?;",
                                   {currentAdID, adSlotID}, updateFailure) &&
               runCounterStatement(*this, "update runForecasting set blockList = ? where adSlotID = ?;",
                                   {listDescription(blockList), adSlotID}, updateFailure) &&
               runCounterStatement(*this, "update runForecasting set slotTargetKeywords = ? where adSlotID = ?;",
                                   {listDescription(slotTargetKeywords), adSlotID}, updateFailure) &&
               runCounterStatement(*this,
                                   "update runForecasting set adSlotWidth = ?, adSlotHeight = ? where adSlotID = ?;",
                                   {width, height, adSlotID}, updateFailure);
    }
    // An insert returns false even when it succeeds, as in the impressions counter.
    runCounterStatement(*this,
                        "insert into runForecasting (adSlotID, requests, currentadID, adSlotType, blockList, "
                        "slotTargetKeywords, adSlotWidth, adSlotHeight) values (?, 1, ?, ?, ?, ?, ?, ?);",
                        {adSlotID, currentAdID, adSlotType, listDescription(blockList),
                         listDescription(slotTargetKeywords), width, height},
                        "Error creating forecasting record for adSlot: '%s'");
    return false;
}

// Keyed by the web view rather than the slot. Unlike the forecasting counter, an existing row also
// takes the new adSlotID, so a view that moves to another slot is re-pointed.
bool MMCachedAdDatabase::incrementWebViewLocatingForAdSlotID(const std::string& adSlotID,
                                                             const std::string& currentAdID, int adSlotType,
                                                             platform::Size adSlotSize, const Value& blockList,
                                                             const Value& slotTargetKeywords,
                                                             const std::string& currentWebView) {
    auto exists = rowExists(*this, "select count(*) from webViewLocating where currentWebView = ?", currentWebView,
                            "Error checking run webViewLocating for currentWebView existance: '%s'");
    if (!exists) return false;
    const int width = truncatedWholePoints(adSlotSize.width), height = truncatedWholePoints(adSlotSize.height);
    const char* updateFailure = "Error updating webViewLocating record for currentWebView: '%s'";
    // Every update here ends with "where currentWebView = ?", so the lambda appends the view as
    // the last bound value. The values passed in fill only the SET placeholders, in order.
    auto update = [&](const char* sql, std::vector<SQLiteValue> values) {
        values.emplace_back(currentWebView);
        return runCounterStatement(*this, sql, values, updateFailure);
    };
    if (*exists) {
        return update("update webViewLocating set requests = requests+1 where currentWebView = ?;", {}) &&
               update("update webViewLocating set currentadID = ? where currentWebView = ?;", {currentAdID}) &&
               update("update webViewLocating set blockList = ? where currentWebView = ?;",
                      {listDescription(blockList)}) &&
               update("update webViewLocating set slotTargetKeywords = ? where currentWebView = ?;",
                      {listDescription(slotTargetKeywords)}) &&
               update("update webViewLocating set adSlotID = ? where currentWebView = ?;", {adSlotID}) &&
               update("update webViewLocating set adSlotWidth = ?, adSlotHeight = ? where currentWebView = ?;",
                      {width, height});
    }
    // The column order in the insert matches the bound values, with adSlotID placed before the
    // width and height.
    runCounterStatement(*this,
                        "insert into webViewLocating (currentWebView, requests, currentadID, adSlotType, blockList, "
                        "slotTargetKeywords,adSlotID,adSlotWidth,adSlotHeight ) values (?, 1, ?, ?, ?, ?, ?, ?, ?);",
                        {currentWebView, currentAdID, adSlotType, listDescription(blockList),
                         listDescription(slotTargetKeywords), adSlotID, width, height},
                        "Error creating webViewLocating record for adSlot: '%s'");
    return false;
}

std::optional<MMSlotData> MMCachedAdDatabase::slotWithWebView(const std::string& currentWebView) {
    // A failed prepare and a missing row both return nullopt.
    SQLiteStatement query = prepare(
        "SELECT currentWebView,requests,currentadID,adSlotType,blockList,slotTargetKeywords,adSlotID,adSlotWidth,"
        "adSlotHeight FROM webViewLocating WHERE currentWebView = ?;",
        {currentWebView});
    if (!query.isValid()) {
        Log::logInternal("Error checking db for ad existance: '%s'", errorMessage());
        return std::nullopt;
    }
    std::optional<MMSlotData> slot;
    while (query.step() == SQLiteStatement::Step::Row) {
        // emplace rebuilds the record for each row, so with more than one match the last row read
        // is returned.
        slot.emplace();
        slot->currentWebView = query.textColumn(0);
        slot->requests = int(query.int64Column(1));
        slot->adID = query.textColumn(2);
        slot->adSlotType = int(query.int64Column(3));
        // The lists come back from the "(null)" or description text that listDescription stored.
        slot->blockList = medialets::listFromColumnText(query.textColumn(4));
        slot->slotTargetKeywords = medialets::listFromColumnText(query.textColumn(5));
        slot->adSlotID = query.textColumn(6);
        slot->adSlotWidth = int(query.int64Column(7));
        slot->adSlotHeight = int(query.int64Column(8));
    }
    return slot;
}

std::optional<std::string> MMCachedAdDatabase::retrieveCurrentAdForSlotName(const std::string& slotName) {
    SQLiteStatement query = prepare("select currentadID from runForecasting where adSlotID = ?", {slotName});
    if (!query.isValid()) {
        Log::logInternal("retrive current ad for slotname failed: '%s'", errorMessage());
        return std::nullopt;
    }
    // Only the first matching row is read. A row whose currentadID is NULL can still yield nullopt
    // from textColumn.
    if (query.step() != SQLiteStatement::Step::Row) return std::nullopt;
    return query.textColumn(0);
}

Value MMCachedAdDatabase::runForecastingData() {
    // Rows with zero requests are skipped, so right after clearRunForecasting this returns an
    // empty dictionary. A failed prepare returns a default Value instead.
    SQLiteStatement query = prepare("select adSlotID, requests from runForecasting where requests > 0");
    if (!query.isValid()) {
        Log::logInternal("%s", errorMessage());
        return {};
    }
    Value data = Value::dictionary();
    while (query.step() == SQLiteStatement::Step::Row)
        data.set(query.textColumn(0).value_or(""), Value(query.int64Column(1)));
    return data;
}

Value MMCachedAdDatabase::runImpressionData() {
    // Builds an array of {adID, impressions} dictionaries, leaving out ads at zero.
    SQLiteStatement query = prepare("select adID, impressions from runImpressions where impressions > 0");
    if (!query.isValid()) {
        Log::logInternal("run impressions select failed: '%s'", errorMessage());
        return {};
    }
    Value data = Value::array();
    while (query.step() == SQLiteStatement::Step::Row)
        data.append(Value::dictionary({{"adID", query.textColumn(0).value_or("")},
                                       {"impressions", Value(query.int64Column(1))}}));
    return data;
}

// Shared by the three clear calls. The prepare and step failures each log with their own message.
bool MMCachedAdDatabase::clearTable(const char* sql, const char* prepareFailure, const char* stepFailure) {
    SQLiteStatement clear = prepare(sql);
    if (!clear.isValid()) {
        Log::logInternal(prepareFailure, errorMessage());
        return false;
    }
    // Anything but done is a failure: a constraint or busy result left the table as it was.
    if (clear.step() != SQLiteStatement::Step::Done) {
        Log::logInternal(stepFailure, errorMessage());
        return false;
    }
    return true;
}

bool MMCachedAdDatabase::clearRunImpressions() {
    // Zeroes the counts but keeps the rows, so later impressions update the rows instead of
    // inserting new ones.
    return clearTable("update runImpressions set impressions = 0", "Error clearing run impressions: '%s'",
                      "Error clearing run impressions: '%s'.");
}

bool MMCachedAdDatabase::clearRunForecasting() {
    // Both failure formats are a bare "%s", so the log holds only the database message.
    return clearTable("update runForecasting set requests = 0", "%s", "%s");
}

bool MMCachedAdDatabase::clearWebViewLocating() {
    // The web view is the table's key: setting every row's to 0 breaks the key once two slots
    // exist, and a row left keyed by an address would hand its slot to a later view there.
    return clearTable("delete from webViewLocating", "Error clearing webViewLocating: '%s'",
                      "Error clearing webViewLocating: '%s'.");
}
