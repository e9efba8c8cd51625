// The banner's ad views: what the text ad and the image banner draw, the impression pixels
// of the first draw, touch records and the highlight, and the click animation on the clock.
#include "platform/ui/activity_indicator_view.h"
#include "platform/ui/graphics_context.h"
#include "platform/ui/layer.h"
#include "platform/ui/touch_driver.h"
#include "platform/ui/window.h"
#include "src/ads/admob/admob_old_school_single_ad_view.h"
#include "src/ads/admob/admob_shine_view.h"
#include "tests/src/ads/admob/admob_banner_test.h"

namespace admob_test {
namespace {

// True when any recorded operation begins with the prefix; rfind from position 0 can match only at
// the start, so a prefix such as "strokeLineSegments {0.5, 0}" catches that segment whatever its
// end point.
bool contains(const std::vector<std::string>& operations, const std::string& prefix) {
    return std::any_of(operations.begin(), operations.end(), [&](const auto& line) { return line.rfind(prefix, 0) == 0; });
}

class BannerViewTest : public BannerTest {
protected:
    // The single ad view is the banner's subview with tag 1; the cast yields null when that
    // subview is another kind, so callers assert on the result before using it.
    std::shared_ptr<AdMobOldSchoolSingleAdView> adViewOf(const std::shared_ptr<AdMobView>& banner) {
        return std::dynamic_pointer_cast<AdMobOldSchoolSingleAdView>(banner->viewWithTag(1));
    }
    // Draws the view again and answers what it drew.
    static std::vector<std::string> draw(platform::View& view) {
        // Marking the view first makes displayIfNeeded redraw; without it a view already drawn
        // would keep its old contents and the same operations would come back.
        view.setNeedsDisplay();
        view.displayIfNeeded();
        // A view that has drawn nothing has no contents and gives an empty list.
        return view.contents() ? view.contents()->operations() : std::vector<std::string>{};
    }
    // An image reply carries the banner image, the click URL and two pixel URLs, cpm and tracking,
    // all on the test server, so each pixel request can be counted by its path.
    std::string imageBannerReply() const {
        return R"({"banner":")" + admob.urlFor("/static/iphone/img/banner.png") + R"(","6":"url","jsonp_url":")" +
               admob.urlFor("/click/c9") + R"(","cpm_url":")" + admob.urlFor("/pixel/cpm") + R"(","tracking_pixel":")" +
               admob.urlFor("/pixel/tp") + "\"}";
    }
};

TEST_F(BannerViewTest, TheTextAdDrawsItsShineIconTitleAndAdsByLine) {
    auto banner = loadedBanner(textAdReply(admob));
    auto adView = adViewOf(banner);
    ASSERT_TRUE(adView);
    // This draws the text ad as a 320 x 48 block: a white fill, the shine gradient over its top 21
    // points, then the bevelled icon and the two text lines.
    auto ops = draw(*adView);
    // The icons are 2 x 2: the bevelled one 3 x 3 at x 4; the text from 4 + 3 + 8 to
    // 320 - 4 - 2 - 8; one line of 16 points, 4 points, the line of 12: the block is 32 high.
    EXPECT_EQ(firstMissingInOrder(ops, {
                  "setFillColor white 1 1",
                  "fillRect {{0, 0}, {320, 48}}",
                  "drawLinearGradient {160, 0} {160, 21} [rgb 0.443 0.514 0.631 0.5 at 0, rgb 0.443 0.514 0.631 1 at 1] options 2",
                  "addRoundedRect {{4.5, 23}, {2, 2}} 7",
                  "clip",
                  "drawImage {{4, 22.5}, {2, 2}} 2x2",
                  "setLineWidth 0.5",
                  "setStrokeColor white 0.4 1",
                  "strokePath",
                  "setStrokeColor white 0.937 1",
                  "strokePath",
                  "setFillColor white 1 1",
                  "text \"Read the Varnex Daily\" {15, 8} Helvetica-Bold 13",
                  "text \"Ads by AdMob\" {249, 28} Helvetica 9.5",
              }),
              "");
    // The shine runs on past its end: the bottom is the solid colour, the top half of it over white.
    auto pixels = adView->contents()->bitmap();
    // The shine colour is 0.443, 0.514, 0.631, so at the bottom red is 0.443 x 255 ≈ 113 and blue
    // 0.631 x 255 ≈ 161; at the top alpha 0.5 over white gives (113 + 255) / 2 = 184 and (161 +
    // 255) / 2 = 208.
    auto bottom = pixels->pixel(300, 46), top = pixels->pixel(300, 0);
    // The tolerance of 2 allows for rounding in the gradient and the bitmap.
    EXPECT_NEAR(bottom.r, 113, 2);
    EXPECT_NEAR(bottom.b, 161, 2);
    EXPECT_NEAR(top.r, 184, 2);
    EXPECT_NEAR(top.b, 208, 2);

    std::vector<std::string> shown;
    // describeAttributes appends the kind, the title and the ads-by line, in that order.
    adView->describeAttributes(shown);
    EXPECT_EQ(shown, (std::vector<std::string>{"kind=text", "text=\"Read the Varnex Daily\"", "line=\"Ads by AdMob\""}));
}

// The reply's 21 characters at offset 9 (the length of "Read the Varnex Daily") become three
// 40-letter words; the text runs from 15 to 306, 291 points, so one word fits on a line but two
// words with a space do not, and the title wraps to three lines.
TEST_F(BannerViewTest, ATitleOfMoreThanOneLineLeavesNoRoomForTheAdsByLine) {
    // 44 characters fit on a line of 291 points.
    auto banner = loadedBanner(textAdReply(admob).replace(9, 21, std::string(40, 'a') + " " + std::string(40, 'b') + " " +
                                                                     std::string(40, 'c')));
    auto adView = adViewOf(banner);
    ASSERT_TRUE(adView);
    auto ops = draw(*adView);
    // Three lines of 16 points make a 48-point block, the whole banner, so the first line sits at
    // y 0 and the third at 32; the ads-by line would need 4 + 12 more points.
    EXPECT_EQ(firstMissingInOrder(ops, {"text \"" + std::string(40, 'a') + "\" {15, 0} Helvetica-Bold 13",
                                        "text \"" + std::string(40, 'c') + "\" {15, 32} Helvetica-Bold 13"}),
              "");
    EXPECT_FALSE(contains(ops, "text \"Ads by AdMob\""));
    // The layout records that the line was dropped, and describeAttributes then gives only the
    // kind and the text.
    EXPECT_FALSE(adView->textAdLayout().adsByLine);
    std::vector<std::string> shown;
    adView->describeAttributes(shown);
    EXPECT_EQ(shown.size(), 2u);
}

TEST_F(BannerViewTest, AnImageBannerFiresItsPixelsOnceOverManyDrawsATextAdNever) {
    // The text ad is given a cpm URL too, and is drawn three times, so the final list of pixels
    // shows whether a text ad ever fires one.
    auto text = loadedBanner(textAdReply(admob, R"("cpm_url":")" + admob.urlFor("/pixel/text") + "\""));
    for (int i = 0; i < 3; ++i) draw(*adViewOf(text));

