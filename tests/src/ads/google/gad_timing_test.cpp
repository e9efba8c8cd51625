/*
 * Tests the timing records and the shared manager that collects them. GADTiming converts its start
 * and end into whole milliseconds. The manager files timings by category, newest first. It saves
 * them when the application-will-terminate notification is posted and reads them back after a
 * relaunch of the same home.
 */
#include "src/ads/google/gad_timing_manager.h"

#include <gtest/gtest.h>

#include "platform/foundation/notification_center.h"
#include "platform/ui/application.h"
#include "tests/src/ads/google/google_test.h"

namespace {

using GADTimingTest = GoogleAdTest;

TEST_F(GADTimingTest, ElapsedTimeIsZeroUntilEndedAndNeverWrapsWhenTheClockGoesBack) {
    auto timing = GADTiming::initWithCategory("request");
    EXPECT_EQ(timing->elapsedMilliseconds(), 0u);
    timing->start();
    EXPECT_EQ(timing->elapsedMilliseconds(), 0u);
    clock.advance(1.2345);
    timing->end();
    EXPECT_EQ(timing->elapsedMillisecondsString(), "1234");

    // An end earlier than the start (100 then 99) must give 0 rather than a huge unsigned
    // wrap-around.
    auto backwards = GADTiming::initWithDictionaryRepresentation(
        platform::Value::dictionary({{"category", "request"}, {"start", 100.0}, {"end", 99.0}}));
    EXPECT_EQ(backwards->elapsedMilliseconds(), 0u);
}

// Each managedTimingForCategory call files a new timing in front of the earlier ones. Adding
// `older` again leaves the list as {newer, older}, with no duplicate and no move to the front.
TEST_F(GADTimingTest, ATimingAddedTwiceIsKeptOnceNewestFirst) {
    auto manager = GADTimingManager::sharedManager();
    auto older = manager->managedTimingForCategory("click");
    auto newer = manager->managedTimingForCategory("click");
    manager->addTiming(older);
    EXPECT_EQ(manager->timingsForCategory("click"), (std::vector{newer, older}));
    EXPECT_EQ(manager->newestTimingForCategory("click"), newer);
    manager->removeTiming(newer);
    EXPECT_EQ(manager->newestTimingForCategory("click"), older);
    // An unknown category yields nullptr rather than an empty timing.
    EXPECT_EQ(manager->newestTimingForCategory("none"), nullptr);
}

// The two request timings come back newest first. The never-started `second` reads 0 ms, and
// `first` reads the 0.5 s it ran, which is 500 ms. Categories return in the order they were first
// used.
TEST_F(GADTimingTest, TimingsSavedAtTerminationComeBackAfterARelaunchInOrder) {
    auto manager = GADTimingManager::sharedManager();
    auto first = manager->managedTimingForCategory("request");
    first->start();
    clock.advance(0.5);
    first->end();
    auto second = manager->managedTimingForCategory("request");
    auto click = manager->managedTimingForCategory("click");
    click->setValueForKey("abc", "click_str");
    platform::NotificationCenter::defaultCenter().post(platform::kApplicationWillTerminateNotification);

    home.relaunch();
    auto restored = GADTimingManager::sharedManager();
    EXPECT_EQ(restored->allCategories(), (std::vector<std::string>{"request", "click"}));
    auto requests = restored->timingsForCategory("request");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]->elapsedMilliseconds(), 0u);
    EXPECT_EQ(requests[1]->elapsedMilliseconds(), 500u);
    EXPECT_EQ(restored->newestTimingForCategory("click")->valueForKey("click_str"), platform::Value("abc"));
    // rfind with position 0 is a starts-with check on the description text.
    EXPECT_EQ(restored->newestTimingForCategory("click")->description().rfind("GADTiming (0x", 0), 0u);
}

}  // namespace
