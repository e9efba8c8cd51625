/*
 * Tests how the ad server picks an ad for a slot. Cached ads are stored in its ad database with a
 * folder on disk, listed as available for a slot, and filtered by the qualification rules. The ad
 * is then chosen by key, by keywords or by weighted rotation. The fixture points the library
 * server at a file URL, starts the shared setup and creates one server that the test then uses. A
 * stubbed random source fixes which ad the rotation returns, and a close-button skin the
 * close-button database lacks is queued as a download.
 */
#include <gtest/gtest.h>

#include "platform/foundation/file_system.h"
#include "src/ads/medialets/ads/medialets_ad_server.h"
#include "src/ads/medialets/ads/mm_cached_ad_database.h"
#include "src/ads/medialets/ads/mm_cached_close_button_database.h"
#include "tests/src/ads/medialets/analytics/medialets_test.h"

using platform::Value;

namespace {

// Builds an array value of strings, the form used for slot names, keywords and block lists.
Value words(std::initializer_list<const char*> items) {
    platform::Array array;
    for (const char* item : items) array.emplace_back(item);
    return Value::array(std::move(array));
}

}  // namespace

class MedialetsAdServerSelectionTest : public MedialetsTest {
protected:
    MedialetsAdServerSelectionTest() {
        // Skins asked for are refused at once, with no connection.
        defaults()->setObjectForKey("file:///no-library-server", "MMLibServerURL");
        start();
        server = MedialetsAdServer::create();
    }
    // Clears any stubbed random source so a fixed number set by one test does not carry into the
    // next.
    ~MedialetsAdServerSelectionTest() override { MedialetsAdServer::setRandomNumberSource(nullptr); }

    // A cached ad of slot type 3 with its folder, changed by `control`.
    std::shared_ptr<MMCachedAd> cacheAd(const std::string& id, const Value& control = Value::dictionary()) {
        // A null control is treated as an empty dictionary so the fields below can be set on it.
        Value full = control.isNull() ? Value::dictionary() : control;
        full.set("adID", id);
        // Slot type 3 matches the slots the tests ask for, and an end date of 4000000000 s lies
        // far ahead, so an ad qualifies by default unless its control says otherwise.
        if (full["adSlotType"].isNull()) full.set("adSlotType", 3);
        if (full["endDate"].isNull()) full.set("endDate", 4000000000.0);
        auto ad = MMCachedAd::initWithDictionary(full);
        // Insert-or-update lets a test cache the same id again and replace the stored row.
        EXPECT_TRUE(server->adDB()->updateOrInsertCachedAd(*ad));
        // Qualification drops an ad whose folder is missing, so this helper gives each cached ad a
        // folder.
        platform::createDirectory(MedialetsAdServer::cachedAdsFolderPath() + "/" + id);
        return ad;
    }

    // Runs the server's two steps for a slot, availability and then qualification, and keeps the
    // ids in the order the server returned them.
    std::vector<std::string> qualifiedIDs(const MedialetsAdSlot& slot) {
        std::vector<std::string> ids;
        for (const auto& ad : server->qualifiedAdsFromListForAdView(server->availableAdsForAdView(slot), slot))
            ids.push_back(*ad->adID);
        return ids;
    }

    std::shared_ptr<MedialetsAdServer> server;
};

