/*
 * Tests for the ad parser: each test builds a block with the Writer helper, feeds its bytes to a
 * parser, and then checks the parser's lookups, the callbacks its delegate heard, the archive
 * files in the cache folder, and shared state such as the image cache, the ad assignment and the
 * ad properties. Most tests go through the fixture's parse helper, so they parse into the shared
 * instance. Tests that must not see earlier state make a fresh parser. The later tests relaunch
 * the home folder to check the archived parser that an end-of-message leaves behind, and the last
 * group feeds blocks whose sizes and counts claim more bytes than they hold.
 */
#include <gmock/gmock.h>

#include "platform/ui/application.h"
#include "platform/ui/image.h"
#include "src/analytics/ads/flurry_ad.h"
#include "src/analytics/ads/flurry_ad_assignment.h"
#include "src/analytics/ads/flurry_ad_hook.h"
#include "src/analytics/ads/flurry_ad_parser.h"
#include "src/analytics/ads/flurry_ad_properties.h"
#include "src/analytics/ads/flurry_ad_theme.h"
#include "tests/src/analytics/ads/ad_side_test.h"

namespace {

using testing::ElementsAre;
using testing::UnorderedElementsAre;

class FlurryAdParserTest : public AdSideTest {
protected:
    // Sets the delegate before parsing so that every callback of the parse is recorded, and
    // returns the same shared instance so a test can query what was parsed.
    std::shared_ptr<FlurryAdParser> parse(const Writer& block) {
        auto parser = FlurryAdParser::instance();
        parser->setAdDelegate(delegate);
        parser->parseData(block.data());
        return parser;
    }

    // Records callback names in the order they arrive, which is why the tests match them with
    // ElementsAre rather than an unordered match.
    std::shared_ptr<RecordingAdDelegate> delegate = std::make_shared<RecordingAdDelegate>();
};

// The end-of-message marker alone is a complete block: the phase becomes 1, the parser reports
// itself finished, and it writes both the parser archive and the image cache archive.
TEST_F(FlurryAdParserTest, ABlockOfOnlyTheEndArchivesTheParserAndTheImageCache) {
    auto parser = parse(Writer().endOfMessage());
    EXPECT_EQ(parser->adParsingPhase(), 1);
    EXPECT_TRUE(FlurryAdParser::isAdParserFinished());
    EXPECT_THAT(delegate->heard, ElementsAre("dataAvailable"));
    EXPECT_TRUE(platform::fileExists(cacheFile("adParser")));
    EXPECT_TRUE(platform::fileExists(cacheFile("imageCache")));
}

// Empty data never reaches phase 1 and writes no archive, unlike the single end marker above.
TEST_F(FlurryAdParserTest, NoBlockIsDataUnavailableAndChangesNothing) {
    auto parser = parse(Writer());
    EXPECT_EQ(parser->adParsingPhase(), 0);
    EXPECT_THAT(delegate->heard, ElementsAre("dataUnavailable"));
    EXPECT_FALSE(platform::fileExists(cacheFile("adParser")));
}

// An error chunk reports dataUnavailable but parsing carries on, so the version chunk after it is
// still read; reaching the end of the data then reports dataAvailable even without an end marker.
TEST_F(FlurryAdParserTest, AnErrorChunkIsDataUnavailableAndTheBlockGoesOn) {
    auto parser = parse(Writer().error("no ads today").version(9));
    EXPECT_EQ(parser->versionId(), 9);
    EXPECT_EQ(parser->adParsingPhase(), 1);
    EXPECT_THAT(delegate->heard, ElementsAre("dataUnavailable", "dataAvailable"));
}

TEST_F(FlurryAdParserTest, SkippedTagsArePassedOverByTheirSize) {
    // Tags 0 and 999 are included along with the listed ones; the version chunk after each 13-byte
    // body is only read correctly if the skip moved exactly by the declared size.
    for (std::uint16_t tag : {260, 261, 267, 999, 0}) {
        // A fresh parser for each tag, so a versionId of 4 from the previous round cannot make the
        // check pass.
        auto parser = std::make_shared<FlurryAdParser>();
        parser->parseData(Writer().chunk(tag, std::string(13, '\x7f')).version(4).data());
        EXPECT_EQ(parser->versionId(), 4) << "after tag " << tag;
    }
}

TEST_F(FlurryAdParserTest, ANegativeImageIdEndsItsChunk) {
    // Image 8 comes after the negative id and is never read, while the version chunk after the
    // images chunk still is.
    auto parser = parse(Writer().images({{7, png()}, {-1, png()}, {8, png()}}).version(2));
    EXPECT_TRUE(parser->getImage(7));
    EXPECT_FALSE(parser->getImage(8));
    EXPECT_THAT(FlurryImageCache::instance()->storedIds(), ElementsAre(7));
    EXPECT_EQ(parser->versionId(), 2) << "the next chunk is read";
}

TEST_F(FlurryAdParserTest, ImagesOfIdZeroAndBytesThatDoNotDecodeAreNeverAnImage) {
    // Image 5 is stored in the cache although it never decodes, while id 0 is neither stored nor
    // returned.
    auto parser = parse(Writer().images({{0, png()}, {5, "not a picture"}, {6, png(0, 1, 1)}}));
    EXPECT_FALSE(parser->getImage(0));
    EXPECT_FALSE(parser->getImage(5));
    auto image = parser->getImage(6);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), platform::Size(1, 1));
    EXPECT_THAT(FlurryImageCache::instance()->storedIds(), ElementsAre(5, 6)) << "id 0 is never stored";
}