    host->events.clear();
    auto image = loadedBanner(imageBannerReply());
    auto adView = adViewOf(image);
    ASSERT_TRUE(adView);
    // Loading alone fires nothing; the pixels wait for the first draw.
    EXPECT_TRUE(admob.pixels().empty());
    std::vector<std::string> ops;
    // Every draw is only the image at its 2 x 2 size, with no text or shine.
    for (int i = 0; i < 5; ++i) ops = draw(*adView);
    EXPECT_EQ(ops, std::vector<std::string>{"drawImage {{0, 0}, {2, 2}} 2x2"});
    // The pixel requests go out asynchronously; this waits up to 10 for both, and settle then lets
    // a duplicate or the text ad's pixel arrive before the exact list is compared.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return admob.pixels().size() >= 2; }, 10));
    settle();
    std::vector<std::string> paths;
    for (const auto& pixel : admob.pixels()) paths.push_back(pixel.path);
    // The two requests can finish in either order, so the paths are sorted before comparing.
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"/pixel/cpm", "/pixel/tp"}));
    std::vector<std::string> shown;
    adView->describeAttributes(shown);
    EXPECT_EQ(shown, std::vector<std::string>{"kind=image"});
}

TEST_F(BannerViewTest, TheTranslucentShineGlossesAndEdgesTheBar) {
    auto container = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 100));
    // At x 10 and 200 wide inside a 320-wide container, the bar touches neither edge, so both side
    // lines are drawn.
    auto bar = std::make_shared<AdMobShineView>(platform::Rect(10, 0, 200, 44));
    container->addSubview(bar);
    // Its fills have alpha 0.4 and 0.16, so the bar is not opaque and what lies under it shows
    // through.
    EXPECT_FALSE(bar->isOpaque());
    EXPECT_EQ(firstMissingInOrder(draw(*bar), {
                  "setFillColor white 0 0.4",
                  "fillRect {{0, 0}, {200, 44}}",
                  "drawLinearGradient {100, 0} {100, 22} [white 1 0.4 at 0, white 1 0.16 at 1] options 1",
                  "setStrokeColor white 1 0.5",
                  "strokeLineSegments {0, 0.5} {200, 0.5}",
                  "strokeLineSegments {0, 43.5} {200, 43.5}",
                  "setStrokeColor white 1 1",
                  "strokeLineSegments {0.5, 0} {0.5, 44}",
                  "setStrokeColor white 0 1",
                  "strokeLineSegments {199.5, 0} {199.5, 44}",
              }),
              "");
    // A bar flush with both edges has neither side line.
    bar->setFrame({0, 0, 320, 44});
    // Spanning 0 to 320, the bar now meets both edges of its container.
    auto ops = draw(*bar);
    EXPECT_FALSE(contains(ops, "strokeLineSegments {0.5, 0}"));
    EXPECT_FALSE(contains(ops, "strokeLineSegments {319.5, 0}"));
}