TEST_F(MedialetsAdServerSelectionTest, QualificationDropsEachAdForTheFirstRuleItBreaks) {
    cacheAd("ok");
    cacheAd("third-party", Value::dictionary({{"notForAdRotation", true}}));
    cacheAd("other-slot", Value::dictionary({{"slotTargetNames", words({"News"})}}));
    cacheAd("no-folder");
    // The folder is removed after caching, so this ad breaks only the folder rule.
    platform::removeItem(MedialetsAdServer::cachedAdsFolderPath() + "/no-folder");
    cacheAd("wifi-only", Value::dictionary({{"minNetwork", "WiFiConnected"}}));
    cacheAd("ended", Value::dictionary({{"endDate", 1000.0}}));
    // A single time slice starting 82800 s into the day; the test expects the current time to fall
    // outside it.
    cacheAd("late-night", Value::dictionary({{"displayTimeSlices", Value::array({Value::dictionary({{"startTime", 82800}})})}}));
    cacheAd("run-limit", Value::dictionary({{"maxRunImpressions", 1}}));
    // One recorded impression against a limit of 1 reaches the limit.
    server->adDB()->incrementRunImpressionsForAdWithID("run-limit");
    cacheAd("unnamed-close", Value::dictionary({{"displaysCloseButton", true}}));
    // Blanks the close-button name in the table directly, so the stored ad has an empty name
    // rather than none.
    server->adDB()->execute("UPDATE cachedAds SET closeButtonLibID = '' WHERE adID = 'unnamed-close'");
    cacheAd("missing-skin", Value::dictionary({{"displaysCloseButton", true}, {"closeButtonLibID", "Skin"}}));
    cacheAd("cached-skin", Value::dictionary({{"displaysCloseButton", true}, {"closeButtonLibID", "Cached"}}));
    // Only "Cached" is in the close-button database, so "missing-skin" needs a download while
    // "cached-skin" can qualify.
    server->closebuttonDB()->insertCachedCloseButton(MMCachedCloseButton::fromSkinPropertyList("Cached", Value()));
    // A carrier connection is below the WiFi minimum, which drops "wifi-only".
    platform::NetworkReachability::setNetwork(platform::NetworkReachability::Network::Carrier);

    // Slot type 3 with no size, key "home", and no keywords or block list.
    MedialetsAdSlot slot{3, {}, std::string("home"), Value(), Value()};
    EXPECT_EQ(qualifiedIDs(slot), (std::vector<std::string>{"ok", "cached-skin"}));
    for (const char* line : {
             "qualifiedAds - blocked ad because the ad is not for primary display, only 3rd party ad serving (third-party)",
             "qualifiedAds - blocked ad because the slot name didn't qualify (other-slot)",
             "qualifiedAds - blocked ad because it doesn't exist in the cached ads folder (no-folder)",
             "qualifiedAds - blocked ad because the network is not fast enough (CDNConnected)",
             "qualifiedAds - blocked ad because current time not within start and end dates",
             "qualifiedAds - blocked ad because current time not within display time slices",
             "qualifiedAds - blocked ad because run limit reached (1)",
         })
        EXPECT_TRUE(log.contains(line)) << line;
    // The unnamed close button got the default skin's name; the missing skin was asked for once.
    EXPECT_EQ(server->adDB()->adWithID("unnamed-close")->closeButtonLibID, "PageCurlCornerCloseAd1");
    auto active = MedialetsAdServer::activeCloseButtonDownloads();
    EXPECT_EQ(std::count(active.begin(), active.end(), "Skin"), 1);
    // A second qualification pass must not queue a second download of the same skin.
    qualifiedIDs(slot);
    active = MedialetsAdServer::activeCloseButtonDownloads();
    EXPECT_EQ(std::count(active.begin(), active.end(), "Skin"), 1);
    // The single-ad check takes an unnamed close button.
    auto unnamed = MMCachedAd::initWithDictionary(Value::dictionary({{"adID", "ok"}, {"displaysCloseButton", true}}));
    unnamed->closeButtonLibID.reset();
    EXPECT_TRUE(server->qualifiedAdForAdSlotKey(*unnamed, std::nullopt));
}

TEST_F(MedialetsAdServerSelectionTest, RotationFollowsTheWeights) {
    std::vector<std::shared_ptr<MMCachedAd>> ads{cacheAd("light", Value::dictionary({{"adWeight", 1}})),
                                                cacheAd("heavy", Value::dictionary({{"adWeight", 3}}))};
    // The cases fit the random number being taken modulo 101 into 0..100. Weights 1 and 3 give
    // "light" the values below 25, a quarter of 100, and "heavy" the rest. So 24 gives light, 25
    // and 100 give heavy, 101 wraps to 0 (light) and 131 wraps to 30 (heavy).
    const std::pair<std::uint32_t, const char*> cases[] = {{0, "light"},  {24, "light"}, {25, "heavy"},
                                                           {100, "heavy"}, {101, "light"}, {101 + 30, "heavy"}};
    for (auto [r, expected] : cases) {
        MedialetsAdServer::setRandomNumberSource([r = r] { return r; });
        EXPECT_EQ(*server->nextAdFromRotation(ads)->adID, expected) << r;
    }
    // With every weight at zero the rotation still returns an ad; here 0 picks "heavy", the last
    // in the list.
    for (auto& ad : ads) ad->adWeight = 0;
    MedialetsAdServer::setRandomNumberSource([] { return 0u; });
    EXPECT_EQ(*server->nextAdFromRotation(ads)->adID, "heavy");
    // An empty list gives no ad, and a list of one returns that ad.
    EXPECT_EQ(server->nextAdFromRotation({}), nullptr);
    EXPECT_EQ(*server->nextAdFromRotation({ads[0]})->adID, "light");
}