// A theme image id of zero or below means no image; a positive id with no decoded image makes the
// hook unresolvable. For example, {7, 1} fails because only image 7 exists, while {-3, 0} resolves
// with no images.
TEST_F(FlurryAdParserTest, ThemeImagesResolveOrTheHookIsMissing) {
    struct Case {
        std::int64_t portrait, landscape;
        bool resolves;
    } cases[] = {{0, 0, true}, {-3, 0, true}, {7, 7, true}, {1, 0, false}, {0, 1, false}, {7, 1, false}};
    for (const auto& c : cases) {
        auto parser = std::make_shared<FlurryAdParser>();
        // Hook entries read as name, ad block id, theme id, so "home" uses block 3 and theme 1,
        // whose image ids come from the case.
        parser->parseData(Writer().images({{7, png()}}).themes({{1, "", c.portrait, c.landscape}}).hooks({{"home", 3, 1}}).data());
        auto hook = parser->hookWithName("home");
        EXPECT_EQ(bool(hook), c.resolves) << c.portrait << " " << c.landscape;
        if (!hook) continue;
        ASSERT_TRUE(hook->adTheme);
        EXPECT_EQ(bool(hook->adTheme->portraitAdImage), c.portrait == 7);
        EXPECT_EQ(bool(hook->adTheme->landscapeAdImage), c.landscape == 7);
    }
}

// The hook with the empty name answers for any name that has no hook of its own.
TEST_F(FlurryAdParserTest, AnUnknownHookNameFallsBackToTheEmptyName) {
    auto parser = parse(Writer().themes({{1}}).hooks({{"", 4, 1}, {"home", 3, 1}}));
    EXPECT_EQ(parser->hookWithName("home")->adBlockId, 3);
    auto fallback = parser->hookWithName("elsewhere");
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->name, "");
    EXPECT_EQ(fallback->adBlockId, 4);
}

// threeAds yields ads 101, 102 and 103 on the "home" hook. Each ad is handed to a given parent
// only once until it is released from that parent.
TEST_F(FlurryAdParserTest, ThreeAdsOnOneParentComeOnceEachAndAgainWhenReleased) {
    auto parser = parse(threeAds());
    std::vector<std::int64_t> shown;
    for (int i = 0; i < 3; ++i) {
        auto ad = parser->adWithHookParentName("home", "screen A");
        ASSERT_TRUE(ad);
        ASSERT_TRUE(ad->adImage);
        shown.push_back(ad->adId);
    }
    EXPECT_THAT(shown, ElementsAre(101, 102, 103));
    // A fourth request on the same parent is refused because all three ads are held there.
    EXPECT_FALSE(parser->adWithHookParentName("home", "screen A"));
    // Five refused attempts moved the rotation on five places.
    EXPECT_EQ(parser->adWithHookParentName("home", "screen B")->adId, 103);

    // Only adId is set on this ad, so the release finds the assignment by the id alone.
    auto released = std::make_shared<FlurryAd>();
    released->adId = 102;
    FlurryAdAssignment::instance()->removeAdParentName(released, "screen A");
    EXPECT_EQ(parser->adWithHookParentName("home", "screen A")->adId, 102);
    EXPECT_EQ(parser->adWithHookParentName("home", std::nullopt)->adId, 103) << "no parent: nothing recorded";
    // The rotation wraps from 103 back to 101 and gives it out although screen A still holds 101,
    // since a request without a parent checks no holder.
    EXPECT_EQ(parser->adWithHookParentName("home", std::nullopt)->adId, 101);
}

