// An ad page's answers as the client reads them from real pages, its defaults, and the
// accelerometer it takes for its page.
#include "src/ads/millennial/mm_ad.h"

#include <gtest/gtest.h>

#include "platform/device/accelerometer.h"
#include "platform/foundation/log.h"
#include "tests/src/ads/millennial/millennial_test_fixture.h"

namespace millennial_test {
namespace {

using platform::ViewAnimationTransition;

// Loads a page through the loopback server and hands the test the view's ad object, so queries run
// against a real web view.
class MMAdTest : public MillennialTest {
protected:
    // A page of this HTML in the view's hidden web view, loaded.
    std::shared_ptr<MMAd> loadedPage(const std::string& html) {
        queueReply(adPage(html));
        view = makeAd();
        // EXPECT, not ASSERT: if no outcome arrives within the fixture's 10-second loop limit, the
        // failure is recorded and the ad returned may be null.
        EXPECT_TRUE(waitForOutcomes(1));
        return view->ad();
    }
    // Keeps the view alive for the rest of the test, because the ad object being tested belongs to
    // it.
    std::shared_ptr<MMGenericAdView> view;
};

TEST_F(MMAdTest, AnEmptyPageAnswersEveryQueryWithItsDefaultForNoWebView) {
    // An ad built with no contents gives every fallback: a 2-second transition, black colours, the
    // title "Advertisement", titlebar and modal shown, alpha 1, zero geometry and no URL.
    auto empty = MMAd::initWithAdContentsWebViewAdView(std::nullopt, std::make_shared<platform::WebView>(), nullptr);
    EXPECT_EQ(empty->ad(), "");
    EXPECT_FALSE(empty->webView());
    EXPECT_FALSE(empty->shouldResizeAdToTimer());
    EXPECT_DOUBLE_EQ(empty->transitionDuration(), 2.0);
    EXPECT_FALSE(empty->shouldAccelerate());
    EXPECT_EQ(empty->titlebarColor(), platform::Color::blackColor());
    EXPECT_EQ(empty->modalBorderColor(), platform::Color::blackColor());
    EXPECT_EQ(empty->overlayTransition(), "");
    EXPECT_FALSE(empty->shouldMakeOverlayTransparent());
    EXPECT_EQ(empty->overlayTitle(), "Advertisement");
    EXPECT_TRUE(empty->showTitlebar());
    EXPECT_DOUBLE_EQ(empty->alphaForModalBorder(), 1.0);
    EXPECT_TRUE(empty->shouldShowModal());
    EXPECT_EQ(empty->modalLocation(), (platform::Point{0, 0}));
    EXPECT_EQ(empty->modalSize(), (platform::Size{0, 0}));
    EXPECT_FALSE(empty->openURL());
}

TEST_F(MMAdTest, APageWithoutFunctionsGivesTheDefaultsForEmptyAnswers) {
    auto page = loadedPage("<p>plain</p>");
    platform::testing::LogCapture log;
    EXPECT_DOUBLE_EQ(page->transitionDuration(), 2.0);
    EXPECT_FALSE(page->shouldAccelerate());
    EXPECT_EQ(page->titlebarColor(), platform::Color::blackColor());
    EXPECT_EQ(page->overlayTransition(), "");
    EXPECT_EQ(page->overlayTitle(), "Advertisement");
    EXPECT_TRUE(page->showTitlebar());
    EXPECT_DOUBLE_EQ(page->alphaForModalBorder(), 1.0);
    // A loaded page without the functions matches the no-contents defaults except for this one,
    // which is false here but true without a web view.
    EXPECT_FALSE(page->shouldShowModal());  // unlike a page without web view
    EXPECT_EQ(page->modalSize(), (platform::Size{0, 0}));
    EXPECT_FALSE(page->openURL());
    EXPECT_FALSE(log.contains("JavaScript error")) << "a missing answer is no error of the page";
}

TEST_F(MMAdTest, ThePagesFunctionsAnswer) {
    auto page = loadedPage(
        "<script>"
        "function titleBarColor() { return '#336699'; }"
        "function modalBorderColor() { return '0.1,0.2,0.3,0.4'; }"
        "function overlayTransition() { return 'FlipLeft'; }"
        "function overlayTitle() { return 'Win a car'; }"
        "function alphaForModalBorder() { return 3; }"
        "function modalLocation() { return '0,40'; }"
        "function modalSize() { return '300,200'; }"
        "function shouldOpen() { return 'http://127.0.0.1/land here'; }"
        "</script>");
    // "#336699" is read as hex bytes 0x33, 0x66 and 0x99, each divided by 255, with alpha 1.
    EXPECT_EQ(page->titlebarColor(), platform::Color::colorWithRedGreenBlueAlpha(0x33 / 255.0, 0x66 / 255.0, 0x99 / 255.0, 1));
    // Four comma-separated numbers are taken as red, green, blue and alpha, unchanged.
    EXPECT_EQ(page->modalBorderColor(), platform::Color::colorWithRedGreenBlueAlpha(0.1, 0.2, 0.3, 0.4));
    EXPECT_EQ(page->overlayTransition(), "FlipLeft");
    EXPECT_EQ(page->overlayTitle(), "Win a car");
    // The page's 3 comes back as it is; the value is not clamped to the 0–1 range.
    EXPECT_DOUBLE_EQ(page->alphaForModalBorder(), 3);
    EXPECT_EQ(page->modalLocation(), (platform::Point{0, 40}));
    EXPECT_EQ(page->modalSize(), (platform::Size{300, 200}));
    // The space in the page's URL is percent-encoded to %20 in the resulting URL.
    EXPECT_EQ(page->openURL()->absoluteString(), "http://127.0.0.1/land%20here");
    // The page's overlayTransition answer is also what the view reports as its transition and
    // XTransition.
    EXPECT_EQ(view->transition(), "FlipLeft");
    EXPECT_EQ(view->XTransition(), "FlipLeft");
}

TEST_F(MMAdTest, BooleanAnswersAreKeptOnceTheyAreYes) {
    auto page = loadedPage(
        "<script>var asked = 0; var answer = 'false';"
        "function shouldShowModal() { asked++; return answer; }"
        "function shouldShowTitlebar() { asked++; return answer; }"
        "function shouldMakeOverlayTransparent() { asked++; return answer; }"
        "function shouldAccelerate() { asked++; return answer; }</script>");
    auto web = page->webView();
    // Each page function increments "asked", so reading it through the web view counts how many
    // times the page was queried.
    auto asked = [&] { return web->stringByEvaluatingJavaScriptFromString("asked"); };
    std::string before = asked();
    EXPECT_FALSE(page->shouldShowModal());
    EXPECT_FALSE(page->shouldShowModal());  // asked again
    EXPECT_FALSE(page->showTitlebar());
    // Two shouldShowModal calls plus one showTitlebar call raised the counter by 3, so a false
    // answer is not stored and the page is asked again each time.
    EXPECT_EQ(std::stoi(asked()) - std::stoi(before), 3);
    web->stringByEvaluatingJavaScriptFromString("answer = 'true'");
    EXPECT_TRUE(page->shouldShowModal());
    EXPECT_TRUE(page->showTitlebar());
    EXPECT_TRUE(page->shouldMakeOverlayTransparent());
    EXPECT_TRUE(page->shouldAccelerate());
    web->stringByEvaluatingJavaScriptFromString("answer = 'false'");
    // Snapshot of the counter after all four answers have been true once.
    std::string kept = asked();
    EXPECT_TRUE(page->shouldShowModal());
    EXPECT_TRUE(page->showTitlebar());
    EXPECT_TRUE(page->shouldMakeOverlayTransparent());
    // All four stay true after the page switched back to 'false', and the counter is unchanged: a
    // true answer is stored.
    EXPECT_TRUE(page->shouldAccelerate());
    EXPECT_EQ(asked(), kept);  // never asked again
}

TEST(MMAdTransitionTest, EveryTransitionNameAndAnUnknownOne) {
    // Curl and Flip names map to their transitions, every Slide name maps to None, and unknown or
    // empty names fall back to CurlDown.
    const std::pair<const char*, ViewAnimationTransition> cases[] = {
        {"CurlUp", ViewAnimationTransition::CurlUp},         {"CurlDown", ViewAnimationTransition::CurlDown},
        {"FlipRight", ViewAnimationTransition::FlipFromRight}, {"FlipLeft", ViewAnimationTransition::FlipFromLeft},
        {"SlideUp", ViewAnimationTransition::None},          {"SlideDown", ViewAnimationTransition::None},
        {"SlideRight", ViewAnimationTransition::None},       {"SlideLeft", ViewAnimationTransition::None},
        {"Spin", ViewAnimationTransition::CurlDown},         {"", ViewAnimationTransition::CurlDown},
    };
    // Streaming the name labels which case failed.
    for (const auto& [name, transition] : cases) EXPECT_EQ(MMAd::transitionFromHeader(name), transition) << name;
}

TEST_F(MMAdTest, ShowModalOverlayAsksAFreshPageBeforeItsDocumentIsCommitted) {
    // The question comes right after the load starts, so the page cannot answer yet.
    EXPECT_FALSE(MMAd::showModalOverlay("<script>function shouldShowModal() { return 'yes'; }</script>"));
    // A page without the function also gives false.
    EXPECT_FALSE(MMAd::showModalOverlay("<p>none</p>"));
}

TEST_F(MMAdTest, APageThatWantsSamplesGetsThemOnceLoaded) {
    auto page = loadedPage(
        "<script>var got = '';"
        "function shouldAccelerate() { return 'true'; }"
        "function didAccelerate(x, y, z) { got = x + '/' + y + '/' + z; }</script>");
    // After loading, the page that asked to accelerate is the shared accelerometer's delegate,
    // sampled 60 times a second.
    auto accelerometer = platform::Accelerometer::sharedAccelerometer();
    EXPECT_TRUE(accelerometer->isDelegate(page.get()));
    EXPECT_DOUBLE_EQ(accelerometer->updateInterval(), 1.0 / 60);
    // settle lets the sample reach the page's script; didAccelerate receives x, y and z, and the
    // ad also stores y as accelY.
    accelerometer->deliverAcceleration(0.5, -1, 0.25);
    settle();
    EXPECT_EQ(page->webView()->stringByEvaluatingJavaScriptFromString("got"), "0.5/-1/0.25");
    EXPECT_DOUBLE_EQ(page->accelY(), -1);
}

TEST_F(MMAdTest, NoSamplesWhenTheDelegateTurnsTheAccelerometerOff) {
    // The delegate's false wins over the page's 'true': the ad reports the accelerometer disabled,
    // and no delegate is set.
    recorder->accelerometerAnswer = false;
    auto page = loadedPage("<script>function shouldAccelerate() { return 'true'; }</script>");
    EXPECT_FALSE(page->accelerometerIsEnabled());
    EXPECT_EQ(platform::Accelerometer::sharedAccelerometer()->delegate(), nullptr);
}

TEST_F(MMAdTest, AReplacedPageGivesUpTheAccelerometerOnlyWhileItHoldsIt) {
    auto first = loadedPage("<p>one</p>");
    std::weak_ptr<MMAd> firstWeak = first;
    auto other = std::make_shared<platform::AccelerometerDelegate>();
    // Another object takes the slot while the first page still exists.
    platform::Accelerometer::sharedAccelerometer()->setDelegate(other);
    first.reset();
    // Dropping the test's reference leaves the view as the page's only holder, so the refresh that
    // replaces the page frees it.
    view->refreshAd();  // the next page replaces the first, which goes
    ASSERT_TRUE(waitForOutcomes(2));
    EXPECT_TRUE(firstWeak.expired());
    // The new page took the slot when it was made; the first one's end left it alone.
    EXPECT_TRUE(platform::Accelerometer::sharedAccelerometer()->isDelegate(view->ad().get()));

    // The slot goes back to the other object before the view and its page are released.
    platform::Accelerometer::sharedAccelerometer()->setDelegate(other);
    view->removeFromSuperview();
    view.reset();  // its page goes while another object holds the slot
    // The released page did not hold the slot, so it did not clear it.
    EXPECT_EQ(platform::Accelerometer::sharedAccelerometer()->delegate(), other);
}

}  // namespace
}  // namespace millennial_test
