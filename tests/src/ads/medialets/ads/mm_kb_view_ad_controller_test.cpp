/*
 * Drives the slideshow ad controller with the fixture's clock and a scripted random source,
 * checking its page, the delayed skip button, the pan and zoom animations, the image cycle and its
 * start and stop announcements. The fixture replaces the view's random source with a queue the
 * tests fill, and it counts every draw. It also records each notification whose name starts with
 * AdVCAnimation, together with the event that notification carries. showSlideshow builds and
 * installs the controller first. Tests then call startAnimation and stopAnimation directly and
 * move the clock in steps of the 4-second pan and the 0.75-second cross-fade.
 */
#include "src/ads/medialets/ads/mm_kb_view_ad_controller.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "src/ads/medialets/ads/mm_kb_view.h"
#include "tests/src/ads/medialets/ads/medialets_ad_view_test.h"

using platform::Point;
using platform::Value;

class MMKBViewAdControllerTest : public MedialetsAdViewTest {
protected:
    MMKBViewAdControllerTest() {
        // Each draw takes the next queued number, or 0.5 once the queue is empty. Every draw is
        // counted either way, so tests can check how many numbers a pan uses.
        MMKBView::setRandomSource([this] {
            double r = randoms.empty() ? 0.5 : randoms.front();
            if (!randoms.empty()) randoms.erase(randoms.begin());
            ++randomsDrawn;
            return r;
        });
        platform::NotificationCenter::defaultCenter().addObserver(
            animationOwner, "", nullptr, [this](const platform::Notification& n) {
                // rfind from position 0 can only match at the start, so this is a prefix test that
                // drops every notification not named AdVCAnimation….
                if (n.name.rfind("AdVCAnimation", 0) != 0) return;
                // A missing entry or one that is not a MedialetsEventValue is still recorded, with
                // a null event, rather than skipped.
                const platform::ValueObject* object = n.userInfo["MMAdEvent"].objectIf();
                auto carried = dynamic_cast<const MedialetsEventValue*>(object);
                animationNotices.push_back({n.name, carried ? carried->event() : nullptr});
            });
    }
    // The random-source lambda captures this, so it is cleared here to keep later code from
    // calling into a destroyed fixture.
    ~MMKBViewAdControllerTest() override { MMKBView::setRandomSource(nullptr); }

    // A slideshow of `count` 400 by 400 images, installed in the ad view.
    std::shared_ptr<MMKBViewAdController> showSlideshow(int count) {
        seedAd("ad-1");
        platform::Array images;
        for (int i = 0; i < count; ++i) images.emplace_back(png(400, 400));
        auto controller = std::make_shared<MMKBViewAdController>();
        // The images, title and timeout sit under otherResources. The tests read them back through
        // kbView's image views, titleLabel and timeoutInterval.
        controller->loadResourcesFromDict(Value::dictionary(
            {{"adID", "ad-1"},
             {"adSlotType", 3},
             {"width", 320},
             {"height", 50},
             {"otherResources", Value::dictionary({{"images", Value::array(std::move(images))},
                                                   {"titleString", "Spring sale"},
                                                   {"timeoutInterval", 30}})}}));
        adView->setAdVC(controller);
        return controller;
    }

    // Returns the pan animation stored under kbAnimation, or null when the layer has none or it is
    // not a BasicAnimation. const is cast away only to reach the layer.
    static std::shared_ptr<platform::BasicAnimation> pan(const platform::View& imageView) {
        return std::dynamic_pointer_cast<platform::BasicAnimation>(
            const_cast<platform::View&>(imageView).layer().animationForKey("kbAnimation"));
    }

    struct Notice {
        std::string name;
        std::shared_ptr<MedialetsEvent> event;
    };
    // Consumed front first by the random source.
    std::vector<double> randoms;
    // Includes draws answered with the 0.5 default.
    int randomsDrawn = 0;
    std::vector<Notice> animationNotices;
    // Owner token handed to addObserver for the animation observer.
    std::shared_ptr<int> animationOwner = std::make_shared<int>(0);
};

TEST_F(MMKBViewAdControllerTest, ThePageShowsTheTitleAndItsSkipButtonWaitsThreeSeconds) {
    auto controller = showSlideshow(2);
    ASSERT_TRUE(controller->loaded());
    EXPECT_EQ(controller->titleLabel()->text(), "Spring sale");
    EXPECT_EQ(controller->timeoutInterval(), 30);
    EXPECT_EQ(controller->kbView()->imageViews().size(), 2u);
    EXPECT_EQ(controller->kbView()->frame(), platform::Rect(20, 111, 280, 303));

    EXPECT_FALSE(controller->cancelButton()->isEnabled());
    // The skip button turns on exactly at 3 seconds: it is still off at 2.9 and on after the next
    // 0.1.
    clock.advance(2.9);
    EXPECT_FALSE(controller->cancelButton()->isEnabled());
    clock.advance(0.1);
    EXPECT_TRUE(controller->cancelButton()->isEnabled());

    // Tapping skip unloads the controller and posts exactly one MMADDidUnload.
    controller->cancelButton()->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
    EXPECT_FALSE(controller->loaded());
    EXPECT_EQ(postedCount("MMADDidUnload"), 1u);
}