TEST_F(FlurryAdParserTest, AnAdWithoutItsIconIsNotHandedOut) {
    // The ad asks for image 99, which the block never supplies.
    auto parser = parse(Writer().themes({{1}}).hooks({{"home", 3, 1}}).ads(3, {{.adId = 1, .imageId = 99}}));
    EXPECT_FALSE(parser->adWithHookParentName("home", "screen"));
    EXPECT_FALSE(parser->adWithHookParentName("home", "other")) << "nor for a missing block";
}

// The refresh interval is 20 seconds until a properties chunk sets it. The same chunk passes its
// cache timestamp to both the properties and the image cache.
TEST_F(FlurryAdParserTest, TheBannerRefreshIsTwentySecondsUntilAPropertyChunkOfASecondOrMore) {
    EXPECT_EQ(FlurryAdProperties::getBannerRefreshInSeconds(), 20);
    parse(Writer().properties(45, 1234567890123));
    EXPECT_EQ(FlurryAdProperties::getBannerRefreshInSeconds(), 45);
    EXPECT_EQ(FlurryAdProperties::getCacheUpdateTimestamp(), 1234567890123);
    EXPECT_EQ(FlurryImageCache::instance()->cacheUpdateTimestamp(), 1234567890123);
    // Values below one second leave 45 in place; 1 is the smallest value that is taken, as the
    // final step shows.
    for (std::int32_t tooShort : {0, -5}) {
        parse(Writer().properties(tooShort, 7));
        EXPECT_EQ(FlurryAdProperties::getBannerRefreshInSeconds(), 45) << tooShort;
    }
    parse(Writer().properties(1, 7));
    EXPECT_EQ(FlurryAdProperties::getBannerRefreshInSeconds(), 1);
}

TEST_F(FlurryAdParserTest, AThemeExtensionFillsTheThemeOfItsId) {
    // The extension for theme 17 has no theme to fill, and the hook on theme 200 still resolves.
    Writer::ThemeExtension extension{.themeId = 200};
    // 0x00FF8000 gives red 0xFF = 1, green 0x80 = 128/255 and blue 0, as checked at the landscape
    // colour below.
    extension.sellMessageStyle = {"Courier", 9, 0x00FF8000};
    // Pair i holds {10i, 10i + 1}, so each expected value below names its pair: 51 is the y of
    // pair 5, and 171 is the height of pair 17, the last.
    for (int i = 0; i < 18; ++i) extension.pairs[std::size_t(i)] = {i * 10, i * 10 + 1};
    auto parser = parse(Writer()
                            .themes({{200, "Big", 0, 0, {"Times", 14, 0x123456}}})
                            .themeExtensions({extension, {.themeId = 17}})
                            .hooks({{"home", 1, 200}}));
    auto theme = parser->hookWithName("home")->adTheme;
    ASSERT_TRUE(theme);
    // The sell message and the portrait style come from the theme chunk; the landscape style and
    // all the pairs come from the extension.
    EXPECT_EQ(theme->sellMessage, "Big");
    EXPECT_EQ(theme->portraitSellMessageTextStyle.font, "Times");
    EXPECT_EQ(theme->portraitSellMessageTextStyle.fontSize, 14);
    EXPECT_EQ(theme->portraitSellMessageTextStyle.fontColor,
              platform::Color::colorWithRedGreenBlueAlpha(0x12 / 255.0, 0x34 / 255.0, 0x56 / 255.0, 1));
    EXPECT_EQ(theme->landscapeSellMessageTextStyle.font, "Courier");
    EXPECT_EQ(theme->landscapeSellMessageTextStyle.fontSize, 9);
    EXPECT_EQ(theme->landscapeSellMessageTextStyle.fontColor, platform::Color::colorWithRedGreenBlueAlpha(1, 128 / 255.0, 0, 1));
    EXPECT_EQ(theme->portraitAdDimension.width, 0);
    EXPECT_EQ(theme->portraitAdDimension.height, 1);
    EXPECT_EQ(theme->portraitAppImageDimension.width, 10);
    EXPECT_EQ(theme->portraitAppImageLocation.x, 20);
    EXPECT_EQ(theme->landscapeAdDimension.width, 30);
    EXPECT_EQ(theme->landscapeAppImageDimension.width, 40);
    EXPECT_EQ(theme->landscapeAppImageLocation.y, 51);
    EXPECT_EQ(theme->portraitSellMessageTextStyle.location.x, 60);
    EXPECT_EQ(theme->portraitAdvertiserTextStyle.location.x, 80);
    EXPECT_EQ(theme->portraitAppNameTextStyle.dimension.width, 100);
    EXPECT_EQ(theme->landscapeSellMessageTextStyle.location.x, 120);
    EXPECT_EQ(theme->landscapeAdvertiserTextStyle.dimension.height, 171);
}

