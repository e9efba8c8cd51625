/*
 * Checks how MMCachedAd turns a control dictionary into an ad, how it builds file paths, and how
 * it decides whether an ad may show. The first group builds ads with initWithDictionary or
 * updateWithDictionary and checks the resulting fields, because the two readers differ key by key.
 * The path and display-rule groups set fields directly on a default-constructed ad, which starts
 * with open start and end dates. The last two tests cover the CSRegex helpers used for keyword
 * matching and the MedialetsAdServer lookup tables used for sizes and controller names.
 * MedialetsTest supplies dict, home and linesContaining.
 */
#include "src/ads/medialets/ads/mm_cached_ad.h"

#include <gtest/gtest.h>

#include <climits>

#include "platform/foundation/date_format.h"
#include "platform/foundation/exception.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/image.h"
#include "src/ads/medialets/ads/cs_regex.h"
#include "src/ads/medialets/ads/medialets_ad_server.h"
#include "src/ads/medialets/ads/mm_cached_ad_database.h"
#include "tests/src/ads/medialets/ads/value_literals.h"
#include "tests/src/ads/medialets/analytics/medialets_test.h"

using platform::Value;

namespace {

// Builds an array Value from C strings, in the same form as the keyword and slot-name lists, so
// one helper can make both inputs and expected results.
Value strings(std::initializer_list<const char*> items) {
    platform::Array array;
    for (const char* item : items) array.emplace_back(item);
    return Value::array(std::move(array));
}

// PNG bytes of a w-by-h picture.
platform::Data png(int w, int h) {
    auto bitmap = platform::Bitmap::create(w, h);
    return *platform::ImagePNGRepresentation(*platform::Image::imageWithCGImage(bitmap));
}

}  // namespace

// Adds nothing to MedialetsTest; each test relies on its dict, home and logging fixtures.
class MMCachedAdTest : public MedialetsTest {};

// ---- Control keys: construction against update

struct SizeCase {
    // Each case is one control dictionary and the width and height expected once it is read; the
    // name only labels a failure.
    const char* name;
    Value control;
    int width, height;
};

// Traces the order init uses: slot type 3 alone gives 320 by 50, viewFrame wins over viewSize, and
// width and height keys override both. Fractions are truncated (200.9 gives 200), unreadable frame
// text gives 0 by 0 even with a slot type, and 1e300 is clamped to INT_MAX.
TEST_F(MMCachedAdTest, InitTakesTheSlotFrameThenTheViewFrameOrSizeThenWidthAndHeight) {
    const SizeCase cases[] = {
        {"slot frame", dict({{"adSlotType", 3}}), 320, 50},
        {"no slot type", dict({}), 0, 0},
        {"view frame", dict({{"adSlotType", 3}, {"viewFrame", "{{10, 20}, {300, 250}}"}}), 300, 250},
        {"view size", dict({{"adSlotType", 3}, {"viewSize", "{200, 70}"}}), 200, 70},
        {"frame before size", dict({{"viewFrame", "{{0, 0}, {300, 250}}"}, {"viewSize", "{200, 70}"}}), 300, 250},
        {"width and height override", dict({{"viewSize", "{200, 70}"}, {"width", 10}, {"height", "11"}}), 10, 11},
        {"truncated", dict({{"viewSize", "{200.9, 70.99}"}}), 200, 70},
        {"broken text", dict({{"adSlotType", 1}, {"viewFrame", "nonsense"}}), 0, 0},
        {"huge", dict({{"width", 1e300}}), INT_MAX, 0},
    };
    // Every case builds a fresh ad, so no size carries over from the previous case.
    for (const SizeCase& c : cases) {
        auto ad = MMCachedAd::initWithDictionary(c.control);
        EXPECT_EQ(ad->width, c.width) << c.name;
        EXPECT_EQ(ad->height, c.height) << c.name;
    }
}

