/*
 * Tests how the ad server records ads that do not come from a downloaded list: ZIPs shipped at the
 * top of the application bundle, folders already in the cache, control dictionaries handed over
 * directly, and dictionaries read from a file or a web address. Each test starts tracking and then
 * creates the server; helpers build an XML Info.plist naming an ad ID, slot type 3 and index.html
 * as the main file.
 */
#include <gtest/gtest.h>

#include "platform/foundation/file_system.h"
#include "platform/foundation/property_list.h"
#include "src/ads/medialets/ads/medialets_ad_server.h"
#include "src/ads/medialets/ads/mm_cached_ad_database.h"
#include "tests/src/ads/medialets/analytics/medialets_test.h"
#include "tests/support/net/loopback_http_server.h"
#include "tests/support/zip_builder.h"

using platform::Value;
using testsupport::HTTPServerResponse;

namespace {

// Serializes to the XML property-list format and returns the bytes as a string, ready to be
// written to a file, packed in a ZIP or served.
std::string xmlPlist(const Value& plist) {
    auto data = platform::PropertyListSerialization::dataFromPropertyList(plist, platform::PropertyListFormat::XML);
    return std::string(data->begin(), data->end());
}

std::string infoPlistOf(const std::string& adID) {
    return xmlPlist(Value::dictionary({{"adID", adID}, {"adSlotType", 3}, {"mainFile", "index.html"}}));
}

}  // namespace

class MedialetsAdServerOnboardTest : public MedialetsTest {
protected:
    MedialetsAdServerOnboardTest() {
        start();
        server = MedialetsAdServer::create();
    }

    // A ZIP at the top of the application bundle.
    void shipInBundle(const std::string& name, const std::vector<testsupport::ZipEntry>& entries) {
        ASSERT_TRUE(testsupport::writeZip(home.bundle() + "/" + name, entries));
    }

    std::shared_ptr<MedialetsAdServer> server;
};

// cached-1 already has a folder in the cache, so its ZIP is neither expanded nor recorded;
// onboard-2 is a bare plist, not a ZIP, and is not recorded either.
TEST_F(MedialetsAdServerOnboardTest, OnlyBundlesWithoutACachedFolderAreExpandedAndRecorded) {
    shipInBundle("onboard-1.zip", {{"onboard-1/Info.plist", infoPlistOf("onboard-1")}, {"onboard-1/index.html", "<p/>"}});
    shipInBundle("cached-1.zip", {{"cached-1/Info.plist", infoPlistOf("cached-1")}, {"cached-1/new.html", "<p/>"}});
    home.writeBundleFile("onboard-2.plist", infoPlistOf("onboard-2"));
    platform::createDirectory(MedialetsAdServer::cachedAdsFolderPath() + "/cached-1");

    server->expandOnboardAds();

    auto ad = server->adDB()->adWithID("onboard-1");
    ASSERT_TRUE(ad);
    // An ad whose main file is index.html gets the HTML view controller; an a.png main file gets
    // the image one in the dictionary test.
    EXPECT_EQ(ad->avcClassName, "MMHTMLAdViewController");
    EXPECT_EQ(ad->adSlotType, 3);
    EXPECT_TRUE(platform::fileExists(MedialetsAdServer::cachedAdsFolderPath() + "/onboard-1/index.html"));
    EXPECT_TRUE(log.contains("expanding onboard ad: onboard-1.zip"));
    EXPECT_FALSE(server->adDB()->haveAdWithID("cached-1"));
    EXPECT_FALSE(platform::fileExists(MedialetsAdServer::cachedAdsFolderPath() + "/cached-1/new.html"));
    EXPECT_FALSE(log.contains("expanding onboard ad: cached-1.zip"));
    EXPECT_FALSE(server->adDB()->haveAdWithID("onboard-2"));
}

// Two cases in one folder: no Info.plist at all, then a truncated one that does not parse; neither
// records an ad.
TEST_F(MedialetsAdServerOnboardTest, AFolderWithoutAReadableInfoPlistRecordsNothing) {
    const std::string folder = MedialetsAdServer::cachedAdsFolderPath() + "/ad-1";
    platform::createDirectory(folder);
    server->loadInfoForAdAtPath(folder);
    platform::writeFileAtomically(folder + "/Info.plist", std::string_view("<plist><dict><key>adID"));
    server->loadInfoForAdAtPath(folder);
    EXPECT_TRUE(server->adDB()->retrieveAllAds()->empty());
}

// A second dictionary with the same adID returns false and leaves the first one's main file; a
// dictionary without adID, or with the ID "../x", records nothing and also returns false.
TEST_F(MedialetsAdServerOnboardTest, ADictionaryIsRecordedOnlyWhenItsAdIsNew) {
    const Value control = Value::dictionary({{"adID", "ad-1"}, {"adSlotType", 3}, {"mainFile", "a.png"}});
    EXPECT_TRUE(server->setUpAdFromDictionary(control));
    EXPECT_EQ(server->adDB()->adWithID("ad-1")->avcClassName, "MMImageAdViewController");

    Value changed = control;
    changed.set("mainFile", "b.png");
    EXPECT_FALSE(server->setUpAdFromDictionary(changed));
    EXPECT_EQ(server->adDB()->adWithID("ad-1")->mainFile, "a.png");
    // Nothing stored is no success.
    EXPECT_FALSE(server->setUpAdFromDictionary(Value::dictionary({{"adSlotType", 3}})));
    EXPECT_FALSE(server->setUpAdFromDictionary(Value::dictionary({{"adID", "../x"}})));
}

TEST_F(MedialetsAdServerOnboardTest, ADictionaryIsReadFromAFileOrAWebAddress) {
    testsupport::LoopbackHTTPServer peer;
    peer.route("/ads/ad-2.plist", HTTPServerResponse::text(200, infoPlistOf("ad-2"), "application/xml"));
    peer.route("/ads/list.plist", HTTPServerResponse::text(200, xmlPlist(Value::array({"ad-3"})), "application/xml"));
    peer.route("/ads/gone.plist", HTTPServerResponse::text(404, infoPlistOf("ad-4"), "application/xml"));
    const std::string file = home.root() + "/ad-1.plist";
    platform::writeFileAtomically(file, infoPlistOf("ad-1"));

    struct Case {
        std::string url;
        bool recorded;
    };
    // Only the file URL and the served dictionary are recorded; an array, a 404 page even with a
    // valid body, a missing path, an ftp URL and text that is no URL all return false.
    const Case cases[] = {
        {"file://" + file, true},
        {peer.url("/ads/ad-2.plist"), true},
        {peer.url("/ads/list.plist"), false},  // not a dictionary
        {peer.url("/ads/gone.plist"), false},  // an error page
        {peer.url("/ads/missing.plist"), false},
        {"ftp://127.0.0.1/ad-5.plist", false},
        {"not a url", false},
    };
    for (const Case& c : cases) EXPECT_EQ(server->setUpAdFromURL(c.url), c.recorded) << c.url;
    EXPECT_TRUE(server->adDB()->haveAdWithID("ad-1"));
    EXPECT_TRUE(server->adDB()->haveAdWithID("ad-2"));
    EXPECT_FALSE(server->adDB()->haveAdWithID("ad-4"));
    EXPECT_EQ(server->adDB()->retrieveAllAds()->size(), 2u);
}
