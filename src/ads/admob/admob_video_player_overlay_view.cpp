/*
 * Builds and drives the overlay drawn over the video when the page draws its own controls. create
 * adds a title bar and then a control bar, both AdMobShineViews. didAddSubview starts each at
 * alpha 0, so nothing is visible until show. Visibility rests on showing_, showUntil_ and
 * alwaysShow_, from which touchesBegan picks show, hide or a timed show. A timed show arms a
 * single-shot timer whose callback, checkHide, either hides the overlay or arms itself again.
 * selectorRunning_ keeps at most one such check pending.
 */
#include "src/ads/admob/admob_video_player_overlay_view.h"

#include "platform/foundation/clock.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/timer.h"
#include "platform/ui/button.h"
#include "platform/ui/font.h"
#include "platform/ui/label.h"
#include "platform/ui/view_animation.h"
#include "src/ads/admob/admob_localizer.h"
#include "src/ads/admob/admob_shine_view.h"
#include "src/ads/admob/admob_util.h"
#include "src/ads/admob/admob_video_info.h"
#include "src/ads/admob/admob_video_player_button.h"
#include "src/ads/admob/admob_video_view_controller.h"

namespace {

constexpr double kHideFadeDuration = 0.5;
constexpr double kHideCheckInterval = 0.4;
constexpr double kHideSlack = 0.05;
constexpr double kTouchShowSeconds = 3.0;
constexpr double kControlBarHeight = 50;
// Each interaction button gets a 64-point slot from the left, so the fifth starts at x = 256.
constexpr double kButtonStep = 64;
constexpr double kDoneButtonWidth = 50;
// The done button is 50x30, set 5 points in from the right edge and (50 - 30) / 2 = 10 points from
// the control bar's top.
constexpr double kDoneButtonHeight = 30;
constexpr double kDoneButtonMargin = 5;
// The title bar: narrow screens get the short bar and a logo area scaled down with it.
constexpr double kNarrowScreenWidth = 320;
constexpr double kShortTitleBarHeight = 30;
constexpr double kTallTitleBarHeight = 44;
constexpr double kLogoAreaWidth = 100;
// Raw autoresizing masks for the title bar, picked by whether the interface idiom is a tablet.
constexpr unsigned kTitleBarResizingOnTablet = 38;
constexpr unsigned kTitleBarResizingOnPhone = 54;

}  // namespace

std::shared_ptr<AdMobVideoPlayerOverlayView> AdMobVideoPlayerOverlayView::create(
    platform::Rect frame, std::shared_ptr<AdMobVideoInfo> info, std::weak_ptr<AdMobVideoViewController> controller) {
    // Both bars go in through addSubview, so didAddSubview leaves them at alpha 0 until the
    // overlay is shown.
    auto overlay = std::make_shared<AdMobVideoPlayerOverlayView>(frame);
    overlay->addTitleBar(*info);
    overlay->addControls(info, controller);
    return overlay;
}

AdMobVideoPlayerOverlayView::AdMobVideoPlayerOverlayView(platform::Rect frame) : platform::View(frame) {
    setUserInteractionEnabled(true);
    setAutoresizingMask(platform::ViewAutoresizing::FlexibleWidth | platform::ViewAutoresizing::FlexibleHeight);
}

