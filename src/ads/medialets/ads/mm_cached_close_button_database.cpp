/*
 * Builds every SQL statement for the close-button table from MMCachedCloseButton::fields(), so the
 * column order in the SELECT, the INSERT placeholders, the bound values and the decoding of a row
 * all come from that one list. sharedInstance keeps only a weak slot, so callers share one
 * connection while any of them holds it. Reads go through skinsOfQuery, which wraps preparing and
 * stepping in withRecovery; existence checks go through countOfName. The folder methods compare
 * the entries of the close-button cache folder with the table's rows and remove the entries that
 * should not be there.
 */
#include "src/ads/medialets/ads/mm_cached_close_button_database.h"

#include "platform/foundation/file_system.h"
#include "platform/foundation/singletons.h"
#include "src/ads/medialets/ads/medialets_ad_server.h"
#include "src/ads/medialets/ads/mm_cached_ad.h"
#include "src/ads/medialets/ads/mm_cached_ad_columns.h"
#include "src/ads/medialets/analytics/medialets_analytics_manager.h"

using medialets::SQLiteStatement;
using medialets::SQLiteValue;
using Log = MedialetsAnalyticsManager;

namespace {

// The schema as the file format has it, word for word.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS cachedCloseButtons ( closebuttonName CHAR(50) NOT NULL PRIMARY KEY, "
    "horizonalImageName CHAR(50), horizonalHitImageName CHAR(50), horizonalCornerPlacement INT, horizonalWidth INT, "
    "horizonalHeight INT, horizonalCornerOffsetX INT, horizonalCornerOffsetY INT, horizonalHitX1 INT, horizonalHitY1 "
    "INT, horizonalHitX2 INT, horizonalHitY2 INT, verticalImageName CHAR(50), verticalHitImageName CHAR(50), "
    "verticalCornerPlacement INT, verticalWidth INT, verticalHeight INT, verticalCornerOffsetX INT, "
    "verticalCornerOffsetY INT, verticalHitX1 INT, verticalHitY1 INT, verticalHitX2 INT, verticalHitY2 INT);CREATE "
    "INDEX IF NOT EXISTS closebuttonNameIndx ON cachedCloseButtons(closebuttonName);";

// Joins the field names with commas in fields() order; for fields a, b, c the result is "a,b,c",
// and it is empty if there are no fields. The SELECT and the INSERT both use it, so column i of a
// row is field i.
std::string columnList() {
    std::string list;
    for (const auto& field : MMCachedCloseButton::fields()) {
        if (!list.empty()) list += ",";
        list += field.name;
    }
    return list;
}

// Built once, on the first call. The trailing space lets a caller append its clause directly,
// giving for example "SELECT ... FROM cachedCloseButtons WHERE closebuttonName = ?;".
const std::string& selectStatement() {
    static const std::string sql = "SELECT " + columnList() + " FROM cachedCloseButtons ";
    return sql;
}

// Makes one placeholder per field; three fields give "?, ?, ?". The count has to equal the values
// that insertCachedCloseButton binds, and it does because both loop over the same fields().
const std::string& insertCloseButtonStatement() {
    static const std::string sql = [] {
        std::string marks;
        for (std::size_t i = 0; i < MMCachedCloseButton::fields().size(); ++i) marks += i ? ", ?" : "?";
        return "INSERT INTO cachedCloseButtons (" + columnList() + ") VALUES (" + marks + ");";
    }();
    return sql;
}

// Decodes columns by position, which holds only while the SELECT lists the fields in fields()
// order. A number column is read as int64 and narrowed to int.
MMCachedCloseButton skinFromQueryStatement(const SQLiteStatement& row) {
    MMCachedCloseButton skin;
    int column = 0;
    // Each field carries either a text member pointer or a number member pointer; the text pointer
    // is tested first.
    for (const auto& field : MMCachedCloseButton::fields()) {
        if (field.text)
            skin.*field.text = medialets::stringFromColumnText(row.textColumn(column));
        else
            skin.*field.number = int(row.int64Column(column));
        ++column;
    }
    return skin;
}

// Holds only a weak pointer, so the database object lives while some caller keeps the shared_ptr.
// Once all callers release it, the next sharedInstance opens a new connection.
struct CloseButtonCacheSlot {
    std::weak_ptr<MMCachedCloseButtonDatabase> live;
};

}  // namespace