TEST_F(MMKBViewAdControllerTest, EachPanRunsBetweenTwoIndependentRandomPoints) {
    auto controller = showSlideshow(1);
    // One draw per end point, applied to both axes. 0.25 gives (−0.25 × 120, −0.25 × 97) = (−30,
    // −24.25), and 0.75 gives (−90, −72.75).
    randoms = {0.25, 0.75};
    controller->startAnimation(controller);
    auto imageView = controller->kbView()->imageViews().front();
    ASSERT_EQ(imageView->superview(), controller->kbView());
    auto animation = pan(*imageView);
    ASSERT_TRUE(animation);
    // The image is 120 wider and 97 taller than the slideshow.
    EXPECT_EQ(std::get<Point>(animation->fromValue), (Point{-30, -24.25}));
    EXPECT_EQ(std::get<Point>(animation->toValue), (Point{-90, -72.75}));
    EXPECT_EQ(animation->duration, 4.0);
    EXPECT_EQ(animation->timingFunction, "linear");
    EXPECT_TRUE(animation->keepsEndState());
    // The zoom runs under its own key, scAnimation, alongside the pan.
    auto zoom = std::dynamic_pointer_cast<platform::BasicAnimation>(imageView->layer().animationForKey("scAnimation"));
    ASSERT_TRUE(zoom);
    EXPECT_EQ(std::get<double>(zoom->fromValue), 0.8);
    EXPECT_EQ(std::get<double>(zoom->toValue), 3.0);
}

TEST_F(MMKBViewAdControllerTest, AOneImageSlideshowKeepsPanning) {
    auto controller = showSlideshow(1);
    controller->startAnimation(controller);
    auto imageView = controller->kbView()->imageViews().front();
    // With the queue empty every draw is 0.5. startAnimation draws 2, and each 4.75-second cycle
    // draws 2 more, so after cycle n the count is 2 × (n + 1), which is 8 after the third.
    for (int cycle = 1; cycle <= 3; ++cycle) {
        SCOPED_TRACE(cycle);
        clock.advance(4.0);   // the pan ends: the cross-fade starts
        clock.advance(0.75);  // the cross-fade ends: the same image pans again
        EXPECT_EQ(imageView->superview(), controller->kbView());
        EXPECT_EQ(controller->kbView()->currentImageIndex(), 0);
        // One new pair of random numbers per pan, however many animations end.
        EXPECT_EQ(randomsDrawn, 2 * (cycle + 1));
    }
}

TEST_F(MMKBViewAdControllerTest, AStopEndsTheCycleAfterTheCurrentCrossFade) {
    auto controller = showSlideshow(2);
    controller->startAnimation(controller);
    const auto& views = controller->kbView()->imageViews();
    // Stopping right after starting leaves the first pan running; the stop only takes hold when
    // the cross-fade it leads into ends.
    controller->stopAnimation(controller);
    EXPECT_FALSE(controller->animationIsRunning());
    EXPECT_EQ(views[0]->superview(), controller->kbView());  // the pan under way goes on

    clock.advance(4.0);
    // At 4 seconds the cross-fade toward the second image has begun, so the index already reads 1.
    EXPECT_EQ(controller->kbView()->currentImageIndex(), 1);
    clock.advance(0.75);
    // When the 0.75-second cross-fade ends, both image views are removed instead of the second one
    // starting a pan.
    EXPECT_FALSE(views[0]->superview());
    EXPECT_FALSE(views[1]->superview());
    // Ten more seconds bring nothing back, so the cycle does not restart.
    clock.advance(10);
    EXPECT_TRUE(controller->kbView()->subviews().empty());
}

TEST_F(MMKBViewAdControllerTest, TwoImagesTakeTurns) {
    auto controller = showSlideshow(2);
    controller->startAnimation(controller);
    const auto& views = controller->kbView()->imageViews();
    // 4.75 is one 4-second pan plus one 0.75-second cross-fade. After it only the second image is
    // shown, and another 4.75 swaps back.
    clock.advance(4.75);
    EXPECT_FALSE(views[0]->superview());
    EXPECT_EQ(views[1]->superview(), controller->kbView());
    clock.advance(4.75);
    EXPECT_EQ(views[0]->superview(), controller->kbView());
    EXPECT_FALSE(views[1]->superview());
}

