// The geo feed tab against a loopback feed server: no request before the first location
// fix, the position in every request's query, the reader's town in the header, the
// location-services alert, and rows opening on the map or as in a plain list.
#include <gtest/gtest.h>

#include "platform/device/location_manager.h"
#include "platform/device/reverse_geocoder.h"
#include "platform/foundation/log.h"
#include "platform/foundation/settings.h"
#include "src/app/screens/geo/entry_map_view_controller.h"
#include "src/app/screens/entry/entry_view_controller.h"
#include "src/app/screens/geo/geo_feed_table_view_controller.h"
#include "src/app/services/location.h"
#include "tests/src/app/screens/feed_list/feed_list_test_support.h"

namespace feed_list_test {
namespace {

using testsupport::HTTPServerResponse;

// g1 carries a georss point and a link, while p1 carries only a link; the pair lets the row test
// tell map rows from page rows.
const std::string kNearby = rss(item("g1", "Market hall", "<georss:point xmlns:georss=\"http://www.georss.org/georss\">"
                                                          "52.5200 13.4050</georss:point><link>http://127.0.0.1:9/m.html</link>") +
                                item("p1", "Plain story", "<link>http://127.0.0.1:9/plain.html</link>"));

Value geoModule(const std::string& name, const std::string& url) {
    return Value::dictionary({{"fields", Value::dictionary({{"name", name}, {"type", "georss"}, {"url", url}})}});
}

class GeoFeedTest : public FeedListTest {
protected:
    // The route is registered before any launch, so the geo tab's first request already finds it.
    void SetUp() override { server.route("/near.xml", HTTPServerResponse::text(200, kNearby, "application/rss+xml")); }
    // The placemark stub and location services are put back before the base teardown, so later
    // tests start from the defaults.
    void TearDown() override {
        platform::ReverseGeocoder::setPlacemark(std::nullopt);
        platform::LocationManager::setLocationServicesEnabled(true);
        FeedListTest::TearDown();
    }

