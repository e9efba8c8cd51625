/*
 * Checks the close-button cache: the SQLite table's exact schema and file location, skins read
 * from property lists, the date and array helpers, the insert and read round trip, and folder
 * cleanup. Every test uses the shared database instance, so rows written earlier in a test are
 * visible to later calls in it. MedialetsTest supplies the log the failure messages are checked
 * against.
 */
#include "src/ads/medialets/ads/mm_cached_close_button_database.h"

#include <gtest/gtest.h>

#include "platform/foundation/file_system.h"
#include "src/ads/medialets/ads/medialets_ad_server.h"
#include "tests/src/ads/medialets/analytics/medialets_test.h"

using medialets::SQLiteStatement;
using platform::Value;

class MMCachedCloseButtonDatabaseTest : public MedialetsTest {
protected:
    // The shared instance is the same object the code under test writes to, so queries here see
    // its rows.
    std::shared_ptr<MMCachedCloseButtonDatabase> cache = MMCachedCloseButtonDatabase::sharedInstance();
    static std::string folder() { return MedialetsAdServer::cachedCloseButtonsFolderPath(); }
};

// The schema text is compared exactly, so the column names and types must stay as written for
// existing database files to keep matching.
TEST_F(MMCachedCloseButtonDatabaseTest, TheTableIsTheFormatsOwn) {
    SQLiteStatement query = cache->prepare("SELECT sql FROM sqlite_master WHERE type = 'table'");
    ASSERT_EQ(query.step(), SQLiteStatement::Step::Row);
    EXPECT_EQ(query.textColumn(0),
              "CREATE TABLE cachedCloseButtons ( closebuttonName CHAR(50) NOT NULL PRIMARY KEY, horizonalImageName "
              "CHAR(50), horizonalHitImageName CHAR(50), horizonalCornerPlacement INT, horizonalWidth INT, "
              "horizonalHeight INT, horizonalCornerOffsetX INT, horizonalCornerOffsetY INT, horizonalHitX1 INT, "
              "horizonalHitY1 INT, horizonalHitX2 INT, horizonalHitY2 INT, verticalImageName CHAR(50), "
              "verticalHitImageName CHAR(50), verticalCornerPlacement INT, verticalWidth INT, verticalHeight INT, "
              "verticalCornerOffsetX INT, verticalCornerOffsetY INT, verticalHitX1 INT, verticalHitY1 INT, "
              "verticalHitX2 INT, verticalHitY2 INT)");
    // The database file is its name plus ".sql" inside the close-button folder.
    EXPECT_EQ(MMSQLite3DB::databasePath("MMCloseButtonCache", "Medialets/MMCloseButtonCache"),
              folder() + "/MMCloseButtonCache.sql");
}

// AdAsset keys fill the image names and HitAsset keys fill the hit image names. The vertical image
// comes only from the key with the trailing space, and "verticallHitX1" and "verticallHitY2" are
// the keys read. Numbers given as text are read, and the corner placement defaults to 0.
TEST_F(MMCachedCloseButtonDatabaseTest, SkinPropertyListsUseTheirOwnKeys) {
    Value plist = Value::dictionary({{"horizonalWidth", 30},
                                     {"horizonalAdAsset", "h.png"},
                                     {"horizonalHitAsset", "h-hit.png"},
                                     {"verticalAdAsset ", "v.png"},
                                     {"verticalHitAsset", "v-hit.png"},
                                     {"verticalHeight", "40"},
                                     {"verticallHitX1", 1},
                                     {"verticallHitY2", 9},
                                     {"verticalHitX2", 99}});
    auto skin = MMCachedCloseButton::fromSkinPropertyList("Skin", plist);
    EXPECT_EQ(skin.closebuttonName, "Skin");
    EXPECT_EQ(skin.horizonalWidth, 30);
    EXPECT_EQ(skin.horizonalImageName, "h.png");
    EXPECT_EQ(skin.horizonalHitImageName, "h-hit.png");
    EXPECT_EQ(skin.verticalImageName, "v.png");
    EXPECT_EQ(skin.verticalHitImageName, "v-hit.png");
    EXPECT_EQ(skin.verticalHeight, 40);
    EXPECT_EQ(skin.verticalHitX1, 1);
    EXPECT_EQ(skin.verticalHitY2, 9);
    EXPECT_EQ(skin.verticalHitX2, 0);  // the skin files spell it "verticallHitX2"
    EXPECT_EQ(skin.horizonalCornerPlacement, 0);
    EXPECT_EQ(skin.verticalCornerPlacement, 0);
    // Without the trailing space the vertical image name stays unset.
    EXPECT_FALSE(MMCachedCloseButton::fromSkinPropertyList("S", Value::dictionary({{"verticalAdAsset", "v.png"}}))
                     .verticalImageName);

    // The four placement names map to 0 through 3 from one lower-case key, and that key sets both
    // orientations.
    const std::pair<const char*, int> corners[] = {{"MMCloseButtonUpperRight", 0}, {"MMCloseButtonLowerRight", 1},
                                                   {"MMCloseButtonUpperLeft", 2}, {"MMCloseButtonLowerLeft", 3}};
    for (auto [name, code] : corners) {
        auto placed = MMCachedCloseButton::fromSkinPropertyList("S", Value::dictionary({{"horizonalcornerplacement", name}}));
        EXPECT_EQ(placed.horizonalCornerPlacement, code) << name;
        EXPECT_EQ(placed.verticalCornerPlacement, code) << name;
    }
}