// Update keeps the earlier size unless a key gives one. Slot type 1 alone leaves 320 by 50. With
// both keys viewSize now wins, which is the reverse of init. A width alone changes only the width:
// 12 by 50.
TEST_F(MMCachedAdTest, UpdateKeepsTheSizeUnlessGivenAndAppliesTheViewSizeAfterTheFrame) {
    const SizeCase cases[] = {
        {"slot type alone", dict({{"adSlotType", 1}}), 320, 50},
        {"size after frame", dict({{"viewFrame", "{{0, 0}, {300, 250}}"}, {"viewSize", "{200, 70}"}}), 200, 70},
        {"frame", dict({{"viewFrame", "{{0, 0}, {300, 250}}"}}), 300, 250},
        {"width", dict({{"width", "12"}}), 12, 50},
    };
    for (const SizeCase& c : cases) {
        // Every case starts from the 320 by 50 that slot type 3 gives, so an unchanged size shows
        // as 320 by 50.
        auto ad = MMCachedAd::initWithDictionary(dict({{"adSlotType", 3}}));
        ad->updateWithDictionary(c.control);
        EXPECT_EQ(ad->width, c.width) << c.name;
        EXPECT_EQ(ad->height, c.height) << c.name;
    }
}

// Init lower-cases all three lists. Update lower-cases only slotTargetNames and copies blockList
// and slotTargetKeywords as given.
TEST_F(MMCachedAdTest, InitLowerCasesTheKeywordListsAndUpdateOnlyTheSlotNames) {
    Value control = dict({{"blockList", strings({"NEWS"})},
                          {"slotTargetNames", strings({"Home"})},
                          {"slotTargetKeywords", strings({"Sport"})}});
    auto made = MMCachedAd::initWithDictionary(control);
    EXPECT_EQ(made->blockList, strings({"news"}));
    EXPECT_EQ(made->slotTargetNames, strings({"home"}));
    EXPECT_EQ(made->slotTargetKeywords, strings({"sport"}));

    // An empty dictionary at init means every list value seen afterwards came from the update.
    auto updated = MMCachedAd::initWithDictionary(dict({}));
    updated->updateWithDictionary(control);
    EXPECT_EQ(updated->blockList, strings({"NEWS"}));
    EXPECT_EQ(updated->slotTargetNames, strings({"home"}));
    EXPECT_EQ(updated->slotTargetKeywords, strings({"Sport"}));
}

// Init reads the orientation as text: "Vertical" is 0, "Horizonal" is 1, and any other text,
// including "Horizontal" and "1", is 2. Update reads the same key as a number, so "1" gives 1.
TEST_F(MMCachedAdTest, OrientationIsTextOnInitAndANumberOnUpdate) {
    const std::pair<const char*, int> texts[] = {{"Vertical", 0}, {"Horizonal", 1}, {"Horizontal", 2}, {"1", 2}};
    for (auto [text, expected] : texts)
        EXPECT_EQ(MMCachedAd::initWithDictionary(dict({{"closeButtonOrientation", text}}))->closeButtonOrientation,
                  expected)
            << text;
    auto ad = MMCachedAd::initWithDictionary(dict({}));
    ad->updateWithDictionary(dict({{"closeButtonOrientation", "1"}}));
    EXPECT_EQ(ad->closeButtonOrientation, 1);
}