// The loaded text banner goes into a key, visible window so the touch driver's touches reach it,
// and is drawn once before each touch test.
class BannerTouchTest : public BannerViewTest {
protected:
    void SetUp() override {
        banner = loadedBanner(textAdReply(admob));
        window->addSubview(banner);
        window->makeKeyAndVisible();
        adView = adViewOf(banner);
        ASSERT_TRUE(adView);
        draw(*adView);
    }
    std::shared_ptr<platform::Window> window = std::make_shared<platform::Window>();
    std::shared_ptr<AdMobView> banner;
    std::shared_ptr<AdMobOldSchoolSingleAdView> adView;
};

TEST_F(BannerTouchTest, TouchesAreRecordedAndSentWithTheNextClick) {
    // Touches are stamped with the clock, so those made now are recorded at 1.500000.
    clock.advance(1.5);
    platform::TouchDriver finger(window);
    // The point (12, 20) lies inside the 320 x 48 banner.
    finger.begin({{12, 20}});
    EXPECT_TRUE(adView->touched());
    ASSERT_TRUE(adView->highlightView());
    EXPECT_EQ(adView->highlightView()->superview(), adView);
    EXPECT_EQ(adView->highlightView()->backgroundColor(), platform::Color::colorWithWhiteAlpha(0.5, 0.5));
    // The highlight is a white overlay at 0.5 with alpha 0.5 that covers the whole ad view.
    EXPECT_EQ(adView->highlightView()->frame(), adView->bounds());
    // y 100 is below the 48-point banner, so the finger leaves the ad and its touched state goes.
    finger.move({{12, 100}});
    EXPECT_FALSE(adView->touched());
    finger.move({{12, 30}});
    EXPECT_TRUE(adView->touched());
    finger.move({{12, 100}});
    finger.end();
    EXPECT_FALSE(adView->touched());
    EXPECT_EQ(adView->highlightView()->superview(), nullptr);
    settle();
    EXPECT_TRUE(admob.clicks().empty());  // it ended outside the banner
    // Only the begin and the end are stored, not the moves: the click body below shows "0,12,20"
    // then "1,12,100", as phase, x, y and time.
    EXPECT_EQ(adView->storedTouches().asArray().size(), 2u);

    clock.advance(1);
    // The tap, one second later at 2.5, adds its own begin and end to the two stored ones.
    platform::TouchDriver::tap(window, {30, 10});
    EXPECT_FALSE(adView->isUserInteractionEnabled());  // the click animation runs
    // The stored touches are cleared once they go with the click.
    EXPECT_TRUE(adView->storedTouches().isNull());
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return admob.clicks().size() == 1; }, 10));
    EXPECT_EQ(admob.clicks()[0].body, R"({"interactions":["0,12,20,1.500000","1,12,100,1.500000",)"
                                      R"("0,30,10,2.500000","1,30,10,2.500000"]})");
    // The reply ends the animation.
    auto ad = adView->ad();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return ad->state() == AdMobAd::kReady; }, 10));
    // Up to 20 steps of 0.1 s, two seconds, each running timers that are due, until the end of the
    // animation enables touches again.
    for (int i = 0; i < 20 && !adView->isUserInteractionEnabled(); ++i) {
        clock.advance(0.1);
        platform::RunLoop::main().runUntil([] { return false; }, 0);
    }
    EXPECT_TRUE(adView->isUserInteractionEnabled());
    EXPECT_FALSE(adView->spinner());
}

