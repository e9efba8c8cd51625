/*
 * Drives LocationManager with fixes and errors injected through static calls, recording each
 * delegate callback as a formatted line so that a whole sequence can be compared at once. The
 * tests check that the first delivery comes on a later run-loop pass and not inside
 * startUpdatingLocation, and that the distance filter measures from the last delivered fix. They
 * also check that disabled services turn into an error callback, and how the VARNEX_LOCATION
 * environment value is parsed into the starting position. The last test covers Location's distance
 * and description on its own.
 */
#include "platform/device/location_manager.h"

#include <gtest/gtest.h>

#include "platform/foundation/format.h"
#include "platform/foundation/run_loop.h"
#include "tests/support/temp_home.h"

namespace platform {
namespace {

class Recorder : public LocationManagerDelegate {
public:
    // Prints four decimals for each coordinate and "none" when there was no previous fix.
    void locationManagerDidUpdateToLocationFromLocation(LocationManager&, const Location& now,
                                                        const std::optional<Location>& before) override {
        lines.push_back(format("update %.4f,%.4f from %@", now.coordinate().latitude, now.coordinate().longitude,
                               before ? format("%.4f,%.4f", before->coordinate().latitude, before->coordinate().longitude)
                                      : std::string("none")));
    }
    void locationManagerDidFailWithError(LocationManager&, const Error& e) override {
        // Records the error domain and its numeric code.
        lines.push_back(format("fail %@ %ld", e.domain, e.code));
    }
    std::vector<std::string> lines;
};

class LocationManagerTest : public testing::TempHomeTest {
protected:
    // Unset so that a position set by one test does not place the device in the next.
    void TearDown() override { ::unsetenv("VARNEX_LOCATION"); }
    // Runs the main loop with a zero timeout and a predicate that never ends it, so only work that
    // is already queued gets a turn.
    static void pass() { RunLoop::main().runUntil([] { return false; }, 0); }
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(LocationManagerTest, InjectedFixesReachUpdatingManagersWithThePreviousOne) {
    auto manager = std::make_shared<LocationManager>();
    manager->setDelegate(recorder);
    // Injecting before updating starts only moves the device; the manager still gets this fix as
    // its first update on the next pass.
    LocationManager::injectLocation(Location(1, 1));  // not updating yet: only the device moves
    manager->startUpdatingLocation();
    EXPECT_TRUE(recorder->lines.empty());  // never inside the call
    pass();
    LocationManager::injectLocation(Location(2, 2));
    // After stopping, the fix at 3,3 is not delivered, and location() keeps the last delivered
    // one.
    manager->stopUpdatingLocation();
    LocationManager::injectLocation(Location(3, 3));
    // The 2,2 update is in the list with no pass after its injection, so while updating an
    // injected fix arrives at once.
    EXPECT_EQ(recorder->lines, (std::vector<std::string>{"update 1.0000,1.0000 from none", "update 2.0000,2.0000 from 1.0000,1.0000"}));
    EXPECT_EQ(manager->location()->coordinate(), (LocationCoordinate2D{2, 2}));
}

TEST_F(LocationManagerTest, TheDistanceFilterDropsFixesTooCloseToTheLastDelivered) {
    auto manager = std::make_shared<LocationManager>();
    manager->setDelegate(recorder);
    manager->setDistanceFilter(1000);
    manager->setDesiredAccuracy(kLocationAccuracyHundredMeters);
    manager->startUpdatingLocation();
    pass();  // no position yet: nothing
    LocationManager::injectLocation(Location(52.0, 13.0));
    // 0.005 degrees of latitude is about 556 m at roughly 111.2 km per degree, under the 1000 m
    // filter; the next fix is measured from 52.0, the last delivered fix, not from the dropped
    // one.
    LocationManager::injectLocation(Location(52.005, 13.0));  // about 556 m: dropped
    LocationManager::injectLocation(Location(52.010, 13.0));  // about 1112 m from the last delivered
    EXPECT_EQ(recorder->lines, (std::vector<std::string>{"update 52.0000,13.0000 from none",
                                                         "update 52.0100,13.0000 from 52.0000,13.0000"}));
}

TEST_F(LocationManagerTest, FailuresAndDisabledServicesReachTheDelegate) {
    auto manager = std::make_shared<LocationManager>();
    manager->setDelegate(recorder);
    // With services disabled, starting yields the error with code 1 on the pass, the fix at 6,6 is
    // dropped, and an injected error still arrives with code 0.
    LocationManager::setLocationServicesEnabled(false);
    EXPECT_FALSE(LocationManager::locationServicesEnabled());
    LocationManager::injectLocation(Location(5, 5));
    manager->startUpdatingLocation();
    pass();
    LocationManager::injectLocation(Location(6, 6));  // no services, no fixes
    LocationManager::injectError(Error(kLocationErrorDomain, location_error::kLocationUnknown));
    EXPECT_EQ(recorder->lines, (std::vector<std::string>{"fail kCLErrorDomain 1", "fail kCLErrorDomain 0"}));
    // After a relaunch services read as enabled again, so the disabled setting does not carry
    // over.
    home.relaunch();
    EXPECT_TRUE(LocationManager::locationServicesEnabled());
}

TEST_F(LocationManagerTest, TheLocationSettingPlacesTheDeviceAtLaunch) {
    struct Case {
        const char* text;
        std::optional<LocationCoordinate2D> position;
    };
    // Whitespace and a leading '+' are accepted; a latitude of 91, a single number, words and
    // empty text give no position.
    const Case cases[] = {{"52.5163,13.3777", LocationCoordinate2D{52.5163, 13.3777}},
                          {" -33.86 , +151.21 ", LocationCoordinate2D{-33.86, 151.21}},
                          {"91,0", std::nullopt},
                          {"52.5", std::nullopt},
                          {"north,east", std::nullopt},
                          {"", std::nullopt}};
    for (auto& c : cases) {
        ::setenv("VARNEX_LOCATION", c.text, 1);
        auto fix = LocationManager::currentDeviceLocation();
        // Comparing optional coordinates makes a missing fix and a wrong fix both fail.
        EXPECT_EQ(fix ? std::optional(fix->coordinate()) : std::nullopt, c.position) << c.text;
    }
    ::setenv("VARNEX_LOCATION", "10,20", 1);
    auto manager = std::make_shared<LocationManager>();
    manager->setDelegate(recorder);
    manager->startUpdatingLocation();
    // The second start adds no second update, as the single expected line shows.
    manager->startUpdatingLocation();  // again: harmless
    pass();
    EXPECT_EQ(recorder->lines, (std::vector<std::string>{"update 10.0000,20.0000 from none"}));
}

TEST(Location, DistancesAndDescription) {
    Location berlin(LocationCoordinate2D{52.5163, 13.3777}, 34, 5, 10, Date{1262304000});
    Location paris(48.8584, 2.2945);
    // Berlin to Paris is about 878 km, and the distance is the same in both directions to within
    // 1e-6.
    EXPECT_NEAR(berlin.distanceFromLocation(paris), 878000, 3000);
    EXPECT_NEAR(paris.distanceFromLocation(berlin), berlin.distanceFromLocation(paris), 1e-6);
    EXPECT_EQ(berlin.distanceFromLocation(berlin), 0);
    // Half the Earth's circumference, about 20015 km, still comes out as a finite number.
    EXPECT_NEAR(Location(0, 0).distanceFromLocation(Location(0, 180)), 20015000, 20000);  // antipodes stay finite
    // The horizontal accuracy of 5 shows as "+/- 5.00m", and unset speed and course show as -1.
    EXPECT_EQ(berlin.description(), "<+52.51630000, +13.37770000> +/- 5.00m (speed -1.00 mps / course -1.00) @ 2010-01-01 00:00:00 +0000");
    // The two-argument constructor leaves the vertical accuracy at -1.
    EXPECT_EQ(paris.verticalAccuracy(), -1);
    // A latitude below -90 is invalid.
    EXPECT_FALSE(LocationCoordinate2DIsValid({-90.5, 0}));
}

}  // namespace
}  // namespace platform