// Image precedence is image, then imageData, then the bundle file named by imageName. Init and
// update follow the same order, and bytes that are not a PNG give no image.
TEST_F(MMCachedAdTest, ImageComesFromImageThenImageDataThenTheBundleImageOfItsName) {
    // The bundle picture is 3 wide, so a width of 3 can only come from the named file.
    home.writeBundleFile("named.png", platform::stringFromData(png(3, 3)));
    struct Case {
        const char* name;
        Value control;
        double width;  // of the image; 0 for none
    } cases[] = {
        {"image", dict({{"image", png(1, 1)}}), 1},
        {"image data", dict({{"imageData", png(2, 2)}}), 2},
        {"image first", dict({{"image", png(1, 1)}, {"imageData", png(2, 2)}, {"imageName", "named.png"}}), 1},
        {"named", dict({{"imageName", "named.png"}}), 3},
        {"broken bytes", dict({{"image", platform::dataFromString("not a png")}}), 0},
    };
    for (const Case& c : cases) {
        auto made = MMCachedAd::initWithDictionary(c.control);
        // The width tells the sources apart: 1 for image, 2 for imageData, 3 for the bundle file,
        // and 0 for no image.
        EXPECT_EQ(made->image ? made->image->size().width : 0, c.width) << c.name;
        auto updated = MMCachedAd::initWithDictionary(dict({}));
        updated->updateWithDictionary(c.control);
        EXPECT_EQ(updated->image ? updated->image->size().width : 0, c.width) << c.name << " (update)";
    }
    // Besides loading the picture, init keeps the name itself in imageName.
    EXPECT_EQ(MMCachedAd::initWithDictionary(dict({{"imageName", "named.png"}}))->imageName, "named.png");
}

// Init takes adID and displayTimeSlices, ignores impressions (0) and fills in the default
// avcClassName. Update keeps the existing adID, reads impressions (7), ignores displayTimeSlices
// and puts back the default controller name.
TEST_F(MMCachedAdTest, InitAndUpdateDifferInWhatTheyRead) {
    Value control = dict({{"adID", "ad-1"},
                          {"impressions", 7},
                          {"displayTimeSlices", Value::array({dict({{"startTime", 1}})})},
                          {"mainFile", "banner.png"}});
    auto made = MMCachedAd::initWithDictionary(control);
    EXPECT_EQ(made->adID, "ad-1");
    EXPECT_EQ(made->impressions, 0);
    EXPECT_EQ(made->displayTimeSlices.count(), 1u);
    EXPECT_EQ(made->avcClassName, "MMImageAdViewController");

    // Both adID and avcClassName are set at init so that the test can see what update does to each
    // of them.
    auto updated = MMCachedAd::initWithDictionary(dict({{"adID", "ad-2"}, {"avcClassName", "Custom"}}));
    updated->updateWithDictionary(control);
    EXPECT_EQ(updated->adID, "ad-2");
    EXPECT_EQ(updated->impressions, 7);
    EXPECT_TRUE(updated->displayTimeSlices.isNull());  // update reads "displayTimes"
    EXPECT_EQ(updated->avcClassName, "MMImageAdViewController");  // absent: the default again
    // A second update under the displayTimes key is what fills the slices.
    updated->updateWithDictionary(dict({{"displayTimes", Value::array({dict({})})}}));
    EXPECT_EQ(updated->displayTimeSlices.count(), 1u);
}

// ---- Dates

TEST_F(MMCachedAdTest, DatesReadAsSecondsAtDoublePrecisionOrAsLocalText) {
    // Each case is one startDate value and the seconds expected from it; nullopt means init leaves
    // no date at all.
    struct Case {
        const char* name;
        Value value;
        std::optional<double> seconds;
    } cases[] = {
        {"seconds", 1234567891.25, 1234567891.25},  // a float would land on a multiple of 128
        {"integer seconds", 1700000001, 1700000001.0},
        {"local text", "2023-11-14 22:13:20", 1700000000.0},
        {"unreadable text", "14/11/2023", std::nullopt},
        {"wrong kind", Value::array(), std::nullopt},
    };
    for (const Case& c : cases) {
        auto date = MMCachedAd::initWithDictionary(dict({{"startDate", c.value}}))->startDate;
        ASSERT_EQ(date.has_value(), c.seconds.has_value()) << c.name;
        if (date) {
            // The comparison is exact, so the seconds must come through at double precision.
            EXPECT_EQ(date->seconds, *c.seconds) << c.name;
        }
    }
    // Under GMT+02:00, wall-clock text two hours later than the UTC case gives the same seconds,
    // which shows the text is read in the default time zone.
    platform::DateFormatter::setDefaultTimeZone("GMT+02:00");
    EXPECT_EQ(MMCachedAd::dateFromISO8601String("2023-11-15 00:13:20", std::nullopt)->seconds, 1700000000.0);
    // Puts back UTC so later tests read dates in the zone the fixture expects.
    platform::DateFormatter::setDefaultTimeZone("UTC");
}

