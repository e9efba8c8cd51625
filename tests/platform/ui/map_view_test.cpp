/*
 * Tests the map view using Pin annotations at fixed coordinates and a MapRecorder delegate. The
 * recorder logs each callback and hands out purple pin views that are reused under the identifier
 * "pin". The fixture puts a 320 by 400 map in a visible window with the recorder as its delegate.
 * Annotation views are made on a layout pass (updateScreen()) and loading callbacks arrive on
 * later main run loop passes, so tests drive those passes themselves. They check region fitting,
 * loading, view placement and reuse, and callout selection and taps.
 */
#include "platform/ui/map_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/foundation/run_loop.h"
#include "platform/ui/button.h"
#include "platform/ui/describe.h"
#include "platform/ui/screen_update.h"
#include "platform/ui/window.h"
#include "tests/platform/ui/ui_test.h"

namespace platform {
namespace {

// The title is the name and the subtitle is "near " plus the name; the callout shows both.
struct Pin : MapAnnotation {
    LocationCoordinate2D at;
    std::string name;
    Pin(LocationCoordinate2D a, std::string n) : at(a), name(std::move(n)) {}
    LocationCoordinate2D coordinate() const override { return at; }
    std::optional<std::string> title() const override { return name; }
    std::optional<std::string> subtitle() const override { return "near " + name; }
};

struct MapRecorder : MapViewDelegate {
    std::vector<std::string> events;
    bool giveViews = true;
    // Logs each request. When giveViews is false it returns nullptr, so the map makes its default
    // pin. Otherwise it reuses a view queued under "pin" or makes a new one. Only a new view gets
    // the detail disclosure button, which a reused view already carries; colour and callout are
    // set every time.
    std::shared_ptr<AnnotationView> mapViewViewForAnnotation(MapView& map, const std::shared_ptr<MapAnnotation>& a) override {
        events.push_back("view for " + a->title().value_or("?"));
        if (!giveViews) return nullptr;
        auto pin = std::dynamic_pointer_cast<PinAnnotationView>(map.dequeueReusableAnnotationViewWithIdentifier("pin"));
        if (!pin) {
            pin = std::make_shared<PinAnnotationView>(a, "pin");
            pin->setRightCalloutAccessoryView(Button::buttonWithType(ButtonType::DetailDisclosure));
        }
        pin->setPinColor(PinAnnotationColor::Purple);
        pin->setCanShowCallout(true);
        return pin;
    }
    void mapViewWillStartLoadingMap(MapView&) override { events.push_back("start"); }
    void mapViewDidFinishLoadingMap(MapView&) override { events.push_back("finish"); }
    void mapViewDidFailLoadingMapWithError(MapView&, const Error& e) override { events.push_back("fail " + e.domain); }
    void mapViewAnnotationViewCalloutAccessoryControlTapped(MapView&, AnnotationView& v, Control&) override {
        events.push_back("tapped " + v.annotation()->title().value_or("?"));
    }
};

class MapViewTest : public UITest {
protected:
    void SetUp() override {
        map->setDelegate(recorder);
        window->addSubview(map);
        window->makeKeyAndVisible();
    }
    static void passes(int n) {
        // Each pass runs the main run loop with a zero time limit and a stop condition that never
        // holds, so no pass waits.
        for (int i = 0; i < n; ++i) RunLoop::main().runUntil([] { return false; }, 0);
    }
    std::shared_ptr<Window> window = std::make_shared<Window>();
    std::shared_ptr<MapView> map = std::make_shared<MapView>(Rect(0, 0, 320, 400));
    std::shared_ptr<MapRecorder> recorder = std::make_shared<MapRecorder>();
};

// The fitted region keeps the centre, never narrows a span, and shows both ends of the
// region asked for inside the view, with the view's proportions.
TEST_F(MapViewTest, RegionThatFitsWidensToTheViewsProportionsAndAMinimumSpan) {
    struct Case {
        const char* name;
        CoordinateRegion region;
    };
    const Case cases[] = {
        {"one latitude", {{52.52, 13.4025}, {5e-7, 0.005}}},
        {"one longitude", {{52.5, 13.4}, {0.3, 0}}},
        {"one point", {{0, 0}, {0, 0}}},
        {"wide", {{-33.9, 151.2}, {0.01, 2}}},
        {"tall", {{10, 20}, {4, 0.01}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinateRegion fitted = map->regionThatFits(c.region);
        EXPECT_EQ(fitted.center, c.region.center);
        // A zero or tiny span is raised to at least kMinimumMapSpanDegrees, as in "one point".
        EXPECT_GE(fitted.span.latitudeDelta, std::max(c.region.span.latitudeDelta, kMinimumMapSpanDegrees));
        EXPECT_GE(fitted.span.longitudeDelta, std::max(c.region.span.longitudeDelta, kMinimumMapSpanDegrees));
        // A degree of longitude is shorter by the cosine of the latitude, so the fitted spans keep
        // the view's 320 by 400 proportions on the ground. For "tall" at latitude 10, cos ≈ 0.985:
        // a latitude span of 4 needs a longitude span of 4 × 320 / (400 × 0.985) ≈ 3.25, widening
        // the asked 0.01.
        double squash = std::cos(c.region.center.latitude * std::numbers::pi / 180);
        EXPECT_NEAR(fitted.span.latitudeDelta / (400 * squash), fitted.span.longitudeDelta / 320, 1e-12);

        map->setRegion(fitted);
        for (int corner = 0; corner < 4; ++corner) {
            // Bit 0 of corner picks the south or north edge and bit 1 the west or east. Together
            // they give the four corners of the region asked for, not of the fitted one.
            LocationCoordinate2D end{c.region.center.latitude + (corner & 1 ? 0.5 : -0.5) * c.region.span.latitudeDelta,
                                     c.region.center.longitude + (corner & 2 ? 0.5 : -0.5) * c.region.span.longitudeDelta};
            auto pin = std::make_shared<Pin>(end, "end");
            map->addAnnotation(pin);
            // The pin's view is placed on this layout pass. The 1e-9 slack allows for rounding at
            // an edge.
            updateScreen();
            // The pin's point: its view's bottom centre.
            Rect frame = map->viewForAnnotation(pin)->frame();
            Point at{frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height};
            EXPECT_TRUE(at.x >= -1e-9 && at.x <= 320 + 1e-9 && at.y >= -1e-9 && at.y <= 400 + 1e-9)
                << corner << ": " << at.x << ", " << at.y;
            // Removing the pin keeps a single annotation on the map for each check.
            map->removeAnnotation(pin);
        }
    }
}

TEST_F(MapViewTest, KeepsTheRegionItWasGivenAndLoadsOnceOnScreen) {
    CoordinateRegion region{{52.5, 13.4}, {0.2, 0.4}};
    // The animated setter stores the region exactly as given, unfitted.
    map->setRegionAnimated(region, true);
    EXPECT_EQ(map->region(), region);
    EXPECT_EQ(map->centerCoordinate(), region.center);

    EXPECT_TRUE(recorder->events.empty()) << "loading is reported on later passes";
    // The map has been in the window since SetUp; three passes start and finish its load.
    passes(3);
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"start", "finish"}));
    EXPECT_TRUE(map->hasLoadedMap());
    window->addSubview(map);  // moving within the window loads nothing again
    passes(3);
    EXPECT_EQ(recorder->events.size(), 2u);