TEST_F(MedialetsAdServerSelectionTest, TheKeyThenTheKeywordsPickTheAd) {
    cacheAd("first");
    cacheAd("keyed", Value::dictionary({{"slotTargetKey", "Sports"}}));
    cacheAd("targeted", Value::dictionary({{"slotTargetKeywords", words({"^foot"})}}));
    cacheAd("blocking", Value::dictionary({{"blockList", words({"ball"})}}));
    MedialetsAdServer::setRandomNumberSource([] { return 100u; });  // the last of the rotation
    auto pick = [&](std::optional<std::string> key, Value keywords, Value block = Value()) {
        MedialetsAdSlot slot{3, {}, key, keywords, block};
        auto ad = server->nextAdForAdView(slot);
        return ad ? *ad->adID : std::string("(none)");
    };
    EXPECT_EQ(pick(std::nullopt, Value()), "first");
    EXPECT_EQ(pick(std::string(""), Value::array()), "first");
    // The key is matched regardless of case: "sports" selects the ad keyed "Sports".
    EXPECT_EQ(pick(std::string("sports"), Value()), "keyed");
    // "football" is targeted by one ad and blocked by another; the others stay in rotation.
    EXPECT_EQ(pick(std::string("news"), words({"football"})), "targeted");
    // With nothing targeted, rotation over first, keyed and blocking returns its last, "blocking".
    EXPECT_EQ(pick(std::string("news"), words({"tennis"})), "blocking");
    // Blocking "football" drops the ad that targets it as well.
    EXPECT_EQ(pick(std::string("news"), words({"football"}), words({"football"})), "keyed");
    // A default slot has neither a type nor a size, so no ad is chosen and an error is logged.
    EXPECT_EQ(server->nextAdForAdView(MedialetsAdSlot{}), nullptr);
    EXPECT_TRUE(log.contains("error - a valid slot type or slot size must be specified"));
}

TEST_F(MedialetsAdServerSelectionTest, AnAdFitsASlotByTypeOrSizeAndItsKeywords) {
    cacheAd("banner", Value::dictionary({{"slotTargetKeywords", words({"news"})}}));
    MMSlotData slot;
    slot.adSlotType = 3;
    slot.slotTargetKeywords = words({"news"});
    // The slot's type 3 and its keyword "news" both match the ad.
    EXPECT_TRUE(server->adFitsSlotAdID(slot, "banner"));
    slot.adSlotType = 1;
    EXPECT_FALSE(server->adFitsSlotAdID(slot, "banner"));
    // Adding a 320x50 size makes the ad fit again while type 1 still differs, so a type or a size
    // is enough.
    slot.adSlotWidth = 320;
    slot.adSlotHeight = 50;
    EXPECT_TRUE(server->adFitsSlotAdID(slot, "banner"));
    // Keywords are checked as well: "sport" does not match the ad's "news".
    slot.slotTargetKeywords = words({"sport"});
    EXPECT_FALSE(server->adFitsSlotAdID(slot, "banner"));
    // An id with no stored ad does not fit.
    EXPECT_FALSE(server->adFitsSlotAdID(slot, "unknown"));
}

TEST_F(MedialetsAdServerSelectionTest, RunLimitsAgreeBetweenTheListAndTheSingleAdCheck) {
    struct Case {
        const char* id;
        int limit;
        int impressions;
        bool qualifies;
    };
    // Impressions below the limit qualify, impressions at or above it do not, a limit of 0 sets no
    // limit, and an ad not yet shown qualifies.
    const Case cases[] = {
        {"under", 2, 1, true}, {"at", 2, 2, false}, {"over", 1, 3, false}, {"no-limit", 0, 5, true}, {"unseen", 1, 0, true},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        cacheAd(c.id, Value::dictionary({{"maxRunImpressions", c.limit}}));
        for (int i = 0; i < c.impressions; ++i) server->adDB()->incrementRunImpressionsForAdWithID(c.id);
        if (c.qualifies) expected.push_back(c.id);
    }
    MedialetsAdSlot slot{3, {}, std::string("home"), Value(), Value()};
    auto listed = qualifiedIDs(slot);
    // Both lists are sorted so that only membership is compared, not the server's order.
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
    // The single-ad check must give the same answer as the list for every case.
    for (const Case& c : cases)
        EXPECT_EQ(server->qualifiedAdForAdSlotKey(*server->adDB()->adWithID(c.id), std::nullopt), c.qualifies) << c.id;
}