// With no date keys, init stamps fetchDate with the current time and leaves the other three dates
// empty.
TEST_F(MMCachedAdTest, MissingDatesTakeTheirDefaults) {
    auto made = MMCachedAd::initWithDictionary(dict({}));
    EXPECT_EQ(made->fetchDate->seconds, platform::Date::now().seconds);
    EXPECT_FALSE(made->lastModDate);
    EXPECT_FALSE(made->startDate);
    EXPECT_FALSE(made->endDate);

    // A default-constructed ad starts open-ended (distant past to distant future). An unreadable
    // endDate on update clears the date, while an absent key leaves the date set before it (5
    // seconds) in place.
    MMCachedAd plain;
    EXPECT_EQ(*plain.startDate, platform::Date::distantPast());
    EXPECT_EQ(*plain.endDate, platform::Date::distantFuture());
    plain.updateWithDictionary(dict({{"endDate", "garbage"}}));
    EXPECT_FALSE(plain.endDate);
    plain.endDate = platform::Date{5};
    plain.updateWithDictionary(dict({}));
    EXPECT_EQ(plain.endDate->seconds, 5);
}

// Both impression limits default to INT_MAX and the weight defaults to 1. Text "3" is read as a
// number, and 0 is kept as given rather than replaced by the default.
TEST_F(MMCachedAdTest, LimitsDefaultToTheLargestInt) {
    auto ad = MMCachedAd::initWithDictionary(dict({}));
    EXPECT_EQ(ad->maxImpressions, INT_MAX);
    EXPECT_EQ(ad->maxRunImpressions, INT_MAX);
    EXPECT_EQ(ad->adWeight, 1.0f);
    auto limited = MMCachedAd::initWithDictionary(dict({{"maxImpressions", "3"}, {"maxRunImpressions", 0}}));
    EXPECT_EQ(limited->maxImpressions, 3);
    EXPECT_EQ(limited->maxRunImpressions, 0);
}

// ---- Paths

TEST_F(MMCachedAdTest, PathsStayInsideTheAdsFolder) {
    // Every path is the cached-ads folder joined with adID and the file name; a quote in the id is
    // allowed. expandedMainFile is refused even though it would resolve back into the same ad
    // folder, so the check does not look only at where the path ends.
    const std::string folder = MedialetsAdServer::cachedAdsFolderPath();
    MMCachedAd ad;
    ad.adID = "ad's 1";
    ad.mainFile = "html/index.html";
    ad.expandedMainFile = "../ad's 1/full.html";
    EXPECT_EQ(ad.path(), folder + "/ad's 1");
    EXPECT_EQ(ad.mainFilePath(), folder + "/ad's 1/html/index.html");
    EXPECT_EQ(ad.expandedMainFilePath(), std::nullopt);
    // This path climbs out of the ad folder after going one level down, so no path is returned.
    ad.mainFile = "a/../../x";
    EXPECT_EQ(ad.mainFilePath(), std::nullopt);

    // Empty, dot, dot-dot and slash-bearing ids give no ad folder, and such an ad never counts as
    // available in the cache.
    for (const char* id : {"", ".", "..", "../x", "a/b"}) {
        ad.adID = id;
        EXPECT_EQ(ad.path(), std::nullopt) << id;
        EXPECT_FALSE(ad.availableInCacheFolder()) << id;
    }
    // The length argument keeps the embedded NUL in the id, and that id is refused too.
    ad.adID = std::string("a\0b", 3);
    EXPECT_EQ(ad.path(), std::nullopt);
}

// ---- Display rules