TEST_F(FlurryAdParserTest, HookInfoSetsTheClickActionOfKnownHooks) {
    // Hook-info entries are (tag, value) pairs. Only the 263 entry sets the click action, and info
    // for a name with no hook creates nothing.
    auto parser = parse(Writer()
                            .themes({{1}})
                            .hooks({{"home", 1, 1}, {"more", 1, 1}})
                            .hookInfo({{"home", {{5, 9}, {263, 2}}}, {"absent", {{263, 3}}}}));
    EXPECT_EQ(parser->hookWithName("home")->clickAction, 2);
    EXPECT_EQ(parser->hookWithName("more")->clickAction, std::nullopt);
    EXPECT_FALSE(parser->hookWithName("absent")) << "no hook was made for it";
}

TEST_F(FlurryAdParserTest, ImageCodesNameImages) {
    // Code 2 names image 8, which was never supplied, so it gives nothing, just as the unmapped
    // code 3 does.
    parse(Writer().images({{7, png()}}).imageCodes({{7, 1}, {8, 2}}));
    EXPECT_TRUE(FlurryAdParser::fastImageWithCode(1));
    EXPECT_FALSE(FlurryAdParser::fastImageWithCode(2));
    EXPECT_FALSE(FlurryAdParser::fastImageWithCode(3));
}

// The fast lookups use this run's parser once it has parsed a block; until then they use the
// parser read back from the archive, and with neither they give nothing.
TEST_F(FlurryAdParserTest, TheArchivedParserServesUntilThisRunsBlockIsParsed) {
    FlurryAdParser::oldInstance();
    EXPECT_FALSE(FlurryAdParser::fastHookWithName("home")) << "no archive, no block";
    EXPECT_FALSE(FlurryAdParser::fastAdWithHookParentName("home", "screen"));
    parse(threeAds().hookInfo({{"home", {{263, 2}}}}).endOfMessage());

    // The parse above reached its end marker and wrote the archive, which oldInstance reads after
    // the relaunch and the new caches.
    home.relaunch();
    setUpCaches();
    auto old = FlurryAdParser::oldInstance();
    ASSERT_TRUE(old);
    // The parser read from the archive reports no internet.
    EXPECT_FALSE(old->internetAvailable());
    auto hook = FlurryAdParser::fastHookWithName("home");
    ASSERT_TRUE(hook);
    EXPECT_EQ(hook->adBlockId, 3);
    EXPECT_EQ(hook->clickAction, 2);
    EXPECT_EQ(hook->adTheme->sellMessage, "Try it");
    auto ad = FlurryAdParser::fastAdWithHookParentName("home", "screen");
    ASSERT_TRUE(ad);
    EXPECT_EQ(ad->adId, 101);
    EXPECT_EQ(ad->adText, "App");
    // The archive does not carry the image itself; it is found again through the image cache by
    // its id.
    EXPECT_TRUE(ad->adImage) << "from the image cache";

    FlurryAdParser::instance()->parseData(Writer()
                                              .images({{9, png(9)}})
                                              .themes({{1}})
                                              .hooks({{"home", 5, 1}})
                                              .ads(5, {{.adId = 500, .imageId = 9}})
                                              .data());
    EXPECT_EQ(FlurryAdParser::fastAdWithHookParentName("home", "screen")->adId, 500);
    // With this run's parser offline, a new parent gets nothing, even though the archived parser
    // still holds three ads.
    FlurryAdParser::instance()->setInternetAvailable(false);
    EXPECT_FALSE(FlurryAdParser::fastAdWithHookParentName("home", "other"));
}