    auto held = std::make_shared<MapView>(Rect(0, 0, 10, 10));
    held->setDelegate(recorder);
    // A map that holds loads starts loading but does not finish by itself. failLoadingMap ends the
    // load with an error and returns true; a second call finds no load and returns false.
    held->setHoldsLoads(true);
    window->addSubview(held);
    passes(3);
    EXPECT_TRUE(held->isLoadingMap());
    EXPECT_TRUE(held->failLoadingMap(Error("MKErrorDomain", 1)));
    EXPECT_FALSE(held->failLoadingMap(Error("MKErrorDomain", 1)));
    EXPECT_EQ(recorder->events.back(), "fail MKErrorDomain");
}

TEST_F(MapViewTest, AsksItsDelegateForViewsReusesThemByIdentifierAndPlacesThem) {
    // A span of 2 by 4 around (50, 10) shows latitude 49 to 51 and longitude 8 to 12. So (51, 8)
    // lands on the top left point (0, 0), and (49, 12) would land on (320, 400).
    map->setRegion({{50, 10}, {2, 4}});
    auto north = std::make_shared<Pin>(LocationCoordinate2D{51, 8}, "north-west corner");
    map->addAnnotation(north);
    EXPECT_FALSE(map->viewForAnnotation(north)) << "views come with the layout pass";
    updateScreen();
    auto view = map->viewForAnnotation(north);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->superview(), map);
    EXPECT_EQ(view->annotation(), north);
    // The pin's point (its view's bottom centre) is on the coordinate.
    EXPECT_DOUBLE_EQ(view->frame().origin.x + view->frame().size.width / 2, 0);
    EXPECT_DOUBLE_EQ(view->frame().origin.y + view->frame().size.height, 0);