    // The geo tab is placed first and a plain News tab second, so there is another tab to switch
    // to. Location starts only after the launch, and the function returns tab 0's root cast to the
    // geo list.
    std::shared_ptr<GeoFeedTableViewController> launchGeo(const std::string& url) {
        configure({geoModule("Nearby", url), feedModule("News", server.url("/news.xml"))});
        launch();
        Location::sharedInstance()->start();
        return std::dynamic_pointer_cast<GeoFeedTableViewController>(navigationOf(0)->viewControllers().front());
    }
    // Waits up to 20 seconds until at least `n` requests have been recorded.
    bool requests(std::size_t n) { return main.runUntil([&] { return server.requestCount() >= n; }, 20); }
    std::string queryOf(std::size_t i) { return server.requests().at(i).query; }
};

TEST_F(GeoFeedTest, NoRequestBeforeTheFirstFixThenEveryFixRefreshesWithThePosition) {
    auto geo = launchGeo(server.url("/near.xml"));
    ASSERT_TRUE(geo);
    // A URL without a query gets a bare "?" appended, so the position can always be added starting
    // with "&".
    EXPECT_EQ(geo->originalRSSFeedURL(), server.url("/near.xml") + "?");
    main.runUntil([] { return false; }, 0.2);
    EXPECT_EQ(server.requestCount(), 0u);
    // While waiting for a fix, the progress bar shows the waiting text instead of loading.
    EXPECT_TRUE(geo->isWaitingForLocationBeforeRefresh());
    EXPECT_FALSE(geo->progressBarView()->isHidden());
    EXPECT_EQ(geo->progressBarView()->dataLabel()->text(), GeoFeedTableViewController::kWaitingText);

    platform::LocationManager::injectLocation(platform::Location(52.52, 13.405));
    ASSERT_TRUE(refreshed(geo));
    ASSERT_EQ(server.requestCount(), 1u);
    // No query: "?" first, so the query starts with an empty parameter.
    EXPECT_EQ(queryOf(0), "&lat=52.520000&lng=13.405000");
    // The position is formatted with six decimals, so 52.52 becomes "52.520000".
    EXPECT_EQ(geo->rssFeedUrl(), server.url("/near.xml") + "?&lat=52.520000&lng=13.405000");
    EXPECT_EQ(guidsOf(geo->feed()), (std::vector<std::string>{"g1", "p1"}));

    // The second fix triggers another request without any pull, carrying the new position.
    platform::LocationManager::injectLocation(platform::Location(48.8584, 2.2945));
    ASSERT_TRUE(requests(2));
    EXPECT_EQ(queryOf(1), "&lat=48.858400&lng=2.294500");
}

TEST_F(GeoFeedTest, AFeedURLWithAQueryGetsThePositionAfterAnAmpersand) {
    auto geo = launchGeo(server.url("/near.xml?source=app"));
    platform::LocationManager::injectLocation(platform::Location(-33.5, 151.25));
    ASSERT_TRUE(refreshed(geo));
    EXPECT_EQ(geo->originalRSSFeedURL(), server.url("/near.xml?source=app"));
    // The existing query is kept and "&lat=…&lng=…" follows it; -33.5 is written as "-33.500000".
    EXPECT_EQ(queryOf(0), "source=app&lat=-33.500000&lng=151.250000");
}

TEST_F(GeoFeedTest, TheReadersTownShowsInTheHeaderAndAFailingLookUpOnlyLogs) {
    platform::ReverseGeocoder::setPlacemark(platform::Placemark{{}, "Springfield", "Oregon", "US"});
    auto geo = launchGeo(server.url("/near.xml"));
    platform::LocationManager::injectLocation(platform::Location(44.05, -123.02));
    ASSERT_TRUE(main.runUntil([&] { return geo->currentPlacemark().has_value(); }, 20));
    // The header joins locality and region with ", " and leaves the country out.
    EXPECT_EQ(geo->refreshHeaderView()->placemarkLabel()->text(), "Springfield, Oregon");
    EXPECT_EQ(geo->currentPlacemark()->coordinate, (platform::LocationCoordinate2D{44.05, -123.02}));
    ASSERT_TRUE(refreshed(geo));

    // Clearing the stub makes the next lookup fail, and the log capture catches the failure
    // message for the test to wait on.
    platform::ReverseGeocoder::setPlacemark(std::nullopt);
    platform::testing::LogCapture log;
    platform::LocationManager::injectLocation(platform::Location(45, -122));
    ASSERT_TRUE(main.runUntil([&] { return log.contains("reverse geocoding did fail error"); }, 20));
    EXPECT_EQ(geo->refreshHeaderView()->placemarkLabel()->text(), "Springfield, Oregon") << "the last town stays";
}

TEST_F(GeoFeedTest, WithLocationServicesOffTheAlertComesOnEachAppearanceAndNothingLoads) {
    platform::LocationManager::setLocationServicesEnabled(false);
    auto geo = launchGeo(server.url("/near.xml"));
    // Counts only alerts with the geo title and checks each one's message on the way.
    auto locationAlerts = [] {
        std::size_t n = 0;
        for (const auto& alert : platform::AlertView::visibleAlertViews())
            if (alert->title() == GeoFeedTableViewController::kAlertTitle) {
                EXPECT_EQ(alert->message(), GeoFeedTableViewController::kAlertMessage);
                ++n;
            }
        return n;
    };
    EXPECT_EQ(locationAlerts(), 1u);
    EXPECT_TRUE(geo->hasShownLocationServicesMessage());
    EXPECT_TRUE(geo->progressBarView()->isHidden());
    // The first alert is never dismissed, so switching away and back leaves two visible alerts,
    // one for each appearance.
    tabs()->tapTabAtIndex(1);
    tabs()->tapTabAtIndex(0);
    EXPECT_EQ(locationAlerts(), 2u);
    main.runUntil([] { return false; }, 0.2);
    // After the 0.2-second wait, no request may have reached the geo feed's path.
    for (const auto& request : server.requests()) EXPECT_NE(request.path, "/near.xml");
}

TEST_F(GeoFeedTest, AGeotaggedRowOpensTheMapAndAnotherOpensAsInAPlainList) {
    auto geo = launchGeo(server.url("/near.xml"));
    platform::LocationManager::injectLocation(platform::Location(52.51, 13.39));
    ASSERT_TRUE(refreshed(geo));
    auto navigation = navigationOf(0);

    // Row 0 is g1, the geotagged entry. Tapping it pushes the map at index 0, records the row,
    // hands the map the last fix as the reader's location, and hides the tab bar.
    geo->tableView()->tapRowAtIndexPath({0, 0});
    auto map = std::dynamic_pointer_cast<EntryMapViewController>(navigation->topViewController());
    ASSERT_TRUE(map);
    EXPECT_EQ(map->storyIndex(), 0);
    EXPECT_EQ(geo->currentRow(), 0);
    ASSERT_TRUE(map->userLocation());
    EXPECT_EQ(map->userLocation()->coordinate(), (platform::LocationCoordinate2D{52.51, 13.39}));
    EXPECT_TRUE(map->hidesBottomBarWhenPushed());
    // The pop is done without animation, so the list is back on top before the next tap.
    navigation->popViewControllerAnimated(false);

    // Row 1 is p1, which has no point, so tapping it opens the entry page as a plain list would.
    geo->tableView()->tapRowAtIndexPath({0, 1});
    auto page = std::dynamic_pointer_cast<EntryViewController>(navigation->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->storyIndex(), 1);
}

}  // namespace
}  // namespace feed_list_test