void AdMobVideoPlayerOverlayView::addTitleBar(const AdMobVideoInfo& info) {
    double width = bounds().size.width;
    // Worked cases: width 320 is narrow, giving a 30-point bar and a logo area of 100 * 30 / 44 ≈
    // 68.2. Width 480 gives a 44-point bar and 100.
    bool narrow = width <= kNarrowScreenWidth;
    double height = narrow ? kShortTitleBarHeight : kTallTitleBarHeight;
    double logoWidth = narrow ? kLogoAreaWidth * kShortTitleBarHeight / kTallTitleBarHeight : kLogoAreaWidth;
    titleBar_ = std::make_shared<AdMobShineView>(platform::Rect(0, 0, width, height));
    titleBar_->setAutoresizingMask(AdMobUtil::userInterfaceIdiomIsPad() ? kTitleBarResizingOnTablet : kTitleBarResizingOnPhone);

    // The title runs from x = 5 to 5 points short of the logo area. Example: at width 480 it is
    // 370 wide.
    auto title = std::make_shared<platform::Label>(platform::Rect(5, 0, width - logoWidth - 10, height));
    title->setText(info.title.value_or(""));
    title->setFont(platform::Font::boldSystemFontOfSize(14));
    title->setTextColor(platform::Color::whiteColor());
    title->setBackgroundColor(platform::Color::clearColor());
    title->setAdjustsFontSizeToFitWidth(true);
    title->setAutoresizingMask(platform::ViewAutoresizing::FlexibleWidth);
    titleBar_->addSubview(title);

    // The "Ads by" label fills the logo area at the right edge, and its flexible left margin keeps
    // it pinned there as the width changes.
    auto adsBy = std::make_shared<platform::Label>(platform::Rect(width - logoWidth, 0, logoWidth, height));
    adsBy->setText(AdMobLocalizer::localized("Ads by AdMob"));
    adsBy->setFont(platform::Font::systemFontOfSize(11));
    adsBy->setTextColor(platform::Color::whiteColor());
    adsBy->setBackgroundColor(platform::Color::clearColor());
    adsBy->setAutoresizingMask(platform::ViewAutoresizing::FlexibleLeftMargin);
    titleBar_->addSubview(adsBy);
    addSubview(titleBar_);
}

void AdMobVideoPlayerOverlayView::addControls(const std::shared_ptr<AdMobVideoInfo>& info,
                                              const std::weak_ptr<AdMobVideoViewController>& controller) {
    platform::Size size = bounds().size;
    controlBar_ = std::make_shared<AdMobShineView>(platform::Rect(0, size.height - kControlBarHeight, size.width, kControlBarHeight));
    controlBar_->setAutoresizingMask(platform::ViewAutoresizing::FlexibleWidth | platform::ViewAutoresizing::FlexibleTopMargin);
    double x = 0;
    for (const auto& button : info->overlayButtons) {
        button->removeFromSuperview();  // a replay builds a new overlay around the same buttons
        // The button's setFrame lays out its subviews only on its first frame, so a replay's new
        // frame moves the button without re-placing its icon and label.
        button->setFrame(platform::Rect(x, 0, kButtonStep, kControlBarHeight));
        controlBar_->addSubview(button);
        x += kButtonStep;
    }
    doneButton_ = createSkipButton(*info);
    doneButton_->setFrame(platform::Rect(size.width - kDoneButtonWidth - kDoneButtonMargin,
                                         (kControlBarHeight - kDoneButtonHeight) / 2, kDoneButtonWidth, kDoneButtonHeight));
    doneButton_->setAutoresizingMask(platform::ViewAutoresizing::FlexibleLeftMargin);
    // The target is added only if the page still exists when the bar is built. The action locks
    // the weak pointer again, so a tap after the page is gone does nothing.
    if (auto page = controller.lock())
        doneButton_->addTargetActionForControlEvents(
            page, [controller](platform::Control&, const platform::Event*) {
                if (auto target = controller.lock()) target->stop();
            },
            platform::ControlEvent::TouchUpInside);
    controlBar_->addSubview(doneButton_);
    addSubview(controlBar_);
}