TEST_F(MMCachedAdTest, TimeSlicesAllowTheirWindowsWithBothEndsIncluded) {
    // The clock starts at midnight UTC.
    struct Case {
        const char* name;
        Value slices;
        int secondsAfterMidnight;
        bool blocked;
    } cases[] = {
        {"no slices", Value(), 0, false},
        {"empty slices", Value::array(), 0, false},
        {"before the start", Value::array({dict({{"startTime", 3600}})}), 3599, true},
        {"at the start", Value::array({dict({{"startTime", 3600}})}), 3600, false},
        {"to the end of the day", Value::array({dict({{"startTime", "3600"}})}), 86399, false},
        {"at the end", Value::array({dict({{"startTime", 0}, {"endTime", 60}})}), 60, false},
        {"after the end", Value::array({dict({{"startTime", 0}, {"endTime", 60}})}), 61, true},
        {"a later slice", Value::array({dict({{"endTime", 60}}), dict({{"startTime", 100}, {"endTime", 200}})}), 150, false},
    };
    // The clock starts at midnight, so adding an offset to now lands at that time of day. A slice
    // with only a start runs to 86399, both ends are inclusive (60 allowed, 61 blocked), any one
    // allowing slice is enough, and null or empty slices never block.
    double midnight = platform::Date::now().seconds;
    for (const Case& c : cases) {
        // Each ManualClock sets the time for its own iteration only.
        platform::testing::ManualClock at(midnight + c.secondsAfterMidnight);
        MMCachedAd ad;
        ad.displayTimeSlices = c.slices;
        EXPECT_EQ(ad.blockedByTimeSlices(), c.blocked) << c.name;
    }
}

// A missing bound imposes nothing, and a bound equal to now still allows the ad. A start one
// second ahead or an end one second behind blocks it.
TEST_F(MMCachedAdTest, DatesBoundTheDisplayOnlyWhenGiven) {
    const double now = platform::Date::now().seconds;
    struct Case {
        std::optional<double> start, end;
        bool blocked;
    } cases[] = {
        {std::nullopt, std::nullopt, false}, {now - 1, now + 1, false}, {now, now, false},
        {now + 1, std::nullopt, true},       {std::nullopt, now - 1, true},
    };
    for (const Case& c : cases) {
        MMCachedAd ad;
        // nullopt removes the bound; the default-constructed ad would otherwise keep distant past
        // and distant future.
        ad.startDate = c.start ? std::optional(platform::Date{*c.start}) : std::nullopt;
        ad.endDate = c.end ? std::optional(platform::Date{*c.end}) : std::nullopt;
        EXPECT_EQ(ad.blockedByStartEndDates(), c.blocked);
    }
}

// WiFiConnected needs WiFi. CDNConnected needs any connection, so a carrier passes and offline is
// blocked. Any other minimum imposes nothing, even offline.
TEST_F(MMCachedAdTest, TheNetworkMustBeAtLeastTheMinimum) {
    using Network = platform::NetworkReachability::Network;
    struct Case {
        Network network;
        const char* minimum;
        bool blocked;
    } cases[] = {
        {Network::Carrier, "WiFiConnected", true}, {Network::WiFi, "WiFiConnected", false},
        {Network::Carrier, "CDNConnected", false}, {Network::Offline, "CDNConnected", true},
        {Network::Offline, "anything else", false},
    };
    for (const Case& c : cases) {
        // The network state is global, so it is set before each ad is built and checked.
        platform::NetworkReachability::setNetwork(c.network);
        auto ad = MMCachedAd::initWithDictionary(dict({{"minNetwork", c.minimum}}));
        EXPECT_EQ(ad->blockedByNetworkRequirements(), c.blocked) << c.minimum;
    }
}

// The shared database records two run impressions for ad-1. Limits 1 and 2 block because the count
// has reached them, 3 does not, and 0 or a negative limit means no limit.
TEST_F(MMCachedAdTest, RunImpressionsBlockAtTheLimitUnlessItIsZeroOrLess) {
    auto cache = MMCachedAdDatabase::sharedInstance();
    cache->incrementRunImpressionsForAdWithID("ad-1");
    cache->incrementRunImpressionsForAdWithID("ad-1");
    struct Case {
        int limit;
        bool blocked;
    } cases[] = {{1, true}, {2, true}, {3, false}, {0, false}, {-1, false}};
    for (const Case& c : cases) {
        MMCachedAd ad;
        ad.adID = "ad-1";
        ad.maxRunImpressions = c.limit;
        EXPECT_EQ(ad.blockedByRunImpressions(), c.blocked) << c.limit;
    }
}