// Hands back the live instance if the weak slot still locks; otherwise it constructs a new one and
// stores it in the slot. Two calls made while the first result is still held return the same
// object.
std::shared_ptr<MMCachedCloseButtonDatabase> MMCachedCloseButtonDatabase::sharedInstance() {
    auto slot = platform::Singletons::instance<CloseButtonCacheSlot>([] { return std::make_shared<CloseButtonCacheSlot>(); });
    if (auto live = slot->live.lock()) return live;
    auto made = std::make_shared<MMCachedCloseButtonDatabase>();
    slot->live = made;
    return made;
}

// Creates the table and index only when the base class opened a usable connection. finishOpening
// is called in both cases.
MMCachedCloseButtonDatabase::MMCachedCloseButtonDatabase() : MMSQLite3DB(DBName, DBSubdir) {
    if (dbOK()) createTables();
    finishOpening();
}

bool MMCachedCloseButtonDatabase::databaseExists() { return databaseExistsInDocumentsSubdir(DBName, DBSubdir); }

// kCreateTable holds two statements, the table and its index, so it goes through executeScript.
// Because of IF NOT EXISTS, each opening of an existing file leaves its rows in place. On failure
// the SQLite error is logged and false is returned.
bool MMCachedCloseButtonDatabase::createTables() {
    if (executeScript(kCreateTable)) return true;
    Log::logInternal("create close buttons table failed: '%s'", errorMessage());
    return false;
}

// Binds one value per field in fields() order, matching the placeholders. closebuttonName is the
// PRIMARY KEY, so inserting a name that already has a row fails; that failure is logged and the
// method returns false.
bool MMCachedCloseButtonDatabase::insertCachedCloseButton(const MMCachedCloseButton& skin) {
    std::vector<SQLiteValue> values;
    for (const auto& field : MMCachedCloseButton::fields()) {
        if (field.text)
            values.emplace_back((skin.*field.text).value_or("(null)"));
        else
            values.emplace_back(skin.*field.number);
    }
    if (!execute(insertCloseButtonStatement(), values)) {
        Log::logInternal("insert close button failed: '%s'", errorMessage());
        return false;
    }
    Log::logInternal("inserted close button with id: %@", skin.closebuttonName.value_or("(null)"));
    return true;
}

// Checks for the name through the debug-level count. If a row is found it returns false without
// touching the row. If the count query itself fails, countOfName reports no row, so the insert is
// tried, and the primary key then decides the outcome.
bool MMCachedCloseButtonDatabase::updateOrInsertCachedCloseButton(const MMCachedCloseButton& skin) {
    if (haveCloseButtonWithID(skin.closebuttonName.value_or("(null)"))) return false;
    return insertCachedCloseButton(skin);
}

// Appends whereClause to the shared SELECT and binds name as its only parameter when a name is
// given. It returns nullopt, after logging failure with the SQLite message, when preparing or
// stepping fails; it returns an empty vector when no row matches.
std::optional<std::vector<MMCachedCloseButton>> MMCachedCloseButtonDatabase::skinsOfQuery(
    const std::string& whereClause, const std::optional<std::string>& name, const char* failure) {
    // A reading cut short (a torn page) is no answer: the file is salvaged and read again at once.
    return withRecovery([&]() -> std::optional<std::vector<MMCachedCloseButton>> {
        SQLiteStatement query =
            name ? prepare(selectStatement() + whereClause, {*name}) : prepare(selectStatement() + whereClause);
        if (!query.isValid()) {
            Log::logInternal(failure, errorMessage());
            return std::nullopt;
        }
        std::vector<MMCachedCloseButton> skins;
        SQLiteStatement::Step step;
        while ((step = query.step()) == SQLiteStatement::Step::Row) skins.push_back(skinFromQueryStatement(query));
        if (step == SQLiteStatement::Step::Error) {
            Log::logInternal(failure, errorMessage());
            return std::nullopt;
        }
        return skins;
    });
}

