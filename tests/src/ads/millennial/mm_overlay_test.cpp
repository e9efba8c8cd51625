// The overlays of a tapped Millennial ad: the link rules, the modal dialog and the
// full-screen view, each against landing pages served from loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "platform/device/accelerometer.h"
#include "platform/foundation/format.h"
#include "platform/foundation/link_hosts.h"
#include "platform/foundation/log.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/strings.h"
#include "platform/ui/application.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/graphics_context.h"
#include "platform/ui/view_animation.h"
#include "src/ads/millennial/mm_fullscreen_overlay_view.h"
#include "src/ads/millennial/mm_modal_overlay_view.h"
#include "tests/src/ads/millennial/millennial_test_fixture.h"

namespace millennial_test {
namespace {

using platform::Rect;

// The landing page exposes shouldCloseOverlay, whose answer the open overlay polls; closeNow is a
// global so a test can flip it to 'true' by script.
const char* const kLanding =
    "<p>Landing</p><script>var closeNow = 'false';"
    "function shouldCloseOverlay() { return closeNow; }</script>";

// Exact whole-line membership, used for recorded drawing operations, evaluated scripts and log
// lines.
bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class OverlayTest : public MillennialTest {
protected:
    // Serves the landing page from the loopback server, points the Millennial network domain at
    // that server, and sets the maps, app store and music store hosts whose links
    // HandedAwayLinkTest expects to leave the app.
    void SetUp() override {
        MillennialTest::SetUp();
        server.route("/landing", adPage(kLanding));
        platform::Settings::setHostValue(kMillennialNetworkDomainSetting.name, "127.0.0.1:" + std::to_string(server.port()));
        platform::Settings::setHostValue(platform::kMapsHostSetting.name, "maps.test");
        platform::Settings::setHostValue(platform::kAppStoreHostSetting.name, "apps.test");
        platform::Settings::setHostValue(platform::kMusicStoreHostSetting.name, "music.test");
    }
    // These are process-wide settings; resetting them keeps a held load or a landscape orientation
    // from reaching later tests.
    void TearDown() override {
        platform::WebView::setHoldsLoadsByDefault(false);
        platform::Application::sharedApplication()->setStatusBarOrientation(platform::InterfaceOrientation::Portrait);
    }

    std::string landingURL() const { return server.url("/landing"); }

    // A banner whose script is `script`, loaded, then tapped: the overlay it opened.
    std::shared_ptr<MMOverlayView> tap(const std::string& script, int type = 2) {
        // The banner's single link points at the landing page, with the test's script appended to
        // the banner page.
        queueReply(adPage("<a href='" + landingURL() + "'>tap</a><script>" + script + "</script>"));
        view = makeAd(type);
        // The banner's own load must finish before its link can be clicked; the returned overlay
        // is whatever that click opened, null if none.
        EXPECT_TRUE(waitForOutcomes(1));
        view->ad()->webView()->clickLink(landingURL());
        return view->overlayView();
    }
    bool waitForLanding(const std::shared_ptr<MMOverlayView>& overlay) {
        // Both conditions must hold: the overlay's page has stopped loading and at least one
        // outcome has been recorded.
        return waitFor([&] { return !overlay->webView()->isLoading() && outcomes().size() >= 1; });
    }
    int count(const std::string& event) const {
        return int(std::count(recorder->events.begin(), recorder->events.end(), event));
    }
    // The overlay is gone and the ad view is back to refreshing.
    void expectClosedOnce() {
        // Beyond a single dismissal, closing must restore refreshing: refresh enabled and a
        // refresh timer running again.
        EXPECT_FALSE(view->overlayView());
        EXPECT_EQ(count("dismissed"), 1);
        EXPECT_TRUE(view->isAdRefreshEnabled());
        EXPECT_TRUE(view->refreshAdTimer());
        EXPECT_FALSE(view->showingOverlay());
    }

    // Kept as a member so the ad view made by tap outlives the call and its overlay can be
    // inspected.
    std::shared_ptr<MMGenericAdView> view;
};

// Appended to a banner's script, this makes the tap open the modal dialog; without it the tap
// opens the full-screen overlay.
const char* const kModal = "function shouldShowModal() { return 'true'; }";

// ---- Link rules

TEST_F(OverlayTest, LinksToTheClickHandlerAndElsewhereLoadInside) {
    auto overlay = tap("");
    ASSERT_TRUE(std::dynamic_pointer_cast<MMFullscreenOverlayView>(overlay));
    ASSERT_TRUE(waitForLanding(overlay));
    // clickLink returns true when the web view lets the link load in place: both the network's
    // click handler and an unknown host load inside, nothing is handed to the system, and the
    // overlay stays.
    EXPECT_TRUE(overlay->webView()->clickLink(server.url("/handleClick.php5?id=1")));
    EXPECT_TRUE(overlay->webView()->clickLink("http://127.0.0.1:1/elsewhere"));
    EXPECT_TRUE(platform::Application::sharedApplication()->openedURLs().empty());
    EXPECT_EQ(view->overlayView(), overlay);
}

// A link clicked inside the overlay and the URL the application is then expected to have opened
// for it.
struct HandedAwayCase {
    const char* link;
    const char* opened;
};

class HandedAwayLinkTest : public OverlayTest, public ::testing::WithParamInterface<HandedAwayCase> {};

TEST_P(HandedAwayLinkTest, GoesToTheSystemAndClosesTheOverlayOnce) {
    // Each link is tried on both overlay kinds, with events cleared on each pass so the counts
    // cover that pass only.
    for (const char* script : {"", kModal}) {
        SCOPED_TRACE(*script ? "modal" : "full screen");
        recorder->events.clear();
        auto overlay = tap(script);
        ASSERT_TRUE(waitForLanding(overlay));
        std::weak_ptr<MMOverlayView> weak = overlay;
        // Only the weak pointer remains, so its expiry shows nothing else held the overlay after
        // the click was decided.
        overlay.reset();
        auto before = platform::Application::sharedApplication()->openedURLs().size();
        // clickLink returning false means the overlay refused to load the link and handed the URL
        // to the application instead.
        EXPECT_FALSE(weak.lock()->webView()->clickLink(GetParam().link));
        EXPECT_TRUE(weak.expired());  // released once the decision returned
        auto opened = platform::Application::sharedApplication()->openedURLs();
        ASSERT_EQ(opened.size(), before + 1);
        EXPECT_EQ(opened.back(), GetParam().opened);
        EXPECT_EQ(count("will terminate"), 1);
        expectClosedOnce();
        // A full second covers at least one poll tick; the dismissal count must stay at one.
        clock.advance(1.0);  // no poll of the closed overlay reports again
        EXPECT_EQ(count("dismissed"), 1);
    }
}

// Only the maps host is rewritten, to the maps scheme with the same host and query; the itms
// scheme and the app and music store hosts pass through unchanged.
INSTANTIATE_TEST_SUITE_P(Links, HandedAwayLinkTest,
                         ::testing::Values(HandedAwayCase{"http://maps.test/?q=Berlin", "maps://maps.test/?q=Berlin"},
                                           HandedAwayCase{"itms://store/app/1", "itms://store/app/1"},
                                           HandedAwayCase{"http://apps.test/app/1", "http://apps.test/app/1"},
                                           HandedAwayCase{"http://music.test/album/2", "http://music.test/album/2"}));

// ---- The modal dialog

struct ModalPlaceCase {
    // Script appended to kModal, whether the status bar is turned to landscape first, and the
    // dialog's expected bounds size and centre.
    const char* script;
    bool landscape;
    platform::Size size;
    platform::Point center;
};

class ModalPlaceTest : public OverlayTest, public ::testing::WithParamInterface<ModalPlaceCase> {};

TEST_P(ModalPlaceTest, TakesThePagesSizeAndPlace) {
    const ModalPlaceCase& c = GetParam();
    if (c.landscape)
        platform::Application::sharedApplication()->setStatusBarOrientation(platform::InterfaceOrientation::LandscapeRight);
    auto overlay = tap(std::string(kModal) + c.script);
    // kModal makes the tap open the modal dialog rather than the full-screen overlay.
    ASSERT_TRUE(std::dynamic_pointer_cast<MMModalOverlayView>(overlay));
    EXPECT_EQ(overlay->bounds().size, c.size);
    EXPECT_EQ(overlay->center(), c.center);
    // The dialog is added straight to the fixture's window, not to the ad view.
    EXPECT_EQ(overlay->superview(), window);
}

// The portrait application frame is (0, 20, 320, 460), so a 300 by 200 dialog centred on it has
// centre (160, 20 + 230); in landscape the size turns to 200 by 300 and centres at (150, 240); a
// location of (0, 40) is the dialog's origin, giving centre (0 + 150, 40 + 100); with no size it
// is 300 by 440, and at location (5, 0) its centre is (5 + 150, 0 + 220).
INSTANTIATE_TEST_SUITE_P(
    Pages, ModalPlaceTest,
    ::testing::Values(
        ModalPlaceCase{"function modalSize() { return '300,200'; }", false, {300, 200}, {160, 250}},
        // The landscape application frame is beside the status bar: (0, 0, 300, 480).
        ModalPlaceCase{"function modalSize() { return '300,200'; }", true, {200, 300}, {150, 240}},
        ModalPlaceCase{"function modalSize() { return '300,200'; } function modalLocation() { return '0,40'; }", false,
                       {300, 200}, {150, 140}},
        ModalPlaceCase{"", false, {300, 440}, {160, 250}},  // the application frame less 20
        ModalPlaceCase{"function modalLocation() { return '5,0'; }", false, {300, 440}, {155, 220}}));  // kept at (5, 0)

TEST_F(OverlayTest, TheModalsTitleCloseButtonAndPageFollowTheTitlesHeight) {
    auto overlay = std::dynamic_pointer_cast<MMModalOverlayView>(
        tap(std::string(kModal) + "function modalSize() { return '300,200'; } function overlayTitle() { return 'Win'; }"));
    ASSERT_TRUE(overlay && overlay->titleLabel() && overlay->closeButton());
    EXPECT_EQ(overlay->title(), "Win");
    // With h = 20, for example, the title is (26, 10, 242, 28), the close button (270, 10, 20, 20)
    // and the page (11, 30, 278, 159).
    double h = overlay->titleLabel()->font().lineHeight();  // the fitted height of one line
    EXPECT_EQ(overlay->titleLabel()->frame(), Rect(26, 10, 278 - (h + 16), h + 8));
    EXPECT_EQ(overlay->closeButton()->frame(), Rect(300 - (10 + h), 10, h, h));
    EXPECT_EQ(overlay->webView()->frame(), Rect(11, 10 + h, 278, 200 - (h + 21)));
    EXPECT_EQ(overlay->spinner()->center(), overlay->webView()->center());
}

TEST_F(OverlayTest, AModalWithoutTitleBarHasNoTitleNorCloseButton) {
    auto overlay = std::dynamic_pointer_cast<MMModalOverlayView>(tap(
        std::string(kModal) + "function modalSize() { return '300,200'; } function shouldShowTitlebar() { return 'false'; }"));
    ASSERT_TRUE(overlay);
    EXPECT_FALSE(overlay->titleLabel());
    EXPECT_FALSE(overlay->closeButton());
    EXPECT_EQ(overlay->title(), "");
    // The same layout with no title height: the page starts at 10 and is 200 less 21, or 179,
    // high.
    EXPECT_EQ(overlay->webView()->frame(), Rect(11, 10, 278, 179));
}

TEST_F(OverlayTest, TheModalBouncesInAndTellsTheDelegate) {
    platform::testing::clearRecordedAnimations();
    auto overlay = tap(kModal);
    // Half a second covers the whole bounce; only animations changing this overlay's transform are
    // collected.
    clock.advance(0.5);
    std::vector<double> bounce;
    for (const auto& animation : platform::testing::recordedAnimations())
        if (animation->changeOf(overlay.get(), "transform")) bounce.push_back(animation->duration);
    // Three steps of 0.2, 0.15 and 0.15 seconds make up the half second, ending at the identity
    // transform.
    EXPECT_EQ(bounce, (std::vector<double>{0.2, 0.15, 0.15}));
    EXPECT_EQ(overlay->transform(), platform::AffineTransform::identity());
    auto events = recorder->events;
    // The first recorded event comes from the banner's own load and is skipped; the tap is
    // reported before both appear callbacks.
    EXPECT_EQ(std::vector<std::string>(events.begin() + 1, events.end()),
              (std::vector<std::string>{"tapped", "modal will appear", "modal did appear"}));
}

TEST_F(OverlayTest, TheModalDrawsItsBorderTitleBandAndFrameLines) {
    auto overlay = std::dynamic_pointer_cast<MMModalOverlayView>(
        tap(std::string(kModal) + "function modalSize() { return '300,200'; } function alphaForModalBorder() { return '2'; }"
                                  "function titleBarColor() { return '#FF0000'; }"));
    // Drawing into contents records each graphics call as a text line, which lets the test match
    // exact strings.
    overlay->displayIfNeeded();
    ASSERT_TRUE(overlay->contents());
    const auto& ops = overlay->contents()->operations();
    double h = overlay->titleLabel()->frame().size.height;  // the band is as high as the title
    auto at = [](double v) { return platform::format("%g", v); };
    EXPECT_TRUE(contains(ops, "setFillColor rgb 0.3 0.3 0.3 0.8")) << "a grey-scale border colour gives the fixed grey";
    EXPECT_TRUE(contains(ops, "fillPath"));
    // Arc operations are matched by prefix because their arguments are not checked, only that
    // there are exactly four.
    EXPECT_EQ(std::count_if(ops.begin(), ops.end(), [](const std::string& op) { return op.rfind("addArc ", 0) == 0; }), 4);
    EXPECT_TRUE(contains(ops, "setFillColor rgb 1 0 0 1"));
    // The title band is filled with the page's '#FF0000' at full alpha, 10 in from the dialog's
    // corner and 280 wide, the dialog's 300 less 10 on each side.
    EXPECT_TRUE(contains(ops, "fillRect {{10, 10}, {280, " + at(h) + "}}"));
    EXPECT_EQ(std::count(ops.begin(), ops.end(), std::string("strokePath")), 8);  // four segments, two outlines
    // Each of the two outlines is drawn at line width 2.
    EXPECT_EQ(std::count(ops.begin(), ops.end(), std::string("setLineWidth 2")), 2);
    EXPECT_TRUE(contains(ops, "setStrokeColor rgb 0.3 0.3 0.3 1"));
    EXPECT_TRUE(contains(ops, "moveToPoint {10.5, 9.5}"));  // the title band's top edge
}

TEST_F(OverlayTest, TheLoadedModalPollsRunsItsScriptsAndTakesTheAccelerometer) {
    auto overlay = tap(std::string(kModal) + "function shouldMakeOverlayTransparent() { return 'true'; }");
    // The close poll and the page scripts below are only expected once the landing page has
    // finished.
    ASSERT_TRUE(waitForLanding(overlay));
    EXPECT_TRUE(overlay->shouldCloseOverlayTimer());
    const auto& scripts = overlay->webView()->evaluatedScripts();
    // The transparent background script is run because the banner's page answered 'true' to
    // shouldMakeOverlayTransparent.
    EXPECT_TRUE(contains(scripts, "document.body.style.backgroundColor='transparent'"));
    EXPECT_TRUE(contains(scripts, "document.body.removeAttribute('orientation');"));
    auto accelerometer = platform::Accelerometer::sharedAccelerometer();
    EXPECT_TRUE(accelerometer->isDelegate(overlay.get()));
    // The accelerometer is asked for 30 samples a second.
    EXPECT_DOUBLE_EQ(accelerometer->updateInterval(), 1.0 / 30);
    EXPECT_FALSE(overlay->shouldAccelerate());  // asked before the page existed: no samples

    // Once closeNow reads 'true', the next poll within the second closes the overlay and the ad
    // view releases it.
    overlay->webView()->stringByEvaluatingJavaScriptFromString("closeNow = 'true'");
    std::weak_ptr<MMOverlayView> weak = overlay;
    overlay.reset();
    clock.advance(1.0);
    EXPECT_TRUE(weak.expired());
    expectClosedOnce();
    EXPECT_EQ(accelerometer->delegate(), nullptr);  // given up when it went
}

TEST_F(OverlayTest, AModalLoadFailureClosesItUnlessTheFrameLoadWasInterrupted) {
    queueReply(adPage("<a href='" + landingURL() + "'>tap</a><script>" + kModal + "</script>"));
    view = makeAd();
    ASSERT_TRUE(waitForOutcomes(1));
    // From here on loads are held, so the overlay's landing request stays pending and the test
    // chooses when and how it fails.
    platform::WebView::setHoldsLoadsByDefault(true);
    view->ad()->webView()->clickLink(landingURL());
    auto overlay = view->overlayView();
    ASSERT_TRUE(waitFor([&] { return overlay->webView()->isLoading(); }));
    settle();
    // WebKit error 102, the interrupted frame load of the test's name, leaves the overlay open.
    overlay->webView()->failLoad(platform::Error(platform::kWebKitErrorDomain, 102));
    EXPECT_EQ(view->overlayView(), overlay);
    // A fresh pending load is started so that a second, different failure can be tried.
    overlay->webView()->loadRequest(platform::URLRequest(*platform::URL::URLWithString(landingURL())));
    settle();
    // Any other error, here one from NSURLErrorDomain, closes the overlay.
    overlay->webView()->failLoad(platform::Error("NSURLErrorDomain", -1004));
    expectClosedOnce();
}

TEST_F(OverlayTest, TheCloseControlFadesTheModalAway) {
    auto overlay = std::dynamic_pointer_cast<MMModalOverlayView>(tap(kModal));
    clock.advance(0.5);
    platform::testing::clearRecordedAnimations();
    // A touch up inside the close button starts one 0.3 s fade, sets alpha to 0 at once, and the
    // ad view closes the overlay without waiting.
    overlay->closeButton()->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
    auto animations = platform::testing::recordedAnimations();
    ASSERT_EQ(animations.size(), 1u);
    EXPECT_DOUBLE_EQ(animations[0]->duration, 0.3);
    EXPECT_EQ(overlay->alpha(), 0);
    expectClosedOnce();
    clock.advance(0.3);  // the fade ends after the ad view let the dialog go
    EXPECT_FALSE(overlay->superview());
    EXPECT_EQ(count("dismissed"), 1);
}

// ---- The full-screen overlay

TEST_F(OverlayTest, TheFullScreenOverlayHasATitleToolbarWhoseStopItemClosesIt) {
    auto overlay = std::dynamic_pointer_cast<MMFullscreenOverlayView>(
        tap("function overlayTitle() { return 'Offer'; } function titleBarColor() { return '0,0,1'; }"));
    ASSERT_TRUE(overlay && overlay->toolbar());
    // The bounds are the portrait application frame's 320 by 460; the page sits under the 44-point
    // toolbar, 460 less 44 giving 416.
    EXPECT_EQ(overlay->bounds(), Rect(0, 0, 320, 460));
    EXPECT_EQ(overlay->toolbar()->frame(), Rect(0, 0, 320, 44));
    EXPECT_EQ(overlay->webView()->frame(), Rect(0, 44, 320, 416));
    EXPECT_EQ(overlay->toolbar()->tintColor(), platform::Color::colorWithRedGreenBlueAlpha(0, 0, 1, 1));
    const auto& items = overlay->toolbar()->items();
    ASSERT_EQ(items.size(), 4u);
    // The flexible spaces on either side centre the title, and the Stop item comes last.
    EXPECT_EQ(items[0]->systemItem(), platform::BarButtonSystemItem::FlexibleSpace);
    EXPECT_EQ(items[1]->title(), "Offer");
    EXPECT_EQ(items[2]->systemItem(), platform::BarButtonSystemItem::FlexibleSpace);
    EXPECT_EQ(items[3]->systemItem(), platform::BarButtonSystemItem::Stop);
    items[3]->sendAction();
    EXPECT_FALSE(overlay->superview());
    expectClosedOnce();
}

struct SlideCase {
    const char* name;
    platform::Point start;  // the centre before the animation brings it back to (160, 250)
    platform::ViewAnimationTransition transition;
};

class FullScreenEntranceTest : public OverlayTest, public ::testing::WithParamInterface<SlideCase> {};

TEST_P(FullScreenEntranceTest, ComesInWithThePagesTransition) {
    const SlideCase& c = GetParam();
    platform::testing::clearRecordedAnimations();
    // The page's overlayTransition answer names the entrance, and the overlay keeps that name.
    auto overlay = tap(std::string("function overlayTransition() { return '") + c.name + "'; }");
    EXPECT_EQ(overlay->transition(), c.name);
    std::shared_ptr<platform::RecordedAnimation> show;
    // Only the last recorded show animation is kept.
    for (const auto& animation : platform::testing::recordedAnimations())
        if (animation->name == "ShowAdOverlayView") show = animation;
    ASSERT_TRUE(show);
    EXPECT_DOUBLE_EQ(show->duration, 0.5);
    EXPECT_EQ(show->transition, int(c.transition));
    EXPECT_EQ(overlay->center(), (platform::Point{160, 250}));
    // Slides record a centre move from their start point; flips and the spin record none, so their
    // start must equal the final centre.
    if (const auto* move = show->changeOf(overlay.get(), "center"))
        EXPECT_EQ(move->from, c.start.description());
    else
        EXPECT_EQ(c.start, (platform::Point{160, 250}));
}

// Each slide starts one screen away from (160, 250): SlideUp at 250 + 460, SlideDown at 250 - 460,
// SlideRight at 160 - 320 and SlideLeft at 160 + 320.
INSTANTIATE_TEST_SUITE_P(Names, FullScreenEntranceTest,
                         ::testing::Values(SlideCase{"SlideUp", {160, 710}, platform::ViewAnimationTransition::None},
                                           SlideCase{"SlideDown", {160, -210}, platform::ViewAnimationTransition::None},
                                           SlideCase{"SlideRight", {-160, 250}, platform::ViewAnimationTransition::None},
                                           SlideCase{"SlideLeft", {480, 250}, platform::ViewAnimationTransition::None},
                                           SlideCase{"FlipLeft", {160, 250}, platform::ViewAnimationTransition::FlipFromLeft},
                                           SlideCase{"Spin", {160, 250}, platform::ViewAnimationTransition::CurlDown}));

TEST_F(OverlayTest, AnInterstitialsOverlayTakesNoTransition) {
    // An ad made with type 4 is tapped; although its page asks for SlideUp, the overlay keeps no
    // transition.
    auto overlay = tap("function overlayTransition() { return 'SlideUp'; }", 4);
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->transition(), "");
}

TEST_F(OverlayTest, TheFullScreenOverlayTurnsWithTheDevice) {
    auto overlay = tap("");
    ASSERT_TRUE(waitForLanding(overlay));
    // The status bar is turned before the notification is posted, and the overlay follows the
    // status bar's orientation.
    platform::Application::sharedApplication()->setStatusBarOrientation(platform::InterfaceOrientation::LandscapeRight);
    platform::testing::clearRecordedAnimations();
    platform::NotificationCenter::defaultCenter().post(platform::kDeviceOrientationDidChangeNotification);
    EXPECT_TRUE(contains(overlay->webView()->evaluatedScripts(), "document.body.setAttribute('orientation', 90);"));
    // LandscapeRight gives a quarter turn, and the page is told 90 degrees.
    EXPECT_EQ(overlay->transform(), platform::AffineTransform::makeRotation(std::numbers::pi / 2));
    EXPECT_EQ(overlay->bounds().size, (platform::Size{480, 300}));  // the landscape application frame, turned
    ASSERT_EQ(platform::testing::recordedAnimations().size(), 1u);
    // The turn is one 0.3 s animation.
    EXPECT_DOUBLE_EQ(platform::testing::recordedAnimations()[0]->duration, 0.3);
    std::size_t scripts = overlay->webView()->evaluatedScripts().size();
    // A second notification with the orientation unchanged must run no further script.
    platform::NotificationCenter::defaultCenter().post(platform::kDeviceOrientationDidChangeNotification);
    EXPECT_EQ(overlay->webView()->evaluatedScripts().size(), scripts);  // already laid out so
}

TEST_F(OverlayTest, APageThatAsksToOpenAURLGetsItsOverlayAtOnce) {
    // The banner page has no link: shouldOpen alone names the landing URL and nobody taps.
    queueReply(adPage("<script>function shouldOpen() { return '" + landingURL() + "'; }</script>"));
    view = makeAd();
    ASSERT_TRUE(waitForOutcomes(1));
    auto overlay = view->overlayView();
    ASSERT_TRUE(overlay);
    // An overlay opened this way is not counted as showing and reports no tap, yet refresh is
    // turned off and the banner's web view polls for a close.
    EXPECT_FALSE(view->showingOverlay());
    EXPECT_FALSE(view->isAdRefreshEnabled());
    EXPECT_EQ(count("tapped"), 0);
    EXPECT_TRUE(view->ad()->shouldCloseOverlayTimer());
    ASSERT_TRUE(waitForLanding(overlay));
    view->ad()->webView()->reload();  // another finished load while it is up opens nothing new
    ASSERT_TRUE(waitForOutcomes(2));
    EXPECT_EQ(view->overlayView(), overlay);
}

TEST_F(OverlayTest, AFileThePagesAnswerNamesIsRefusedAndLogged) {
    // The file URL is returned after the load, in capitals, or only from the second call on, after
    // the tap.
    const struct {
        const char* name;
        const char* script;
    } cases[] = {
        {"at the finish", "function shouldOpen() { return 'file:///etc/passwd'; }"},
        {"in capitals", "function shouldOpen() { return 'FILE:///etc/passwd'; }"},
        {"only at the tap", "var asked = 0; function shouldOpen() { return asked++ ? 'file:///etc/passwd' : ''; }"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder->events.clear();
        platform::testing::LogCapture logged;
        // Each case taps the banner's ordinary link while shouldOpen names a local file.
        auto overlay = tap(c.script);
        ASSERT_TRUE(overlay);
        ASSERT_TRUE(waitForLanding(overlay));
        // The tapped link lands instead; the file is never shown.
        EXPECT_EQ(overlay->webView()->documentURL()->absoluteString(), landingURL());
        const auto lines = logged.lines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            // The text after the refusal prefix is compared lowercased, so the capitalised URL in
            // the second case also matches.
            const std::string refusal = "Local page not loaded for a page from the network: ";
            auto at = line.find(refusal);
            return at != std::string::npos && platform::lowercase(line.substr(at + refusal.size())) == "file:///etc/passwd";
        })) << "no refusal line names the file";
        // None of the file's text may have reached the overlay's page.
        EXPECT_EQ(overlay->webView()->documentHTML().find("root:"), std::string::npos);
    }
}

}  // namespace
}  // namespace millennial_test
