/*
 * Tests how an ad view puts itself on screen. Interstitial and fixed pages hold a container turned
 * for the slot type, orientation and screen size. They fade in and slide out with the delegate's
 * notices and hold a blocker while shown. The ad can also be placed on a page or a web view. Close
 * buttons are either the standard one or built from a cached skin by corner rules. A registered
 * test controller stands in for movie interstitials, and stubs on the page and bridge hooks record
 * what would be opened or told.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/web_view.h"
#include "src/ads/medialets/ads/medialets_ad_pages.h"
#include "src/ads/medialets/ads/mm_cached_close_button.h"
#include "src/ads/medialets/ads/mm_cached_close_button_database.h"
#include "src/ads/medialets/ads/mm_js_bridge_seam.h"
#include "src/ads/medialets/ads/mm_resource_expander.h"
#include "tests/src/ads/medialets/ads/medialets_ad_view_test.h"

using platform::AffineTransform;
using platform::InterfaceOrientation;
using platform::Rect;
using platform::Size;
using platform::Value;

namespace {

constexpr double kPi = std::numbers::pi;

// A controller that plays a movie interstitial when asked.
class MoviePlayingTestController : public TestAdViewController {
public:
    static constexpr const char* kClassName = "MoviePlayingTestController";
    // Counts the calls instead of playing anything.
    void playMovie() override { ++plays; }
    int plays = 0;
};

// Rotates by the angle and then translates, giving the expected container transforms.
AffineTransform turn(double angle, double tx, double ty) { return AffineTransform::makeRotation(angle).translate(tx, ty); }

// Rotations built from pi are not exact, so matrix terms are compared to within 1e-9 and
// translations to within 1e-6.
bool near(const AffineTransform& a, const AffineTransform& b) {
    return std::abs(a.a - b.a) < 1e-9 && std::abs(a.b - b.b) < 1e-9 && std::abs(a.c - b.c) < 1e-9 &&
           std::abs(a.d - b.d) < 1e-9 && std::abs(a.tx - b.tx) < 1e-6 && std::abs(a.ty - b.ty) < 1e-6;
}

// Only the direct subviews that are buttons, kept in subview order.
std::vector<std::shared_ptr<platform::Button>> buttonsOf(const platform::View& page) {
    std::vector<std::shared_ptr<platform::Button>> buttons;
    for (const auto& view : page.subviews())
        if (auto button = std::dynamic_pointer_cast<platform::Button>(view)) buttons.push_back(button);
    return buttons;
}

}  // namespace

class MedialetsAdViewDisplayTest : public MedialetsAdViewTest {
protected:
    MedialetsAdViewDisplayTest() {
        // Registered under its class name so that an ad's avcClassName can select it.
        MedialetsAdViewController::registerAdViewControllerClass<MoviePlayingTestController>(
            MoviePlayingTestController::kClassName);
    }
    // Puts back the screen size, the browser and bridge hooks and the class registry that the
    // tests change.
    ~MedialetsAdViewDisplayTest() override {
        platform::Screen::setSize({});
        MedialetsAdPages::installed().showEmbeddedBrowser = nullptr;
        MMJSBridgeSeam::installed() = {};
        platform::ClassRegistry::unregisterClass(MoviePlayingTestController::kClassName);
    }

    static std::shared_ptr<platform::Application> app() { return platform::Application::sharedApplication(); }

    // An installed ad of the given slot type and size (through a prepare of slot type 3).
    void installAd(int slotType, int width, int height, Value extra = Value::dictionary()) {
        extra.set("adSlotType", slotType);
        extra.set("width", width);
        extra.set("height", height);
        seedAd("ad-1", extra);
        // The prepare asks for ad-1 by id under the key "home".
        ASSERT_TRUE(adView->prepareWithadIDInternalAdID("home", "ad-1"));
    }

    static std::shared_ptr<platform::View> page() { return MedialetsAdView::interstitialPageView(); }
    // The ad's container is the page's first subview.
    static std::shared_ptr<platform::View> container() { return page()->subviews().front(); }
};

TEST_F(MedialetsAdViewDisplayTest, InterstitialContainersTurnForTheirKindOrientationAndWidthRule) {
    struct Case {
        int slotType, width, height, orientation;
        Size screen;
        Size containerSize;
        AffineTransform turn;
    };
    const Size phone{320, 480}, tablet{768, 1024};
    // For type 6 on a phone, orientations 1 and 2 keep a 320x480 container turned a quarter and
    // shifted by (480-320)/2 = 80 each way, while sideways orientations give a 480x320 container.
    // The tablet's sideways 1024x768 ad shifts by (1024-768)/2 = 128, and an upright tablet ad
    // turns half a turn for orientation 2.
    const std::vector<Case> cases = {
        {5, 320, 480, 1, phone, {320, 480}, AffineTransform::identity()},
        // Type 6: the slot's 480 is not the upright content width...
        {6, 480, 320, 1, phone, {320, 480}, turn(kPi / 2, -80, 80)},
        {6, 480, 320, 2, phone, {320, 480}, turn(kPi / 2, -80, 80)},
        // ...and is the sideways one.
        {6, 480, 320, 3, phone, {480, 320}, turn(kPi / 2, 80, 80)},
        {6, 480, 320, 4, phone, {480, 320}, turn(3 * kPi / 2, -80, -80)},
        {0, 1024, 768, 1, tablet, {1024, 768}, turn(kPi / 2, 128, 128)},
        {0, 768, 1024, 1, tablet, {768, 1024}, AffineTransform::identity()},
        {0, 768, 1024, 2, tablet, {768, 1024}, AffineTransform::makeRotation(kPi)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::format("type %d %dx%d orientation %d", c.slotType, c.width, c.height, c.orientation));
        platform::Screen::setSize(c.screen);
        app()->setStatusBarOrientation(InterfaceOrientation(c.orientation));
        installAd(c.slotType, c.width, c.height);

        adView->displayInterstitial();
        ASSERT_TRUE(page());
        // The page fills the screen on the application's window, and the ad sits in the container.
        EXPECT_EQ(page()->frame(), platform::Screen::bounds());
        EXPECT_EQ(page()->superview(), window);
        EXPECT_EQ(container()->bounds().size, c.containerSize);
        EXPECT_TRUE(near(container()->transform(), c.turn));
        EXPECT_EQ(adView->superview(), container());

        // Dismissing without animation, dropping the controller and showing the status bar again
        // return each case to the same start.
        adView->dismissInterstitialAnimated(false);
        adView->setAdVC(nullptr);
        app()->setStatusBarHidden(false);
    }
}

TEST_F(MedialetsAdViewDisplayTest, AnInterstitialFadesInOverTheFirstWindowAndIsAnnounced) {
    installAd(5, 320, 480);
    adView->displayInterstitial();

    // The ad takes its slot size, the page is opaque over a backdrop of 35% black, and the status
    // bar is hidden.
    EXPECT_EQ(adView->frame(), Rect(0, 0, 320, 480));
    EXPECT_EQ(page()->alpha(), 1.0);
    EXPECT_EQ(page()->backgroundColor(), platform::Color::colorWithWhiteAlpha(0, 0.35));
    EXPECT_TRUE(app()->isStatusBarHidden());
    // Only the will-notices are heard at once; the did-notices follow after the 0.3 s fade, and
    // one blocker is held while the ad is shown.
    EXPECT_EQ(delegate->heard, (std::vector<std::string>{"willDisplayInterstitial", "willStartFullScreen"}));
    clock.advance(0.3);
    EXPECT_EQ(delegate->count("didDisplayInterstitial"), 1u);
    EXPECT_EQ(delegate->count("didStartFullScreen"), 1u);
    EXPECT_EQ(adView->blockers(), 1);
}

TEST_F(MedialetsAdViewDisplayTest, ATransparentAdGetsAClearPage) {
    installAd(5, 320, 480, Value::dictionary({{"transparentView", true}}));
    adView->displayInterstitial();
    EXPECT_EQ(page()->backgroundColor(), platform::Color::clearColor());
}

TEST_F(MedialetsAdViewDisplayTest, AMovieInterstitialPlaysTheMovieBetweenItsNotices) {
    // Type 7 with the test controller takes the movie road: the movie plays once, no page is made,
    // and both display notices are still posted.
    installAd(7, 480, 320, Value::dictionary({{"avcClassName", MoviePlayingTestController::kClassName}}));
    adView->displayInterstitial();
    auto controller = std::dynamic_pointer_cast<MoviePlayingTestController>(adView->adVC());
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->plays, 1);
    EXPECT_FALSE(page());
    EXPECT_EQ(delegate->count("willDisplayInterstitial"), 1u);
    EXPECT_EQ(delegate->count("didDisplayInterstitial"), 1u);
}

TEST_F(MedialetsAdViewDisplayTest, AnAdOfAnotherKindIsRefusedWithItsLogLine) {
    // Type 3 is not an interstitial, so nothing is shown or announced.
    installAd(3, 320, 50);
    adView->displayInterstitial();
    EXPECT_FALSE(page());
    EXPECT_EQ(linesContaining("error: -displayInterstitial called on a non-interstitial ad"), 1u);
    EXPECT_TRUE(delegate->heard.empty());
}

TEST_F(MedialetsAdViewDisplayTest, AnimatedDismissalSlidesThePageAwayAndReleasesTheController) {
    installAd(5, 320, 480);
    adView->displayInterstitial();
    clock.advance(0.3);

    adView->dismissInterstitialAnimated(true);
    // The status bar returns at once while the page slides right by the screen width and fades.
    // The controller and the blocker are released only when the 0.3 s slide ends.
    EXPECT_FALSE(app()->isStatusBarHidden());
    EXPECT_EQ(page()->frame().origin, (platform::Point{320, 0}));  // to the right in portrait
    EXPECT_EQ(page()->alpha(), 0.0);
    EXPECT_TRUE(adView->adVC());
    clock.advance(0.3);
    EXPECT_FALSE(page());
    EXPECT_FALSE(adView->adVC());
    EXPECT_FALSE(adView->superview());
    EXPECT_EQ(delegate->count("didDismissInterstitial"), 1u);
    EXPECT_EQ(adView->blockers(), 0);
}

TEST_F(MedialetsAdViewDisplayTest, NonAnimatedDismissalKeepsTheControllerInstalled) {
    installAd(5, 320, 480);
    adView->displayInterstitial();
    auto shown = page();
    adView->dismissInterstitialAnimated(false);
    EXPECT_FALSE(page());
    EXPECT_FALSE(shown->superview());
    EXPECT_FALSE(adView->superview());
    EXPECT_TRUE(adView->adVC());
    EXPECT_EQ(delegate->count("didDismissInterstitial"), 1u);
}

TEST_F(MedialetsAdViewDisplayTest, AStatusBarHiddenBeforeStaysHidden) {
    app()->setStatusBarHidden(true);
    installAd(5, 320, 480);
    adView->displayInterstitial();
    // The status bar's state before display is remembered, so dismissal leaves a hidden bar
    // hidden.
    EXPECT_TRUE(MedialetsAdView::appStatusBarHidden());
    adView->dismissInterstitialAnimated(false);
    EXPECT_TRUE(app()->isStatusBarHidden());
}

TEST_F(MedialetsAdViewDisplayTest, TheFixedPageSlidesInFromTheSideWithTheStandardCloseButton) {
    installAd(5, 320, 480);
    // The fixed page is black and opaque at once and carries one standard close button; dismissing
    // it ends full screen and releases the blocker.
    adView->displayNonInterstitial();
    ASSERT_TRUE(page());
    EXPECT_EQ(page()->frame(), Rect(0, 0, 320, 480));
    EXPECT_EQ(page()->alpha(), 1.0);
    EXPECT_EQ(page()->backgroundColor(), platform::Color::blackColor());
    EXPECT_EQ(container()->bounds().size, (Size{320, 480}));
    EXPECT_EQ(buttonsOf(*page()).size(), 1u);
    clock.advance(0.3);
    adView->dismissInterstitialAnimated(false);
    EXPECT_EQ(adView->blockers(), 0);
    EXPECT_EQ(delegate->count("didEndFullScreen"), 1u);
}

TEST_F(MedialetsAdViewDisplayTest, PlacingOnAPageTakesYThenX) {
    installAd(3, 320, 50);
    // Takes y then x: (200, 10) puts the ad at x 10, y 200 and keeps its 320x50 size.
    adView->placeAdOnPageAdWidth(200, 10);
    EXPECT_EQ(adView->frame(), Rect(10, 200, 320, 50));
}

TEST_F(MedialetsAdViewDisplayTest, PlacingAnInterstitialOnAPageIsRefused) {
    installAd(5, 320, 480);
    const Rect before = adView->frame();
    // An interstitial is refused with a log line, and its frame is left as it was.
    adView->placeAdOnPageAdWidth(200, 10);
    EXPECT_EQ(adView->frame(), before);
    EXPECT_EQ(linesContaining("error: -placeAdOnPage called on a interstitial ad"), 1u);
}

TEST_F(MedialetsAdViewDisplayTest, AWebViewAdSitsOnAPageOfTheWebViewsSizeWithItsSkinnedCloseButton) {
    auto webView = std::make_shared<platform::WebView>(Rect(0, 60, 320, 400));
    window->addSubview(webView);
    installAd(5, 320, 480, Value::dictionary({{"displaysCloseButton", true}, {"closeButtonLibID", "Corner"}}));
    // The page is added to the web view at the web view's 320x400 size and origin 0,0. The ad sits
    // in the page's first subview, and the skin adds its image and hit buttons. No interstitial
    // page is made.
    adView->displayWebViewAd(webView);
    auto shown = adView->webPageView();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->superview(), webView);
    EXPECT_EQ(shown->frame(), Rect(0, 0, 320, 400));
    EXPECT_EQ(shown->alpha(), 1.0);
    EXPECT_EQ(adView->superview(), shown->subviews().front());
    EXPECT_EQ(buttonsOf(*shown).size(), 2u);  // image and hit button of the skin
    EXPECT_FALSE(page());
}

TEST_F(MedialetsAdViewDisplayTest, AClickThroughFromAnInterstitialClosesItAndOpensTheBrowser) {
    std::vector<std::string> opened;
    // The stub records the URL and reports the browser as not shown.
    MedialetsAdPages::installed().showEmbeddedBrowser = [&](const std::string& url, const auto&, const auto&, const auto&) {
        opened.push_back(url);
        return false;
    };
    installAd(5, 320, 480, Value::dictionary({{"clickThroughURLString", "http://127.0.0.1:9/landing"}}));
    adView->displayInterstitial();
    clock.advance(0.3);

    // The click-through opens the URL, posts the click notice, records exit 1 and leaves touches
    // accepted; the interstitial closes after the 0.3 s slide.
    adView->adVC()->performClickThrough();
    EXPECT_EQ(opened, (std::vector<std::string>{"http://127.0.0.1:9/landing"}));
    EXPECT_EQ(postedCount("MMADAdClickedNotification"), 1u);
    EXPECT_EQ(adView->adVC()->event()->numberForKey("MMAdExit").intValue(), 1);
    EXPECT_FALSE(app()->isIgnoringInteractionEvents());
    clock.advance(0.3);
    EXPECT_FALSE(page());
    EXPECT_FALSE(adView->adVC());
}

TEST_F(MedialetsAdViewDisplayTest, TheCloseButtonDismissesAndTellsTheBridge) {
    int dismissed = 0;
    std::optional<bool> delegateCleared;
    MMJSBridgeSeam::installed().adDismissed = [&](MedialetsAdView&) { ++dismissed; };
    // Records whether the bridge's delegate is set to an empty pointer.
    MMJSBridgeSeam::installed().setDelegate = [&](std::weak_ptr<MedialetsAdViewController> d) { delegateCleared = d.expired(); };
    installAd(5, 320, 480, Value::dictionary({{"displaysCloseButton", true}, {"closeButtonLibID", "Corner"}}));
    adView->displayInterstitial();
    auto buttons = buttonsOf(*page());
    ASSERT_EQ(buttons.size(), 2u);

    // A skin's hit button acts on touch down.
    buttons[1]->sendActionsForControlEvents(platform::ControlEvent::TouchDown);
    EXPECT_EQ(dismissed, 1);
    // Dismissing tells the bridge once and clears its delegate; the page and controller go after
    // 0.3 s.
    EXPECT_EQ(delegateCleared, true);
    clock.advance(0.3);
    EXPECT_FALSE(page());
    EXPECT_FALSE(adView->adVC());
}

// ---- Close buttons

TEST_F(MedialetsAdViewDisplayTest, TheStandardCloseButtonSitsInTheLowerCornerTurnedForType6) {
    // The standard button's image comes from the bundled resource and fixes the expected button
    // size.
    auto image = platform::Image::imageWithData(*MMResourceExpander().dataForKey("closebtn.png"));
    const Size is = image->size();
    for (int slotType : {5, 6}) {
        SCOPED_TRACE(slotType);
        installAd(slotType, slotType == 5 ? 320 : 480, slotType == 5 ? 480 : 320);
        platform::View pageView(Rect(0, 0, 320, 480));
        adView->placeCloseButtonInView(pageView);
        auto buttons = buttonsOf(pageView);
        ASSERT_EQ(buttons.size(), 1u);
        auto button = buttons[0];
        EXPECT_EQ(button->bounds().size, is);
        // Type 5 puts the frame in the bottom-right corner, unturned. Type 6 turns the button a
        // quarter and centres it half an image in from the left edge and from the bottom.
        if (slotType == 5) {
            EXPECT_EQ(button->frame(), Rect(320 - is.width, 480 - is.height, is.width, is.height));
            EXPECT_TRUE(button->transform().isIdentity());
        } else {
            EXPECT_EQ(button->center(), (platform::Point{is.width / 2, 480 - is.height / 2}));
            EXPECT_TRUE(near(button->transform(), AffineTransform::makeRotation(kPi / 2)));
        }
        adView->setAdVC(nullptr);
    }
}

TEST_F(MedialetsAdViewDisplayTest, ALargeScreenInterstitialGetsTheStandardButtonEvenWithASkin) {
    platform::Screen::setSize({768, 1024});
    // On a 768x1024 screen the skin is ignored and one standard button with an image is placed.
    installAd(0, 768, 1024, Value::dictionary({{"displaysCloseButton", true}, {"closeButtonLibID", "Corner"}}));
    adView->displayInterstitial();
    auto buttons = buttonsOf(*page());
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_TRUE(buttons[0]->imageForState(platform::ControlState::Normal));
}

namespace {

// Gives the horizontal and vertical layouts the same placement, a 40x30 size and offsets of 3 and
// 5.
MMCachedCloseButton skinAt(int placement) {
    MMCachedCloseButton skin;
    skin.closebuttonName = "Corner";
    skin.horizonalCornerPlacement = skin.verticalCornerPlacement = placement;
    skin.horizonalWidth = skin.verticalWidth = 40;
    skin.horizonalHeight = skin.verticalHeight = 30;
    skin.horizonalCornerOffsetX = skin.verticalCornerOffsetX = 3;
    skin.horizonalCornerOffsetY = skin.verticalCornerOffsetY = 5;
    return skin;
}

}  // namespace

TEST_F(MedialetsAdViewDisplayTest, CornerRulesPlaceSkinsOnTheMainScreen) {
    // W 320, H 480; w 40, h 30, offX 3, offY 5. The page sizes given are not used.
    struct Case {
        int placement;
        Rect left, right, vertical;
    };
    // Each rectangle is the skin grown by its offsets, 40+3 = 43 by 30+5 = 35, with those sides
    // swapped for the left rule and for the right rule at placement 2. The right rule at 0 sits at
    // x 320-40+3 = 283, y 480-30+5 = 455. The left rule at 1 moves x to 320-30+5 = 295, and at 2
    // moves y to 480-40+3 = 443. The vertical rule at 0 starts at x 320+3 = 323, and at 3 at y
    // 480+5 = 485.
    const std::vector<Case> cases = {
        {0, Rect(5, 3, 35, 43), Rect(283, 455, 43, 35), Rect(323, 5, 43, 35)},
        {1, Rect(295, 3, 35, 43), Rect(3, 455, 43, 35), Rect(283, 455, 43, 35)},
        {2, Rect(5, 443, 35, 43), Rect(295, 3, 35, 43), Rect(3, 5, 43, 35)},
        {3, Rect(295, 443, 35, 43), Rect(3, 5, 43, 35), Rect(3, 485, 43, 35)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.placement);
        const MMCachedCloseButton skin = skinAt(c.placement);
        EXPECT_EQ(MedialetsAdView::horizonalLeftPlaceCustomCloseButtonInCornerBigHeightBigWidth(skin, 1, 1), c.left);
        EXPECT_EQ(MedialetsAdView::horizonalRightPlaceCustomCloseButtonInCornerBigHeightBigWidth(skin, 1, 1), c.right);
        EXPECT_EQ(MedialetsAdView::verticalPlaceCustomCloseButtonInCornerBigHeightBigWidth(skin, 1, 1), c.vertical);
    }
}

TEST_F(MedialetsAdViewDisplayTest, ASkinnedCloseButtonHasItsImagesAndAHitButtonOverItsHitRectangle) {
    MMCachedCloseButton skin = skinAt(0);
    skin.verticalImageName = "v.png";
    skin.verticalHitImageName = "v-hit.png";
    skin.horizonalImageName = "h.png";
    skin.horizonalHitImageName = "h.png";
    skin.verticalHitX1 = 2, skin.verticalHitY1 = 4, skin.verticalHitX2 = 12, skin.verticalHitY2 = 24;
    skin.horizonalHitX1 = 1, skin.horizonalHitY1 = 6, skin.horizonalHitX2 = 11, skin.horizonalHitY2 = 16;
    ASSERT_TRUE(MMCachedCloseButtonDatabase::sharedInstance()->insertCachedCloseButton(skin));
    // Writes an 8x8 PNG under each image name in the skin's folder.
    for (const char* name : {"v.png", "v-hit.png", "h.png"}) {
        const platform::Data bytes = png(8, 8);
        ASSERT_TRUE(platform::createDirectory(*skin.path()));
        ASSERT_TRUE(platform::writeFileAtomically(*skin.path() + "/" + name,
                                                  std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
    }
    struct Case {
        int slotType;
        bool landscape;
        Rect hit;
        bool turned;
    };
    // Vertical: (323+2, 5+4), sized 12-2 by 24-4. Right rule: x takes Y1 and y takes X1, giving
    // (283+6, 455+1) sized 16-6 by 11-1. Left rule: x is 5+6 = 11, and y counts back from the 35
    // width, 3+35-11 = 27.
    const std::vector<Case> cases = {
        // Vertical: the hit rectangle from the image's origin (323, 5).
        {5, false, Rect(325, 9, 10, 20), false},
        // Horizontal right rule, origin (283, 455), upright at placement 0: the hit rectangle's sides swapped.
        {6, false, Rect(289, 456, 10, 10), false},
        // Horizontal left rule, origin (5, 3), width 35, a half turn: placement 0 measures y from the far side.
        {6, true, Rect(11, 27, 10, 10), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::format("type %d landscape %d", c.slotType, int(c.landscape)));
        installAd(c.slotType, 320, 480);
        platform::View pageView(Rect(0, 0, 320, 480));
        adView->placeCustomCloseButtonInView(pageView, "Corner", c.landscape);
        auto buttons = buttonsOf(pageView);
        ASSERT_EQ(buttons.size(), 2u);
        auto imageButton = buttons[0], hitButton = buttons[1];
        EXPECT_TRUE(imageButton->imageForState(platform::ControlState::Normal));
        // A hit image of another name shows while highlighted; the same name adds none.
        EXPECT_EQ(bool(imageButton->imageForState(platform::ControlState::Highlighted)) &&
                      imageButton->imageForState(platform::ControlState::Highlighted) !=
                          imageButton->imageForState(platform::ControlState::Normal),
                  c.slotType == 5);
        EXPECT_EQ(hitButton->frame(), c.hit);
        EXPECT_EQ(!imageButton->transform().isIdentity(), c.turned);
        // The hit button is turned together with the image button, so the two stay aligned.
        EXPECT_EQ(hitButton->transform(), imageButton->transform());
        adView->setAdVC(nullptr);
    }
}

TEST_F(MedialetsAdViewDisplayTest, AMissingSkinGivesButtonsWithoutImages) {
    installAd(5, 320, 480);
    platform::View pageView(Rect(0, 0, 320, 480));
    // An unknown skin name still yields the image and hit buttons, both without images.
    adView->placeCustomCloseButtonInView(pageView, "NoSuchSkin", false);
    auto buttons = buttonsOf(pageView);
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_FALSE(buttons[0]->imageForState(platform::ControlState::Normal));
    EXPECT_FALSE(buttons[1]->imageForState(platform::ControlState::Normal));
}

TEST_F(MedialetsAdViewDisplayTest, ASkinImageNameOutsideTheSkinFolderShowsNothing) {
    MMCachedCloseButton skin = skinAt(2);
    skin.verticalImageName = "../outside.png";
    ASSERT_TRUE(MMCachedCloseButtonDatabase::sharedInstance()->insertCachedCloseButton(skin));
    const platform::Data bytes = png(8, 8);
    ASSERT_TRUE(platform::createDirectory(*skin.path()));
    // The file is written in the close-buttons folder, outside the skin's own folder, yet no image
    // is loaded for the button.
    ASSERT_TRUE(platform::writeFileAtomically(MedialetsAdServer::cachedCloseButtonsFolderPath() + "/outside.png",
                                              std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
    installAd(5, 320, 480);
    platform::View pageView(Rect(0, 0, 320, 480));
    adView->placeCustomCloseButtonInView(pageView, "Corner", false);
    EXPECT_FALSE(buttonsOf(pageView)[0]->imageForState(platform::ControlState::Normal));
}