// Names are compared ignoring case. An empty or absent slot name matches any ad, and an ad with no
// target names matches any slot.
TEST_F(MMCachedAdTest, SlotNamesMatchIgnoringCase) {
    auto ad = MMCachedAd::initWithDictionary(dict({{"slotTargetNames", strings({"Home", "News"})}}));
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {"home", true}, {"HOME", true}, {"news", true}, {"sports", false}, {"", true}, {std::nullopt, true}};
    for (const auto& [name, matches] : cases) EXPECT_EQ(ad->matchesSlotName(name), matches) << name.value_or("(none)");
    EXPECT_TRUE(MMCachedAd::initWithDictionary(dict({}))->matchesSlotName("sports"));
}

// A match needs both keys present and equal ignoring case; an empty key on either side never
// matches.
TEST_F(MMCachedAdTest, TheTargetKeyMatchesIgnoringCaseWhenBothAreGiven) {
    auto ad = MMCachedAd::initWithDictionary(dict({{"slotTargetKey", "Sports"}}));
    EXPECT_TRUE(ad->matchesSlotTargetKey("SPORTS"));
    EXPECT_FALSE(ad->matchesSlotTargetKey("news"));
    EXPECT_FALSE(ad->matchesSlotTargetKey(""));
    EXPECT_FALSE(ad->matchesSlotTargetKey(std::nullopt));
    EXPECT_FALSE(MMCachedAd::initWithDictionary(dict({{"slotTargetKey", ""}}))->matchesSlotTargetKey(""));
}

// Target keywords are regular expressions, unanchored unless they carry ^ or $, and
// case-sensitive, tried against each slot keyword. Blocking happens when a slot keyword matches
// the ad's blockList ("late news" against "news$") or when a slot block keyword matches the ad's
// own targets ("sports" against "^spo").
TEST_F(MMCachedAdTest, KeywordsTargetAndBlockByPattern) {
    auto ad = MMCachedAd::initWithDictionary(
        dict({{"slotTargetKeywords", strings({"^spo", "f.o+t"})}, {"blockList", strings({"news$"})}}));
    struct Case {
        const char* name;
        Value blockKeywords, keywords;
        bool targeted, blocked;
    } cases[] = {
        {"prefix", Value(), strings({"sports"}), true, false},
        {"unanchored", Value(), strings({"football"}), true, false},
        {"case-sensitive", Value(), strings({"SPORTS"}), false, false},
        {"no keywords", Value(), Value::array(), false, false},
        {"slot keyword on the block list", Value(), strings({"music", "late news"}), false, true},
        {"slot blocks the ad's target", strings({"sports"}), strings({"music"}), false, true},
        {"slot blocks something else", strings({"music"}), Value(), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ad->matchesSlotTargetKeywords(c.keywords), c.targeted) << c.name;
        EXPECT_EQ(ad->blockedByBlockKeywords(c.blockKeywords, c.keywords), c.blocked) << c.name;
    }
    // True only when the ad has a non-empty target list; with no key it is false.
    EXPECT_TRUE(ad->hasSlotTargetKeywords());
    EXPECT_FALSE(MMCachedAd::initWithDictionary(dict({}))->hasSlotTargetKeywords());
}

// An uncompilable pattern is skipped and the others are still tried. The log line is expected
// twice, once for each of the two calls.
TEST_F(MMCachedAdTest, AnInvalidPatternIsLoggedAndMatchesNothing) {
    auto ad = MMCachedAd::initWithDictionary(dict({{"slotTargetKeywords", strings({"(sport", "music"})}}));
    EXPECT_TRUE(ad->matchesSlotTargetKeywords(strings({"music"})));
    EXPECT_FALSE(ad->matchesSlotTargetKeywords(strings({"sport"})));
    EXPECT_EQ(linesContaining("Could not compile regex \"(sport\""), 2u);
}

