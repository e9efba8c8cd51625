/*
 * Checks how a GADAdViewController is built and how it reacts to outside events, using the
 * GoogleAdTest fixture's makeController, signals and delegate. Each test makes a fresh controller
 * and reads its state through worker(), the view it creates and notifications posted to the
 * default center.
 */
#include "src/ads/google/gad_ad_view_controller.h"

#include <gtest/gtest.h>

#include "platform/foundation/notification_center.h"
#include "platform/ui/application.h"
#include "platform/ui/window.h"
#include "src/ads/google/gad_ad_view.h"
#include "src/ads/google/gad_ad_view_controller_private.h"
#include "tests/src/ads/google/google_test.h"

namespace {

using platform::Value;
using GADAdViewControllerTest = GoogleAdTest;

TEST_F(GADAdViewControllerTest, StartUpMakesTheAdViewAndStartsTheSignalsProvider) {
    auto ad = makeController();
    // Making the controller is enough to start the signals provider exactly once, and since no
    // load has been asked for, the request kind is still none.
    EXPECT_EQ(signals->starts, 1);
    EXPECT_TRUE(std::dynamic_pointer_cast<GADAdView>(ad->view()));
    EXPECT_EQ(ad->adSize(), kGADAdSize320x50);
    EXPECT_EQ(ad->worker().adRequest(), kGADRequestNone);
    EXPECT_EQ(ad->delegate(), delegate);
}

TEST_F(GADAdViewControllerTest, TheApplicationsActivityAndAHiddenWindowReachTheController) {
    auto ad = makeController();
    auto& center = platform::NotificationCenter::defaultCenter();
    center.post(platform::kApplicationWillResignActiveNotification);
    EXPECT_FALSE(ad->worker().applicationIsActive());
    center.post(platform::kApplicationDidBecomeActiveNotification);
    EXPECT_TRUE(ad->worker().applicationIsActive());

    ad->loadGoogleAd(Value::dictionary({{"k", "tag"}}));
    EXPECT_FALSE(ad->worker().spinner()->isHidden());
    // The spinner sits at the middle of the 320x50 ad: half of 320 is 160 and half of 50 is 25.
    EXPECT_EQ(ad->worker().spinner()->center(), (platform::Point{160, 25}));
    center.post(platform::kWindowDidBecomeHiddenNotification);
    EXPECT_TRUE(ad->worker().spinner()->isHidden());
}

TEST_F(GADAdViewControllerTest, OnlyPortraitAutorotates) {
    auto ad = makeController();
    using O = platform::InterfaceOrientation;
    EXPECT_TRUE(ad->shouldAutorotateToInterfaceOrientation(O::Portrait));
    for (O o : {O::PortraitUpsideDown, O::LandscapeLeft, O::LandscapeRight})
        EXPECT_FALSE(ad->shouldAutorotateToInterfaceOrientation(o));
}

TEST_F(GADAdViewControllerTest, AControllerMadeFromAStoredInterfaceLoadsAndReportsNothing) {
    auto ad = GADAdViewController::initWithCoder();
    EXPECT_EQ(ad->delegate(), nullptr);
    ad->loadGoogleAd(Value::dictionary({{"k", "tag"}}));
    // A controller from initWithCoder has no delegate, yet a dictionary with a k entry still
    // selects the DoubleClick request; an empty dictionary then resets it to none, with nobody
    // told.
    EXPECT_EQ(ad->worker().adRequest(), kGADRequestDoubleClick);
    ad->loadGoogleAd(Value::dictionary());  // invalid: nobody to tell
    EXPECT_EQ(ad->worker().adRequest(), kGADRequestNone);
}

TEST_F(GADAdViewControllerTest, AGoneControllerHearsNoMoreNotifications) {
    auto ad = makeController();
    std::weak_ptr<GADAdViewController> weak = ad;
    ad.reset();
    EXPECT_TRUE(weak.expired());
    // Posting after the controller is freed checks that its observers went with it, so the post
    // reaches no freed controller.
    platform::NotificationCenter::defaultCenter().post(platform::kApplicationWillResignActiveNotification);
}

}  // namespace