// The image cache stays unset after a relaunch until start creates the caches with the API key and
// loads the stored parser.
TEST_F(FlurryAdParserTest, TheAnalyticsStartSetsUpTheCachesAndLoadsTheStoredParser) {
    parse(threeAds().endOfMessage());
    home.relaunch();
    EXPECT_FALSE(FlurryImageCache::instance());
    start();
    EXPECT_EQ(FlurryFileCache::instance()->apiKey(), kKey);
    EXPECT_THAT(FlurryImageCache::instance()->storedIds(), ElementsAre(7));
    EXPECT_EQ(FlurryAdParser::fastAdWithHookParentName("home", "screen")->adId, 101);
}

TEST_F(FlurryAdParserTest, AMemoryWarningLetsGoOfTheOldParserAndTheImagesInMemory) {
    parse(threeAds().endOfMessage());
    home.relaunch();
    setUpCaches();
    auto held = FlurryAdParser::oldInstance();
    ASSERT_TRUE(held);
    auto parser = FlurryAdParser::instance();
    parser->parseData(Writer().images({{11, png()}}).data());
    // After the warning, the held pointer still works, image 11 is read back from the image cache,
    // and the next oldInstance call builds a new object from the archive.
    platform::Application::sharedApplication()->simulateMemoryWarning();
    EXPECT_TRUE(held->hookWithName("home")) << "a holder keeps its parser";
    EXPECT_TRUE(parser->getImage(11)) << "read from the image cache now";
    parser->parseData(Writer().images({{12, png()}}).data());
    EXPECT_TRUE(parser->getImage(12));
    EXPECT_NE(FlurryAdParser::oldInstance(), held) << "read again from its archive";
}

// ---- Blocks that lie

TEST_F(FlurryAdParserTest, AChunkThatOverrunsTheBlockEndsIt) {
    // Each block below sets version 3 first and then breaks the chunk framing. Parsing stops
    // there: the phase still becomes 1, dataAvailable is reported, and no archive is written
    // because the end marker is never reached.
    struct Case {
        const char* name;
        Writer block;
    } cases[] = {
        {"cut body", Writer().version(3).chunkWithSize(262, 100, Writer::u16(1)).endOfMessage()},
        {"cut header", Writer().version(3).raw(std::string("\x01\x03\x00", 3))},
        {"negative size", Writer().version(3).chunkWithSize(258, 0xFFFFFFFA, Writer::u32(8)).version(5).endOfMessage()},
        {"largest size", Writer().version(3).chunkWithSize(258, 0xFFFFFFFF, "").endOfMessage()},
    };
    for (auto& c : cases) {
        // Each case starts with an empty record and a relaunched home folder, so no archive from
        // an earlier case can satisfy the last check.
        delegate->heard.clear();
        home.relaunch();
        setUpCaches();
        auto parser = parse(c.block);
        EXPECT_EQ(parser->versionId(), 3) << c.name;
        EXPECT_EQ(parser->adParsingPhase(), 1) << c.name;
        EXPECT_THAT(delegate->heard, ElementsAre("dataAvailable")) << c.name;
        EXPECT_FALSE(platform::fileExists(cacheFile("adParser"))) << c.name << ": the end was never reached";
    }
}

