/*
 * Checks the shared FlurryLocation service: which fixes it accepts, when it stops its location
 * manager, how it keeps a failure, and that it hears nothing when location services are off. Each
 * case calls get() to begin a search, feeds a fix or error through LocationManager's injection
 * hooks, then reads the service's location, error and manager state.
 */
#include "src/analytics/flurry_location.h"

#include <gmock/gmock.h>

#include <cmath>
#include <limits>

#include "tests/src/analytics/analytics_test.h"

namespace {

using platform::Location;

class FlurryLocationTest : public AnalyticsTest {};

TEST_F(FlurryLocationTest, AcceptsFixesThatAreRecentAndStopsWhenOneIsGoodEnough) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A fix is accepted when its timestamp is within 1800 s of now either way, a NaN timestamp
    // counting as now. The search stops once both accuracies are at most 100 m, or after more than
    // 30 s of searching; a NaN horizontal accuracy is not good enough.
    struct Case {
        const char* what;
        double age, horizontal, vertical, searching;
        bool accepted, stillSearching;
    } cases[] = {
        {"1800 s old", 1800, 500, 500, 0, true, true},
        {"1801 s old", 1801, 100, 100, 0, false, true},
        {"1801 s ahead", -1801, 100, 100, 0, false, true},
        {"100 m both ways", 0, 100, 100, 0, true, false},
        {"101 m", 0, 101, 100, 0, true, true},
        {"no accuracy", 0, nan, 10, 0, true, true},
        {"past 30 s", 0, 500, 500, 31, true, false},
        {"a timestamp that is not a number counts as now", nan, 100, 100, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto service = FlurryLocation::sharedInstance();
        service->get();
        clock.advance(c.searching);
        // The timestamp is the fix's age before the clock's now, so a negative age puts it in the
        // future.
        Location fix({10, 20}, 0, c.horizontal, c.vertical, platform::Date::now().addingTimeInterval(-c.age));
        platform::LocationManager::injectLocation(fix);
        EXPECT_EQ(service->location().has_value(), c.accepted);
        EXPECT_EQ(service->locationManager()->isUpdatingLocation(), c.stillSearching);
        // A new launch so that a fix accepted by one case cannot leak into the next.
        home.relaunch();
    }
}

TEST_F(FlurryLocationTest, AFailureIsKeptAndStopsTheSearch) {
    auto service = FlurryLocation::sharedInstance();
    service->get();
    // A network error is kept as given and ends the search with no location.
    platform::LocationManager::injectError(platform::Error(platform::kLocationErrorDomain, platform::location_error::kNetwork));
    ASSERT_TRUE(service->locationError());
    EXPECT_EQ(service->locationError()->code, platform::location_error::kNetwork);
    EXPECT_FALSE(service->locationManager()->isUpdatingLocation());
    EXPECT_FALSE(service->location());
}

TEST_F(FlurryLocationTest, WithLocationServicesOffNothingIsHeard) {
    platform::LocationManager::setLocationServicesEnabled(false);
    auto service = FlurryLocation::sharedInstance();
    EXPECT_FALSE(service->canGeolocate());
    // get() while services are off starts no search, so a fix injected after they return is not
    // taken.
    service->get();
    platform::LocationManager::setLocationServicesEnabled(true);
    platform::LocationManager::injectLocation(Location(1, 2));
    EXPECT_FALSE(service->location());
}

}  // namespace