// ---- The pattern wrapper

TEST(CSRegexTest, MatchesCapturesAndEscapes) {
    // The alternation matches "abc" anywhere in the text. Without options the match is
    // case-sensitive, and REG_ICASE is the POSIX flag that lifts this.
    EXPECT_TRUE(matchedByPattern("xxabcxx", "b.d|abc"));
    EXPECT_FALSE(matchedByPattern("ABC", "abc"));
    EXPECT_TRUE(matchedByPatternOptions("ABC", "abc", REG_ICASE));
    // The match runs from "ol" to the end and returns the two-byte character whole.
    EXPECT_EQ(substringMatchedByPattern("caf\xc3\xa9 ol\xc3\xa9", "ol.+"), "ol\xc3\xa9");
    EXPECT_EQ(substringMatchedByPattern("abc", "x"), std::nullopt);
    // The result holds the whole match, then one entry per group, with an empty string for a group
    // that took no part; no match gives nullopt.
    EXPECT_EQ(substringsCapturedByPattern("b", "(a)|(b)"), (std::vector<std::string>{"b", "", "b"}));
    EXPECT_EQ(substringsCapturedByPattern("c", "(a)|(b)"), std::nullopt);
    EXPECT_EQ(escapedPattern("a.b*c"), "a\\.b\\*c");
    // Every metacharacter gets a backslash except the closing "]" and "}", which are left as they
    // are.
    EXPECT_EQ(escapedPattern("$()*+.?[\\^{|]}"), "\\$\\(\\)\\*\\+\\.\\?\\[\\\\\\^\\{\\|]}");
    EXPECT_TRUE(matchedByPattern("1+1=2 (sure)", escapedPattern("1+1=2 (sure)")));
    // A bad pattern makes the constructor throw a platform::Exception named kCSRegexException
    // whose reason starts with the quoted pattern; rfind at position 0 is a prefix test.
    try {
        CSRegex broken("a[");
        FAIL() << "compiled";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.name(), kCSRegexException);
        EXPECT_EQ(e.reason().rfind("Could not compile regex \"a[\": ", 0), 0u) << e.reason();
    }
}

// Slot 5 is 320 by 480, an unknown slot is named "Other", and slot 0 has an empty size. Main files
// are sorted by extension: jpeg is an image, upper-case PNG falls to HTML, m4v is a movie even
// with a dot in the directory, and no extension is HTML.
TEST(MedialetsAdServerTablesTest, SlotTypesAndControllerClasses) {
    EXPECT_EQ(MedialetsAdServer::frameSizeForSlotType(5), (platform::Size{320, 480}));
    EXPECT_EQ(MedialetsAdServer::nameForSlotType(9), "320x65 Portrait Banner");
    EXPECT_EQ(MedialetsAdServer::nameForSlotType(10), "Other");
    EXPECT_EQ(MedialetsAdServer::frameSizeForSlotType(0), (platform::Size{}));
    const std::pair<unsigned, const char*> types[] = {{1, "MMImageAdViewController"}, {8, "MMAnimatedAdViewController"},
                                                      {10, "MMMovieAdViewController"}, {3, "MMHTMLAdViewController"}};
    for (auto [type, name] : types) EXPECT_EQ(MedialetsAdServer::defaultAvcClassNameForAdType(type), name) << type;
    const std::pair<const char*, const char*> files[] = {{"a.jpeg", "MMImageAdViewController"},
                                                         {"a.PNG", "MMHTMLAdViewController"},
                                                         {"dir.v2/clip.m4v", "MMMovieAdViewController"},
                                                         {"index.htm", "MMHTMLAdViewController"},
                                                         {"noextension", "MMHTMLAdViewController"}};
    for (auto [file, name] : files) EXPECT_EQ(MedialetsAdServer::defaultAvcClassNameForMainFile(file), name) << file;
}