TEST_F(BannerTouchTest, TheClickAnimationPulsesThenSpinsUntilTheReply) {
    auto icon = adView->clickAnimationView();
    ASSERT_TRUE(icon);
    // The icon is 2 x 2 at (314, 23), so its centre (315, 24) is where the spinner goes.
    EXPECT_EQ(icon->frame(), platform::Rect(314, 23, 2, 2));
    struct Case {
        double replyAt, spinnerAt, removedAt;
    };
    // A reply during the pulse takes the pulse off at once (its end comes then); the spinner
    // shows 0.3 s after the pulse's end and goes 0.3 s after the spinner, or 0.3 s after a
    // reply that came later.
    for (const Case& c : {Case{0.2, 0.5, 0.8}, Case{0.6, 0.8, 1.1}, Case{1.0, 0.8, 1.3}}) {
        // Traced through: a reply at 0.2 ends the pulse then, the spinner shows at 0.5 and goes at
        // 0.8; at 0.6 the pulse ended at 0.5, the spinner shows at 0.8 and, with the reply already
        // in, goes at 1.1; at 1.0 the spinner shows at 0.8 and goes 0.3 s after the reply, at 1.3.
        adView->animateForClick();
        EXPECT_FALSE(adView->isUserInteractionEnabled());
        EXPECT_TRUE(adView->animatingForClick());
        auto pulse = std::dynamic_pointer_cast<platform::KeyframeAnimation>(
            icon->layer().animationForKey(AdMobSingleAdView::kPulseAnimationKey));
        ASSERT_TRUE(pulse);
        EXPECT_EQ(pulse->keyPath, "transform");
        // Over a 0.5 s pulse the key time 0.4 puts the 1.4 scale peak at 0.2 s, and the last value
        // comes at 0.5 s.
        EXPECT_EQ(pulse->keyTimes, (std::vector<double>{0, 0.4, 1.0}));
        EXPECT_EQ(pulse->duration, 0.5);
        // Keeping its end state, the pulse stays on the layer until it is taken off.
        EXPECT_TRUE(pulse->keepsEndState());
        ASSERT_EQ(pulse->values.size(), 3u);
        EXPECT_EQ(std::get<platform::AffineTransform>(pulse->values[1]), platform::AffineTransform::makeScale(1.4, 1.4));

        std::optional<double> spinnerSeen, removedSeen;
        bool replied = false;
        // In steps of 0.05 s: a timer due at the end of a step may fire at the next one (the
        // clock's sums round).
        constexpr double kStep = 0.05;
        // At most 30 steps, 1.5 s, which is past the latest removal of 1.3 plus the allowed
        // lateness.
        for (int step = 1; step <= 30 && !removedSeen; ++step) {
            clock.advance(kStep);
            platform::RunLoop::main().runUntil([] { return false; }, 0);
            double now = step * kStep;
            // The half-step margin lets the reply land on the step closest to replyAt even when
            // step * 0.05 comes out a hair under it.
            if (!replied && now >= c.replyAt - kStep / 2) {
                adView->restoreAdAfterClickAnimation();
                replied = true;
                EXPECT_TRUE(icon->layer().animationKeys().empty());
                // The loop runs again so that work queued by the restore happens within this same
                // step.
                platform::RunLoop::main().runUntil([] { return false; }, 0);
            }
            if (!spinnerSeen && adView->spinner()) {
                spinnerSeen = now;
                EXPECT_EQ(adView->spinner()->superview(), adView);
                EXPECT_EQ(adView->spinner()->center(), (platform::Point{315, 24}));
                EXPECT_TRUE(adView->spinner()->isAnimating());
            }
            // A removal counts only after the spinner has been seen, so its absence before the
            // spinner appears is not taken as the end.
            if (spinnerSeen && !adView->spinner()) removedSeen = now;
        }
        ASSERT_TRUE(spinnerSeen) << c.replyAt;
        ASSERT_TRUE(removedSeen) << c.replyAt;
        // Each time may be seen from half a step early to one and a half steps late, since a timer
        // can fire one step after it is due.
        EXPECT_GE(*spinnerSeen, c.spinnerAt - kStep / 2) << c.replyAt;
        EXPECT_LE(*spinnerSeen, c.spinnerAt + kStep * 1.5) << c.replyAt;
        EXPECT_GE(*removedSeen, c.removedAt - kStep / 2) << c.replyAt;
        EXPECT_LE(*removedSeen, c.removedAt + kStep * 1.5) << c.replyAt;
        EXPECT_TRUE(adView->isUserInteractionEnabled());
        EXPECT_FALSE(adView->removeSpinnerRequested());
        // With the icon back at identity and no removal pending, the next case starts from rest.
        EXPECT_EQ(icon->transform(), platform::AffineTransform::identity());
    }
}

}  // namespace
}  // namespace admob_test