    map->removeAnnotation(north);
    // A removed annotation's view leaves the map and is held for reuse under its identifier.
    EXPECT_FALSE(view->superview());
    auto south = std::make_shared<Pin>(LocationCoordinate2D{49, 12}, "south-east corner");
    map->addAnnotation(south);
    updateScreen();
    EXPECT_EQ(map->viewForAnnotation(south), view) << "dequeued by its identifier";
    // The delegate was asked once per annotation, in the order they were shown.
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"view for north-west corner", "view for south-east corner"}));

    // Without a view from the delegate the map shows a plain red pin.
    recorder->giveViews = false;
    auto plain = std::make_shared<Pin>(LocationCoordinate2D{50, 10}, "centre");
    map->addAnnotation(plain);
    updateScreen();
    // With no view from the delegate, the default pin is red and shows no callout.
    auto pin = std::dynamic_pointer_cast<PinAnnotationView>(map->viewForAnnotation(plain));
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin->pinColor(), PinAnnotationColor::Red);
    EXPECT_FALSE(pin->canShowCallout());
}

TEST_F(MapViewTest, TheCalloutShowsForTheSelectedPinAndItsButtonCanBeTapped) {
    map->setRegion({{50, 10}, {2, 4}});
    auto a = std::make_shared<Pin>(LocationCoordinate2D{50, 10}, "Market");
    auto b = std::make_shared<Pin>(LocationCoordinate2D{50.5, 10}, "Bridge");
    map->addAnnotations({a, b});
    updateScreen();
    int taps = 0;
    // The accessory is the detail disclosure button the recorder put on a's new view. The recorder
    // is the target and the action counts taps.
    auto button = std::dynamic_pointer_cast<Control>(map->viewForAnnotation(a)->rightCalloutAccessoryView());
    button->addTargetActionForControlEvents(recorder, [&](Control&, const Event*) { ++taps; }, ControlEvent::TouchUpInside);

    // Selecting b shows its callout with title and subtitle, while a's subtitle stays off the
    // screen.
    map->selectAnnotationAnimated(b, false);
    std::string screen = describe(window);
    EXPECT_NE(screen.find("pin=purple title=\"Bridge\" reuse=\"pin\" callout subtitle=\"near Bridge\""), std::string::npos)
        << screen;
    EXPECT_EQ(screen.find("subtitle=\"near Market\""), std::string::npos) << screen;

    // Tapping a's accessory selects a in b's place, fires the button's TouchUpInside action and
    // tells the delegate.
    ASSERT_TRUE(map->tapRightCalloutAccessory(a));
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(map->selectedAnnotations(), (std::vector<std::shared_ptr<MapAnnotation>>{a}));
    EXPECT_FALSE(map->viewForAnnotation(b)->isSelected());
    EXPECT_EQ(recorder->events.back(), "tapped Market");
    // An annotation never added has no view, so there is nothing to tap and the result is false.
    EXPECT_FALSE(map->tapRightCalloutAccessory(std::make_shared<Pin>(LocationCoordinate2D{}, "not on the map")));
}

}  // namespace
}  // namespace platform