// A number is taken as seconds. Day-only text is read as midnight of that day, while full
// date-and-time text is unreadable and gives no date. A missing value or another kind of object
// gives the fallback, 42.
TEST_F(MMCachedCloseButtonDatabaseTest, DatesReadAsSecondsOrADayAndTheDefaultOtherwise) {
    const platform::Date fallback{42};
    struct Case {
        const char* name;
        Value value;
        std::optional<double> seconds;
    } cases[] = {
        {"seconds", 1700000000.5, 1700000000.5},
        {"a day", "2023-11-14", 1699920000.0},
        {"unreadable text", "2023-11-14 22:13:20", std::nullopt},
        {"missing", Value(), 42.0},
        {"other object", Value::array(), 42.0},
    };
    for (const Case& c : cases) {
        auto date = MMCachedCloseButton::dateFromObject(c.value, fallback);
        ASSERT_EQ(date.has_value(), c.seconds.has_value()) << c.name;
        if (date) {
            EXPECT_EQ(date->seconds, *c.seconds) << c.name;
        }
    }
    // The helpers themselves take the current date for a missing value.
    const double now = platform::Date::now().seconds;
    // Called directly, the helpers ignore the fallback for a missing value and return the current
    // time.
    EXPECT_EQ(MMCachedCloseButton::dateFromTimeIntervalNumber(Value(), fallback)->seconds, now);
    EXPECT_EQ(MMCachedCloseButton::dateFromTimeIntervalString(std::nullopt, fallback)->seconds, now);
    EXPECT_EQ(MMCachedCloseButton::dateFromISO8601String(std::nullopt, fallback)->seconds, now);
    // Text holding seconds, including a fraction, is parsed as a number.
    EXPECT_EQ(MMCachedCloseButton::dateFromTimeIntervalString(std::string("12.5"), fallback)->seconds, 12.5);

    // Strings are lower-cased and any other element is kept unchanged.
    EXPECT_EQ(MMCachedCloseButton::lowercaseArray(Value::array({"MiXed", 3})), Value::array({"mixed", 3}));
    // An empty button has no fields in its dictionary, so unset fields are left out rather than
    // stored as blanks.
    EXPECT_EQ(MMCachedCloseButton().dictionaryRepresentation(), Value::dictionary());
}

// updateOrInsert returns true for a new row and false when the name already exists, without
// changing the row: verticalWidth still reads back as 3. A plain insert of the same name fails and
// logs the UNIQUE error.
TEST_F(MMCachedCloseButtonDatabaseTest, ASkinIsRecordedOnceAndReadsBack) {
    auto skin = MMCachedCloseButton::fromSkinPropertyList(
        "Skin's", Value::dictionary({{"horizonalAdAsset", "h.png"}, {"horizonalHitX2", 7}, {"verticalWidth", 3}}));
    EXPECT_TRUE(cache->updateOrInsertCachedCloseButton(skin));
    auto changed = skin;
    changed.verticalWidth = 99;
    EXPECT_FALSE(cache->updateOrInsertCachedCloseButton(changed));
    EXPECT_FALSE(cache->insertCachedCloseButton(changed));
    EXPECT_TRUE(log.contains("insert close button failed: 'UNIQUE constraint failed"));

    auto read = cache->closebuttonWithName("Skin's");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->horizonalImageName, "h.png");
    // An absent hit image reads back as absent, yet the column itself holds the text "(null)".
    EXPECT_FALSE(read->horizonalHitImageName);
    EXPECT_EQ(read->horizonalHitX2, 7);
    EXPECT_EQ(read->verticalWidth, 3);
    SQLiteStatement stored = cache->prepare("SELECT horizonalHitImageName FROM cachedCloseButtons");
    ASSERT_EQ(stored.step(), SQLiteStatement::Step::Row);
    EXPECT_EQ(stored.textColumn(0), "(null)");

    // The name with an apostrophe is found; an unknown name gives false from both look-ups and no
    // button.
    EXPECT_TRUE(cache->haveCloseButtonWithName("Skin's"));
    EXPECT_FALSE(cache->haveCloseButtonWithID("Other"));
    EXPECT_FALSE(cache->closebuttonWithName("Other"));
    EXPECT_EQ(cache->retrieveAllCloseButtons()->size(), 1u);
    EXPECT_TRUE(cache->deleteAllCloseButtons());
    EXPECT_TRUE(cache->retrieveAllCloseButtons()->empty());
}

// Cleanup removes folders without a row and any stray file, and keeps the database file and
// folders that have rows.
TEST_F(MMCachedCloseButtonDatabaseTest, CleaningTheFolderKeepsTheDatabaseAndSkinsWithRows) {
    ASSERT_TRUE(cache->insertCachedCloseButton(MMCachedCloseButton::fromSkinPropertyList("Kept", Value())));
    for (const char* name : {"Kept", "Orphan"}) ASSERT_TRUE(platform::createDirectory(folder() + "/" + name));
    ASSERT_TRUE(platform::writeFileAtomically(folder() + "/stray.zip", std::string_view("x")));
    cache->cleanUpCacheFolder();
    auto items = platform::contentsOfDirectory(folder()).value_or(std::vector<std::string>{});
    std::sort(items.begin(), items.end());
    EXPECT_EQ(items, (std::vector<std::string>{"Kept", "MMCloseButtonCache.sql"}));

    // Deleting ".." leaves the folder alone; deleting "Kept" removes its folder and logs the
    // deletion.
    cache->deleteCachedCloseButtonWithID("..");
    EXPECT_TRUE(platform::fileExists(folder() + "/Kept"));
    cache->deleteCachedCloseButtonWithID("Kept");
    EXPECT_FALSE(platform::fileExists(folder() + "/Kept"));
    EXPECT_TRUE(log.contains("deleted folder for expired close button: Kept"));
}
