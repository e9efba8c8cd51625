/*
 * Checks how MMImageAdViewController picks, lays out and announces its image, how it answers taps,
 * and how MMClippedImageView hit-tests each clip shape. The fixture seeds the cached ad "ad-1"
 * with a control dictionary that names this controller class, prepares the ad view, and takes the
 * controller back from it. A test may write files into the ad's folder between seeding and
 * showing. The click test installs a browser hook, and the fixture's destructor removes it.
 */
#include "src/ads/medialets/ads/mm_image_ad_view_controller.h"

#include <gtest/gtest.h>

#include "platform/ui/touch_driver.h"
#include "src/ads/medialets/ads/medialets_ad_pages.h"
#include "src/ads/medialets/ads/mm_clip_context.h"
#include "src/ads/medialets/ads/mm_clipped_image_view.h"
#include "tests/src/ads/medialets/ads/medialets_ad_view_test.h"

using platform::Point;
using platform::Value;

class MMImageAdViewControllerTest : public MedialetsAdViewTest {
protected:
    // The click test's hook captures a local vector by reference, so it must not outlive that
    // test.
    ~MMImageAdViewControllerTest() override { MedialetsAdPages::installed().showEmbeddedBrowser = nullptr; }

    // An ASSERT inside a void helper ends only the helper, so the calling test keeps running after
    // a failed write.
    void writeAdFile(const std::string& name, const platform::Data& bytes) {
        ASSERT_TRUE(platform::writeFileAtomically(MedialetsAdServer::cachedAdsFolderPath() + "/ad-1/" + name,
                                                  std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
    }

    // The control is taken by value, so adding avcClassName leaves the caller's dictionary
    // unchanged. The dynamic cast yields null if another controller kind was built, and callers
    // check for that.
    std::shared_ptr<MMImageAdViewController> showImageAd(Value control) {
        control.set("avcClassName", MMImageAdViewController::kClassName);
        seedAd("ad-1", control);
        EXPECT_TRUE(prepare());
        return std::dynamic_pointer_cast<MMImageAdViewController>(adView->adVC());
    }
};

TEST_F(MMImageAdViewControllerTest, TheImageComesFromTheMainFileOrFromTheRecord) {
    struct Case {
        const char* name;
        Value control;
        // A default-constructed size is the zero value that stands for "no image".
        platform::Size expected;  // zero: no image
    };
    // The main file wins over the record's image: banner.png is 30x20 while the image is 5x5. A
    // main file that climbs out to ad-2 gives no image, even though that file exists.
    const std::vector<Case> cases = {
        {"main file", Value::dictionary({{"mainFile", "banner.png"}, {"image", png(5, 5)}}), {30, 20}},
        {"in-memory image", Value::dictionary({{"image", png(12, 7)}}), {12, 7}},
        {"main file outside the folder", Value::dictionary({{"mainFile", "../ad-2/banner.png"}}), {}},
    };
    // The escaping case needs a real ad-2/banner.png, so an empty result shows a refusal rather
    // than a missing file.
    platform::createDirectory(MedialetsAdServer::cachedAdsFolderPath() + "/ad-2");
    ASSERT_TRUE(platform::writeFileAtomically(MedialetsAdServer::cachedAdsFolderPath() + "/ad-2/banner.png",
                                              [] { auto d = png(30, 20); return std::string(reinterpret_cast<const char*>(d.data()), d.size()); }()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round seeds ad-1 again and then writes banner.png into it, so every case starts
        // from the same folder.
        seedAd("ad-1");
        writeAdFile("banner.png", png(30, 20));
        auto controller = showImageAd(c.control);
        ASSERT_TRUE(controller);
        auto imageView = controller->imageView();
        ASSERT_TRUE(imageView);
        // The image view always fills the whole 320x50 slot, whatever the image's own size.
        EXPECT_EQ(imageView->frame(), platform::Rect(0, 0, 320, 50));
        EXPECT_EQ(imageView->image() ? imageView->image()->size() : platform::Size{}, c.expected);
        // Dropping the controller ends this round's ad before the next round seeds it again.
        adView->setAdVC(nullptr);
    }
}

// Rendering is announced on a later clock tick, not during loading: the count is 0 until the clock
// moves on by 0.01.
TEST_F(MMImageAdViewControllerTest, TheAdViewHearsTheAdRenderedJustAfterLoading) {
    showImageAd(Value::dictionary({{"image", png(4, 4)}}));
    EXPECT_EQ(delegate->count("didFinishRendering"), 0u);
    clock.advance(0.01);
    EXPECT_EQ(delegate->count("didFinishRendering"), 1u);
}

TEST_F(MMImageAdViewControllerTest, ASingleTapClicksThroughAndADoubleTapDoesNot) {
    std::vector<std::string> opened;
    // The hook records the URL and returns false, so no browser is shown.
    MedialetsAdPages::installed().showEmbeddedBrowser = [&](const std::string& url, const auto&, const auto&, const auto&) {
        opened.push_back(url);
        return false;
    };
    auto controller = showImageAd(
        Value::dictionary({{"image", png(4, 4)}, {"clickThroughURLString", "http://127.0.0.1:9/landing"}}));
    ASSERT_TRUE(controller);

    // A tap count of 2 opens nothing and posts no click. A following single tap opens the URL
    // exactly once and posts one click notification.
    platform::TouchDriver::tap(window, Point{160, 125}, 2);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(postedCount("MMADAdClickedNotification"), 0u);

    platform::TouchDriver::tap(window, Point{160, 125});
    EXPECT_EQ(opened, (std::vector<std::string>{"http://127.0.0.1:9/landing"}));
    EXPECT_EQ(postedCount("MMADAdClickedNotification"), 1u);
}

TEST_F(MMImageAdViewControllerTest, AnAdWithoutAClickThroughIgnoresTaps) {
    showImageAd(Value::dictionary({{"image", png(4, 4)}}));
    platform::TouchDriver::tap(window, Point{160, 125});
    EXPECT_EQ(postedCount("MMADAdClickedNotification"), 0u);
}

// Worked distances from (50, 30): (50, 1) is 29 away and inside, (50, 0) is exactly 30 away and
// outside, so the rim is excluded. (79, 30) is 29 away and inside, and (81, 30) is 31 away and
// outside.
TEST_F(MMImageAdViewControllerTest, TheCirclesPointTestFollowsTheShape) {
    // A 100 by 60 view: the circle has radius 30 about (50, 30).
    struct Case {
        int clipType;
        Point point;
        bool inside;
    };
    // A rounded rect excludes its corner point (0, 0) but takes (1, 1). With no clip the view's
    // own bounds decide, and x = 100 on the right edge falls outside.
    const std::vector<Case> cases = {
        {kMMClipCircle, {50, 30}, true},   {kMMClipCircle, {50, 1}, true},   {kMMClipCircle, {50, 0}, false},
        {kMMClipCircle, {79, 30}, true},   {kMMClipCircle, {81, 30}, false}, {kMMClipCircle, {5, 5}, false},
        {kMMClipCircle, {0, 0}, false},    {kMMClipRoundedRect, {0, 0}, false},
        {kMMClipRoundedRect, {1, 1}, true}, {kMMClipNone, {0, 0}, true},     {kMMClipNone, {100, 30}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::format("type %d (%g, %g)", c.clipType, c.point.x, c.point.y));
        MMClippedImageView view(platform::Rect(0, 0, 100, 60));
        view.setClipType(c.clipType);
        // The event is null: only the point and the clip type decide the answer.
        EXPECT_EQ(view.clipPointInside(c.point, nullptr), c.inside);
    }
}
