// MMCachedCloseButtonDatabase: the SQLite table of the close-button skins,
// Library/Medialets/MMCloseButtonCache/MMCloseButtonCache.sql, beside the skins' folders.
// A skin is recorded once: rows are never updated, so a changed skin of the same name keeps
// its first geometry until every row is deleted.
//
// Every value is bound; a missing text is stored as "(null)", the file format's text for it,
// and "", "(null)" and "null" read back as none. A skin name that is not one path component
// never names a folder to delete.
//
// Shared while held, as the ad cache is. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/ads/medialets/ads/mm_cached_close_button.h"
#include "src/ads/medialets/analytics/mm_sqlite3_db.h"

class MMCachedCloseButtonDatabase : public MMSQLite3DB {
public:
    static constexpr const char* DBName = "MMCloseButtonCache";
    static constexpr const char* DBSubdir = "Medialets/MMCloseButtonCache";

    static std::shared_ptr<MMCachedCloseButtonDatabase> sharedInstance();
    MMCachedCloseButtonDatabase();
    static bool databaseExists();

    bool createTables() override;
    bool insertCachedCloseButton(const MMCachedCloseButton& skin);
    // NO, and nothing changes, when the skin is already recorded.
    bool updateOrInsertCachedCloseButton(const MMCachedCloseButton& skin);
    std::optional<MMCachedCloseButton> closebuttonWithName(const std::string& name);
    std::optional<std::vector<MMCachedCloseButton>> retrieveAllCloseButtons();
    bool haveCloseButtonWithName(const std::string& name);
    bool haveCloseButtonWithID(const std::string& name);
    bool deleteAllCloseButtons();
    void deleteCachedCloseButtonWithID(const std::string& name);
    // Removes every item of the folder without a row, except the database and its journal.
    void cleanUpCacheFolder();
    void emptyCacheFolder();

private:
    std::optional<std::vector<MMCachedCloseButton>> skinsOfQuery(const std::string& whereClause,
                                                                 const std::optional<std::string>& name,
                                                                 const char* failure);
    bool countOfName(const std::string& name, const char* failure, bool debugLevel);
};
