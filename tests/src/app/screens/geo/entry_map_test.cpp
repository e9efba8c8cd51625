// The entry map: the region it opens on, its two pins, views reused by identifier, the
// disclosure button that opens the entry page, and the indicator while the map loads.
#include <gtest/gtest.h>

#include "platform/foundation/run_loop.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/screen_update.h"
#include "src/app/feeds/feed_parser.h"
#include "src/app/model/geo_point.h"
#include "src/app/screens/geo/entry_map_annotations.h"
#include "src/app/screens/geo/entry_map_region.h"
#include "src/app/screens/geo/entry_map_view_controller.h"
#include "tests/src/app/screens/screen_test.h"

namespace {

using platform::LocationCoordinate2D;
using screen_test::configuration;
using screen_test::feedModule;

// The cases are worked through `entryMapFraming`. For entry 52,13 and reader 53,15, the centre is
// the midpoint (52.5,14) and the spans are 1 and 2 degrees times 1.1, which gives 1.1 and 2.2. For
// the south-west case, spans of 2 degrees each become 2.2. A single point gives zero span. With no
// reader, the region centres on the entry with `kEntryOnlySpanDegrees` each way.
TEST(EntryMapRegion, FramesTheReaderAndTheEntryWithATenthMoreRoom) {
    struct Case {
        const char* name;
        LocationCoordinate2D entry;
        std::optional<LocationCoordinate2D> reader;
        double top, bottom, left, right;
        platform::CoordinateRegion region;
    };
    const Case cases[] = {
        {"same point: zero span", {52.5, 13.4}, LocationCoordinate2D{52.5, 13.4}, 52.5, 52.5, 13.4, 13.4, {{52.5, 13.4}, {0, 0}}},
        {"reader north-east", {52, 13}, LocationCoordinate2D{53, 15}, 53, 52, 13, 15, {{52.5, 14}, {1.1, 2.2}}},
        {"reader south-west", {-33, 151}, LocationCoordinate2D{-35, 149}, -33, -35, 149, 151, {{-34, 150}, {2.2, 2.2}}},
        {"no fix yet: the entry alone", {40, -74}, std::nullopt, 40, 40, -74, -74,
         {{40, -74}, {kEntryOnlySpanDegrees, kEntryOnlySpanDegrees}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EntryMapFraming f = entryMapFraming(c.entry, c.reader);
        EXPECT_DOUBLE_EQ(f.top, c.top);
        EXPECT_DOUBLE_EQ(f.bottom, c.bottom);
        EXPECT_DOUBLE_EQ(f.left, c.left);
        EXPECT_DOUBLE_EQ(f.right, c.right);
        EXPECT_DOUBLE_EQ(f.region.center.latitude, c.region.center.latitude);
        EXPECT_DOUBLE_EQ(f.region.center.longitude, c.region.center.longitude);
        // The spans are compared within a tolerance because multiplying by 1.1 is not exact in
        // binary; the bounds and the centre are compared exactly.
        EXPECT_NEAR(f.region.span.latitudeDelta, c.region.span.latitudeDelta, 1e-12);
        EXPECT_NEAR(f.region.span.longitudeDelta, c.region.span.longitudeDelta, 1e-12);
    }
}

TEST(EntryMapAnnotations, TitlesAndSubtitles) {
    auto entry = std::make_shared<Entry>();
    entry->setTitle("Market hall");
    entry->setSummary("<b>Forty</b> stalls,\n\ta <i>bakery</i>\r");
    entry->setGeoPoint(std::make_shared<GeoPoint>(52.5f, 13.25f));
    EntryAnnotation pin(entry);
    EXPECT_EQ(pin.title(), "Market hall");
    // Each tag becomes one space and newline, tab and carriage return are dropped. Spaces are
    // neither collapsed nor trimmed, which is why "Forty" is followed by two spaces and the result
    // ends in a space.
    EXPECT_EQ(pin.subtitle(), " Forty  stalls,a  bakery ");
    // 52.5f and 13.25f are exact in float, so they compare equal to the double coordinates.
    EXPECT_EQ(pin.coordinate(), (LocationCoordinate2D{52.5, 13.25}));
    UserAnnotation reader(platform::Location(1.5, 2.5));
    EXPECT_EQ(reader.title(), "Your Location");
    EXPECT_EQ(reader.coordinate(), (LocationCoordinate2D{1.5, 2.5}));
}

class EntryMapTest : public screen_test::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        launch(configuration({feedModule("Nearby")}));
        // Feed loads (this launch's and any an earlier test left queued) hide the indicator
        // when they end; let them all end first, so no hide lands in a test of the map's.
        platform::RunLoop::main().runUntil([] { return FeedParser::feedQueue().operationCount() == 0; }, 10);
        // The feed has two entries and only entry 1 is geotagged; `push` opens the map on index 1,
        // the tagged one.
        feed = screen_test::makeFeed(2);
        feed->entries()[1]->setGeoPoint(std::make_shared<GeoPoint>(52.5f, 13.25f));
    }
    std::shared_ptr<EntryMapViewController> push(std::optional<platform::Location> reader) {
        auto map = std::make_shared<EntryMapViewController>(feed, reader, 1);
        navigationAt(0)->pushViewControllerAnimated(map, true);
        // Settling the push animation and then updating the screen gives the map its frame, region
        // and annotation views before the test reads them.
        settle();
        platform::updateScreen();
        return map;
    }
    // `reader` true returns the `UserAnnotation`, false returns the first annotation of any other
    // type; the result is null if there is none.
    std::shared_ptr<platform::MapAnnotation> pinOf(const std::shared_ptr<EntryMapViewController>& map, bool reader) {
        for (const auto& a : map->mapView()->annotations())
            if (bool(std::dynamic_pointer_cast<UserAnnotation>(a)) == reader) return a;
        return nullptr;
    }
    std::shared_ptr<Feed> feed;
};

TEST_F(EntryMapTest, ShowsTheEntryPurpleAndTheReaderRedOnTheFramedRegion) {
    auto map = push(platform::Location(52, 13));
    EXPECT_EQ(map->mapView()->frame(), platform::Rect(platform::Point{0, 0}, map->view()->frame().size));
    // The framed region, as the map fits it to its view: the same centre, spans at least as wide.
    auto framed = entryMapFraming({52.5, 13.25}, LocationCoordinate2D{52, 13}).region;
    // The map keeps the framed centre but may widen the spans to fit its view's shape, so the
    // spans are only bounded from below.
    EXPECT_EQ(map->mapView()->region().center, framed.center);
    EXPECT_GE(map->mapView()->region().span.latitudeDelta, framed.span.latitudeDelta);
    EXPECT_GE(map->mapView()->region().span.longitudeDelta, framed.span.longitudeDelta);
    ASSERT_EQ(map->mapView()->annotations().size(), 2u);

    struct Pin {
        bool reader;
        const char* identifier;
        platform::PinAnnotationColor color;
        bool disclosure;
    };
    // The entry pin is purple and has a detail-disclosure button; the reader's pin is red and has
    // no button.
    for (const Pin& p : {Pin{false, EntryMapViewController::kEntryAnnotationIdentifier, platform::PinAnnotationColor::Purple, true},
                         Pin{true, EntryMapViewController::kUserAnnotationIdentifier, platform::PinAnnotationColor::Red, false}}) {
        SCOPED_TRACE(p.identifier);
        auto view = std::dynamic_pointer_cast<platform::PinAnnotationView>(map->mapView()->viewForAnnotation(pinOf(map, p.reader)));
        ASSERT_TRUE(view);
        EXPECT_EQ(view->reuseIdentifier(), p.identifier);
        EXPECT_EQ(view->pinColor(), p.color);
        EXPECT_TRUE(view->animatesDrop());
        EXPECT_TRUE(view->canShowCallout());
        auto button = std::dynamic_pointer_cast<platform::Button>(view->rightCalloutAccessoryView());
        EXPECT_EQ(bool(button), p.disclosure);
        if (button) {
            EXPECT_EQ(button->buttonType(), platform::ButtonType::DetailDisclosure);
        }
    }
}

TEST_F(EntryMapTest, BeforeTheFirstFixOnlyTheEntryShows) {
    auto map = push(std::nullopt);
    ASSERT_EQ(map->mapView()->annotations().size(), 1u);
    EXPECT_FALSE(pinOf(map, true));
    // With no reader, the map centres on the entry's own coordinate.
    EXPECT_EQ(map->mapView()->region().center, (LocationCoordinate2D{52.5, 13.25}));
    EXPECT_GE(map->mapView()->region().span.latitudeDelta, kEntryOnlySpanDegrees);
    EXPECT_GE(map->mapView()->region().span.longitudeDelta, kEntryOnlySpanDegrees);
}

TEST_F(EntryMapTest, TheDisclosureOpensTheEntryPage) {
    auto map = push(platform::Location(52, 13));
    // Tapping the entry pin's button must push an entry page with index 1 and the very same feed
    // object.
    ASSERT_TRUE(map->mapView()->tapRightCalloutAccessory(pinOf(map, false)));
    auto page = std::dynamic_pointer_cast<EntryViewController>(navigationAt(0)->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->storyIndex(), 1);
    EXPECT_EQ(page->feed(), feed);
    EXPECT_FALSE(map->mapView()->tapRightCalloutAccessory(pinOf(map, true))) << "the reader's pin has no button";
}

// Removing the entry pin and adding a new annotation for the same entry must bring back the same
// view, dequeued by identifier. That view keeps its one button rather than gaining a second, and
// it now points at the new annotation.
TEST_F(EntryMapTest, AnEntryPinViewIsReusedWithItsOneButton) {
    auto map = push(platform::Location(52, 13));
    auto first = map->mapView()->viewForAnnotation(pinOf(map, false));
    auto button = first->rightCalloutAccessoryView();
    map->mapView()->removeAnnotation(pinOf(map, false));
    auto again = std::make_shared<EntryAnnotation>(feed->entries()[1]);
    map->mapView()->addAnnotation(again);
    platform::updateScreen();
    EXPECT_EQ(map->mapView()->viewForAnnotation(again), first);
    EXPECT_EQ(first->rightCalloutAccessoryView(), button);
    EXPECT_EQ(first->annotation(), again);
}

// Holding loads is turned on before `settle`, so the map's load stays pending until the test
// finishes or fails it; `SetUp` has already drained feed loads that would hide the indicator.
TEST_F(EntryMapTest, TheNetworkIndicatorShowsWhileTheMapLoads) {
    auto application = platform::Application::sharedApplication();
    auto map = std::make_shared<EntryMapViewController>(feed, platform::Location(52, 13), 1);
    navigationAt(0)->pushViewControllerAnimated(map, true);
    map->mapView()->setHoldsLoads(true);
    settle();
    EXPECT_TRUE(map->mapView()->isLoadingMap());
    EXPECT_TRUE(application->isNetworkActivityIndicatorVisible());
    map->mapView()->finishLoadingMap();
    EXPECT_FALSE(application->isNetworkActivityIndicatorVisible());

    // A second map shows that a failed load hides the indicator just as a finished one does.
    auto failing = std::make_shared<EntryMapViewController>(feed, platform::Location(52, 13), 1);
    navigationAt(0)->pushViewControllerAnimated(failing, true);
    failing->mapView()->setHoldsLoads(true);
    settle();
    EXPECT_TRUE(application->isNetworkActivityIndicatorVisible());
    failing->mapView()->failLoadingMap(platform::Error("MKErrorDomain", 1));
    EXPECT_FALSE(application->isNetworkActivityIndicatorVisible());
}

}  // namespace