// Each chunk here declares a large entry count but holds fewer whole entries than it claims. Only
// the entries that fit are kept, the next chunk is read normally, and the end marker still writes
// the archive.
TEST_F(FlurryAdParserTest, ACountOrEntryThatOverrunsItsChunkEndsOnlyThatChunk) {
    // One complete ad entry with id 1, placed before the truncated second entry in the ads chunk.
    auto goodAd = Writer::u64(1) + Writer::u64(0) + Writer::str("a") + Writer::str("b") + Writer::u64(0) + Writer::u64(7) + Writer::u8(0);
    auto parser = parse(Writer()
                            .images({{7, png()}})
                            .themes({{1}})
                            .hooks({{"home", 3, 1}})
                            .chunk(259, Writer::u8(3) + Writer::u16(65535) + goodAd + Writer::u64(2))
                            .chunk(262, Writer::u16(65535))
                            .chunk(263, Writer::u32(0x7FFFFFFF) + Writer::str("late"))
                            .chunk(268, Writer::u32(0xFFFFFFFF))
                            .chunk(270, Writer::u16(2) + Writer::str("home") + Writer::u16(65535) + Writer::u16(263) + Writer::u64(2))
                            .chunk(266, Writer::u8(255) + Writer::u8(9))
                            .version(6)
                            .endOfMessage());
    EXPECT_EQ(parser->versionId(), 6);
    auto ad = parser->adWithHookParentName("home", "screen");
    ASSERT_TRUE(ad) << "the whole first entry stays";
    EXPECT_EQ(ad->adId, 1);
    EXPECT_FALSE(parser->adWithHookParentName("home", "screen")) << "the cut second one is dropped";
    EXPECT_FALSE(parser->hookWithName("late")) << "the cut hook was dropped";
    EXPECT_EQ(parser->hookWithName("home")->clickAction, std::nullopt) << "a cut hook-info entry is dropped";
    EXPECT_TRUE(platform::fileExists(cacheFile("adParser")));
}

TEST_F(FlurryAdParserTest, TextThatIsNotUTF8IsNoText) {
    // Invalid UTF-8 becomes an empty string, and text is cut at the first zero byte.
    auto parser = parse(Writer()
                            .images({{7, png()}})
                            .themes({{1, "Sale\xff"}})
                            .hooks({{"", 3, 1}, {"bad\xc3", 4, 1}})
                            .ads(3, {{.adId = 1, .adText = std::string("App\0tail", 8), .advertiser = "\xff\xfe", .imageId = 7}}));
    // "anything" has no hook, so the empty-named hook on block 3 answers. The hook named "bad\xc3"
    // gets an empty name and is dropped, so a lookup by that name also falls back to block 3.
    auto ad = parser->adWithHookParentName("anything", "screen");
    ASSERT_TRUE(ad);
    EXPECT_EQ(ad->adText, "App") << "up to the first zero byte";
    EXPECT_EQ(ad->advertiser, "");
    EXPECT_EQ(parser->hookWithName("x")->adTheme->sellMessage, "");
    EXPECT_EQ(parser->hookWithName("bad\xc3")->adBlockId, 3) << "a hook without a name is not stored";
}

// The font size may be negative and is kept as given. The colour uses only the low three bytes as
// red, green and blue: 0xFF0000FF gives 0, 0, 1.
TEST_F(FlurryAdParserTest, TheTextStyleHeadReadsFontSizeAndColour) {
    FlurryAdTextStyle style;
    FlurryAdParser parser;
    parser.parseFontSizeColorBlock(style, platform::dataFromString(Writer::textStyle({"Georgia", -2, 0xFF0000FF})));
    EXPECT_EQ(style.font, "Georgia");
    EXPECT_EQ(style.fontSize, -2);
    EXPECT_EQ(style.fontColor, platform::Color::colorWithRedGreenBlueAlpha(0, 0, 1, 1)) << "the top byte is ignored";
}

// The cookie becomes two lowercase hex digits per byte, with zero bytes kept. The digest comes out
// in uppercase hex.
TEST_F(FlurryAdParserTest, AnAdsCookieAndDigestAreHex) {
    FlurryAd ad;
    EXPECT_EQ(ad.adCookieString(), "");
    ad.adCookie = {0x0a, 0xff, 0x00};
    EXPECT_EQ(ad.adCookieString(), "0aff00");
    const std::uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(FlurryAd::md5WithLength(abc, 3), "900150983CD24FB0D6963F7D28E17F72");
}

}  // namespace