// The primary key allows at most one matching row; back() takes it. An error and a missing row
// both give nullopt, so a caller cannot tell them apart.
std::optional<MMCachedCloseButton> MMCachedCloseButtonDatabase::closebuttonWithName(const std::string& name) {
    auto skins = skinsOfQuery("WHERE closebuttonName = ?;", name, "Error checking db for ad existance: '%s'");
    if (!skins || skins->empty()) return std::nullopt;
    return skins->back();
}

std::optional<std::vector<MMCachedCloseButton>> MMCachedCloseButtonDatabase::retrieveAllCloseButtons() {
    return skinsOfQuery(";", std::nullopt, "retrieve all close buttons failed: '%s'");
}

// Returns true only when the statement prepares, steps to a row, and the count is non-zero. A
// prepare failure is logged at debug or internal level according to debugLevel. A step that yields
// no row gives false and is not logged.
bool MMCachedCloseButtonDatabase::countOfName(const std::string& name, const char* failure, bool debugLevel) {
    SQLiteStatement count = prepare("select count(*) from cachedCloseButtons where closebuttonName = ?", {name});
    if (!count.isValid()) {
        if (debugLevel)
            Log::logDebug(failure, errorMessage());
        else
            Log::logInternal(failure, errorMessage());
        return false;
    }
    return count.step() == SQLiteStatement::Step::Row && count.int64Column(0) != 0;
}

bool MMCachedCloseButtonDatabase::haveCloseButtonWithName(const std::string& name) {
    return countOfName(name, "Error checking db for ad existance: '%s'", false);
}

bool MMCachedCloseButtonDatabase::haveCloseButtonWithID(const std::string& name) {
    return countOfName(name, "Error checking db for closebutton existance: '%s'", true);
}

// Removes rows only. The skins' folders stay until cleanUpCacheFolder finds them without a row.
bool MMCachedCloseButtonDatabase::deleteAllCloseButtons() {
    if (execute("DELETE FROM cachedCloseButtons")) return true;
    Log::logInternal("delete all close buttons failed: '%s'", errorMessage());
    return false;
}

// Removes the skin's folder under the close-button cache folder and leaves its row. The name is
// checked by MMCachedAd::isValidAdID before it is joined to the path.
void MMCachedCloseButtonDatabase::deleteCachedCloseButtonWithID(const std::string& name) {
    if (!MMCachedAd::isValidAdID(name)) {
        Log::logInternal("error deleting cached close button folder (%@): %@", name, "not a valid name");
        return;
    }
    platform::Error error;
    if (platform::removeItem(platform::joinPath(MedialetsAdServer::cachedCloseButtonsFolderPath(), name), &error))
        Log::logInternal("deleted folder for expired close button: %@", name);
    else
        Log::logInternal("error deleting cached close button folder (%@): %@", name, error.description());
}

// A folder that cannot be listed yields an empty list, so nothing is removed. Each entry is kept
// only if it is one of the database's own files or a row carries its name. A failed count query
// counts as no row, so that entry is removed.
void MMCachedCloseButtonDatabase::cleanUpCacheFolder() {
    const std::string folder = MedialetsAdServer::cachedCloseButtonsFolderPath();
    for (const std::string& item : platform::contentsOfDirectory(folder).value_or(std::vector<std::string>{})) {
        if (isFileOfDatabase(item, DBName) || haveCloseButtonWithName(item)) continue;
        Log::logDebugOrInternal("deleting orphaned item from cache folder: %@", item);
        platform::removeItem(platform::joinPath(folder, item));
    }
}

// Ignores the rows entirely: every entry except the database's files is removed, and the table is
// left as it was.
void MMCachedCloseButtonDatabase::emptyCacheFolder() {
    const std::string folder = MedialetsAdServer::cachedCloseButtonsFolderPath();
    // The open database and its journal stay: removing them under the connection corrupts the cache.
    for (const std::string& item : platform::contentsOfDirectory(folder).value_or(std::vector<std::string>{})) {
        if (isFileOfDatabase(item, DBName)) continue;
        Log::logDebugOrInternal("deleting orphaned item from cache folder: %@", item);
        platform::removeItem(platform::joinPath(folder, item));
    }
}