std::shared_ptr<platform::Button> AdMobVideoPlayerOverlayView::createSkipButton(const AdMobVideoInfo& info) {
    auto button = platform::Button::buttonWithType(platform::ButtonType::Custom);
    // The title is set first. Its text comes from doneButtonSaysSkip as it stands at build time.
    changeSkipButtonToText(*button, info.doneButtonSaysSkip);
    button->setFont(platform::Font::boldSystemFontOfSize(13));
    // Both pictures are needed; with only one, the button falls back to red text that turns orange
    // while pressed.
    if (info.doneButtonDownState && info.doneButtonUpState) {
        button->setTitleColorForState(platform::Color::whiteColor(), platform::ControlState::Normal);
        button->titleLabel()->setShadowColor(platform::Color::blackColor());
        button->setBackgroundImageForState(info.doneButtonUpState, platform::ControlState::Normal);
        button->setBackgroundImageForState(info.doneButtonDownState, platform::ControlState::Highlighted);
    } else {
        button->setTitleColorForState(platform::Color::redColor(), platform::ControlState::Normal);
        button->setTitleColorForState(platform::Color::orangeColor(), platform::ControlState::Highlighted);
    }
    return button;
}

void AdMobVideoPlayerOverlayView::changeSkipButtonToText(platform::Button& button, bool saysSkip) {
    std::string title = AdMobLocalizer::localized(saysSkip ? "Skip" : "Done");
    button.setTitleForState(title, platform::ControlState::Normal);
    button.setTitleForState(title, platform::ControlState::Highlighted);
}

// This runs for each view added directly to the overlay, so the two bars start invisible. Views
// added inside the bars keep their own alpha.
void AdMobVideoPlayerOverlayView::didAddSubview(platform::View* subview) { subview->setAlpha(0); }

void AdMobVideoPlayerOverlayView::show() {
    showing_ = true;
    // Clearing the timed end turns this into an open-ended show: a pending hide check finds
    // nothing and returns.
    showUntil_.reset();
    for (const auto& subview : subviews()) subview->setAlpha(1);
}

void AdMobVideoPlayerOverlayView::hide() {
    // showing_ flips at once, before the fade finishes. A touch during the fade therefore counts
    // as hidden and shows the overlay again.
    showing_ = false;
    platform::View::beginAnimationsContext("AdMobOverlayHide", nullptr);
    platform::View::setAnimationDuration(kHideFadeDuration);
    for (const auto& subview : subviews()) subview->setAlpha(0);
    platform::View::commitAnimations();
}

void AdMobVideoPlayerOverlayView::showFor(double seconds) {
    show();
    // Each call moves the end time. A check already pending picks up the new end, so a second
    // showFor extends the show without adding a second timer.
    showUntil_ = platform::Clock::now() + seconds;
    if (!selectorRunning_) scheduleHideCheck(seconds);
}

void AdMobVideoPlayerOverlayView::scheduleHideCheck(double after) {
    selectorRunning_ = true;
    platform::Timer::scheduled(after, false, [self = selfView()](platform::Timer&) {
        platform::pointerCast<AdMobVideoPlayerOverlayView>(self)->checkHide();
    });
}

void AdMobVideoPlayerOverlayView::checkHide() {
    // The flag is cleared first so that the re-arm below, or a later showFor, can schedule the
    // next check.
    selectorRunning_ = false;
    // Shown for good since the check was scheduled: nothing to end.
    if (!showUntil_) return;
    // Example: showFor(3) at t = 0, then showFor(3) at t = 2. Checks run at 3.0, 3.4, 3.8, 4.2 and
    // 4.6 with time left, then at 5.0 nothing is left and the overlay hides.
    if (*showUntil_ - platform::Clock::now() < kHideSlack) {
        showUntil_.reset();
        hide();
    } else {
        scheduleHideCheck(kHideCheckInterval);
    }
}

void AdMobVideoPlayerOverlayView::touchesBegan(const platform::TouchSet&, const platform::Event*) {
    if (alwaysShow_ == 2) return;
    // A showing overlay hides on a touch in every mode but 2. When hidden, any alwaysShow value
    // other than 1 takes the timed 3 s branch.
    if (showing_)
        hide();
    else if (alwaysShow_ == 1)
        show();
    else
        showFor(kTouchShowSeconds);
}