TEST_F(MMKBViewAdControllerTest, StartAndEndAreAnnouncedOnceWithTheEvent) {
    auto controller = showSlideshow(2);
    controller->startAnimation(controller);
    // The repeated start and the repeated stop must post nothing, which leaves exactly one
    // DidStart and one DidEnd.
    controller->startAnimation(controller);
    controller->stopAnimation(controller);
    controller->stopAnimation(controller);
    ASSERT_EQ(animationNotices.size(), 2u);
    EXPECT_EQ(animationNotices[0].name, "AdVCAnimationDidStart");
    EXPECT_EQ(animationNotices[1].name, "AdVCAnimationDidEnd");
    for (const auto& notice : animationNotices) {
        EXPECT_TRUE(notice.event);
        // Both notices carry the controller's own event object, compared by pointer.
        EXPECT_EQ(notice.event, controller->event());
    }
}

// An ad view that answers the optional animation messages, telling each to `heard`.
class AnimationHearingAdView : public MedialetsAdView {
public:
    using MedialetsAdView::MedialetsAdView;
    // Must be set before any animation message arrives, since calling an empty std::function
    // throws std::bad_function_call.
    std::function<void(const std::string&, MedialetsAdViewController&)> heard;
    void adViewControllerStartedAnimation(MedialetsAdViewController& c) override { heard("started", c); }
    void adViewControllerEndedAnimation(MedialetsAdViewController& c) override { heard("ended", c); }
};

TEST_F(MMKBViewAdControllerTest, AnAdViewThatAnswersHearsStartAndEndOnceBeforeTheirNotices) {
    // The hearing view takes over the fixture's ad view and its frame in the window before any ad
    // is shown.
    auto hearing = std::make_shared<AnimationHearingAdView>(adView->frame());
    adView->removeFromSuperview();
    adView = hearing;
    window->addSubview(adView);
    MedialetsAdViewController* from = nullptr;
    // Messages to the view go into the same list as the notifications, prefixed with "view", so
    // one list shows their relative order.
    hearing->heard = [&](const std::string& message, MedialetsAdViewController& controller) {
        animationNotices.push_back({"view " + message, nullptr});
        from = &controller;
    };
    auto controller = showSlideshow(2);
    controller->startAnimation(controller);
    controller->startAnimation(controller);
    // The view is told which controller is animating, and it must be this one.
    EXPECT_EQ(from, controller.get());
    controller->stopAnimation(controller);
    controller->stopAnimation(controller);
    std::vector<std::string> names;
    for (const auto& notice : animationNotices) names.push_back(notice.name);
    // Each view message comes before its notice, and the repeated start and stop add nothing.
    EXPECT_EQ(names, (std::vector<std::string>{"view started", "AdVCAnimationDidStart", "view ended", "AdVCAnimationDidEnd"}));
}

TEST_F(MMKBViewAdControllerTest, ATapStopsTheSlideshowAndClicksThrough) {
    auto controller = showSlideshow(2);
    // A loopback address, so the click-through never leaves the machine.
    controller->setClickThroughURLString(std::string("http://127.0.0.1:9/landing"));
    controller->startAnimation(controller);
    // A tap both stops the animation and counts as one click.
    controller->performTouchAction();
    EXPECT_FALSE(controller->animationIsRunning());
    EXPECT_EQ(postedCount("MMADAdClickedNotification"), 1u);
    // Five seconds is past the 3-second delay the skip button would otherwise wait.
    clock.advance(5);
    EXPECT_FALSE(controller->cancelButton()->isEnabled());  // its pending enable was cancelled
}

TEST_F(MMKBViewAdControllerTest, ASlideshowWithoutImagesDoesNotStart) {
    auto controller = showSlideshow(0);
    // With no images there is nothing to pan, so starting adds no subviews.
    controller->startAnimation(controller);
    EXPECT_TRUE(controller->kbView()->subviews().empty());
}

// The ad view installs a cached ad's controller by giving it the ad, not a resource dictionary.
TEST_F(MMKBViewAdControllerTest, ACachedSlideshowShowsItsImagesAndTitle) {
    // The cached ad names its controller class by kClassName, so prepare() builds this controller
    // from the cached entry rather than from a resource dictionary.
    seedAd("kb-1", Value::dictionary({{"avcClassName", MMKBViewAdController::kClassName},
                                      {"otherResources", Value::dictionary({{"images", Value::array({png(40, 40), png(40, 40)})},
                                                                            {"titleString", "From the cache"}})}}));
    ASSERT_TRUE(prepare());
    // Null when prepare() installed some other controller type, which the next assertion catches.
    auto controller = std::dynamic_pointer_cast<MMKBViewAdController>(adView->adVC());
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->images().size(), 2u);
    EXPECT_EQ(controller->kbView()->imageViews().size(), 2u);
    EXPECT_EQ(controller->titleLabel()->text(), "From the cache");
}
