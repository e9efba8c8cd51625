/*
 * Checks how the ad server derives the app resolution: the empty rectangle while no window is
 * shown, then the frame of the first window made key and visible.
 */
#include <gtest/gtest.h>

#include "platform/ui/window.h"
#include "src/ads/medialets/ads/medialets_ad_server.h"
#include "tests/src/ads/medialets/analytics/medialets_test.h"

using platform::Rect;

class MedialetsAdServerResolutionTest : public MedialetsTest {};

TEST_F(MedialetsAdServerResolutionTest, TheFirstVisibleWindowGivesTheResolution) {
    EXPECT_EQ(MedialetsAdServer::determineAppResolution(), Rect());

    auto hidden = std::make_shared<platform::Window>(Rect(0, 0, 100, 100));
    auto first = std::make_shared<platform::Window>(Rect(0, 0, 320.5, 480));
    auto second = std::make_shared<platform::Window>(Rect(0, 0, 480, 320));
    first->makeKeyAndVisible();
    second->makeKeyAndVisible();
    // The never-shown window and the later key window are both passed over, and the 320.5 width
    // comes back unrounded.
    EXPECT_EQ(MedialetsAdServer::determineAppResolution(), Rect(0, 0, 320.5, 480));
}
