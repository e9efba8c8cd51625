/*
 * Keeps, for one landing page, the surroundings it is shown against, and carries out the two ways
 * of showing it. initWithPreviousViewController picks the presenter: the AdMob page already on
 * screen comes first, then the host's controller on system 3.0 or later. With no presenter, the
 * page goes into a clear window of its own, made by createModalWindow, shown by showModal and
 * removed by teardownModal, and grabCurrentKeyWindow records which window to bring back. The
 * status-bar pair saves the bar's hidden state before a full-screen page and restores it
 * afterwards, and the orientation pair stores the host's answers for later lookups. A process-wide
 * weak slot holds the top page, so a page opened from it finds its parent and pops back to it.
 */
#include "src/ads/admob/admob_modal_helper.h"

#include "platform/device/device.h"
#include "platform/foundation/singletons.h"
#include "platform/foundation/log.h"
#include "platform/foundation/value.h"
#include "platform/ui/application.h"
#include "platform/ui/color.h"
#include "platform/ui/screen.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"
#include "src/ads/admob/admob_modal_view_controller.h"
#include "src/ads/admob/admob_util.h"
#include "src/ads/admob/admob_view.h"

namespace {

// The top landing page on screen, for the whole process (a relaunch forgets it).
struct OnScreenPage {
    // Weak, so the slot never keeps a dismissed page alive; lock() yields null once the page is
    // gone.
    std::weak_ptr<AdMobModalViewController> page;
};

// The registry is given a factory for an empty holder, whose slot starts with no page.
std::shared_ptr<OnScreenPage> onScreenPage() {
    return platform::Singletons::instance<OnScreenPage>([] { return std::make_shared<OnScreenPage>(); });
}

// Only full-screen pages touch the status bar; other presentation styles leave it as it is.
bool isFullScreenStyle(const AdMobModalViewController& page) {
    return page.modalPresentationStyle() == platform::ModalPresentationStyle::FullScreen;
}

// The screen's bounds as the status bar's orientation turns them.
platform::Rect rotatedScreenBounds(platform::InterfaceOrientation orientation) {
    // The swap treats the screen bounds as not turning with the interface: for landscape, 320 by
    // 480 bounds become 480 by 320 at origin zero.
    auto screen = platform::Screen::bounds();
    return platform::isLandscape(orientation) ? platform::Rect(0, 0, screen.size.height, screen.size.width) : screen;
}

}  // namespace

std::shared_ptr<AdMobModalHelper> AdMobModalHelper::initWithPreviousViewController(
    std::shared_ptr<platform::ViewController> previous) {
    auto helper = std::make_shared<AdMobModalHelper>();
    // The system version read as a float; it is compared against 3.0 here and by the page's
    // orientation handling.
    helper->version_ = platform::Value(platform::Device::currentDevice()->systemVersion()).floatValue();
    // A page already on screen wins over the host's controller, so a second page is presented by
    // the first and stacks on it. The host's controller is taken only from system 3.0 on.
    if (auto onScreen = onScreenModalViewController())
        helper->previousViewController_ = onScreen;
    else if (helper->version_ >= 3.0f && isValidViewController(previous))
        helper->previousViewController_ = std::move(previous);
    // Null when the presenter is the host's own controller or when there is none;
    // isFirstAdMobModal tests exactly this null.
    helper->previousAdMobModalViewController_ =
        std::dynamic_pointer_cast<AdMobModalViewController>(helper->previousViewController_);
    return helper;
}

bool AdMobModalHelper::isValidViewController(const std::shared_ptr<platform::ViewController>& controller) {
    // Any non-null controller passes.
    return controller != nullptr;
}

void AdMobModalHelper::presentModalViewController(const std::shared_ptr<AdMobModalViewController>& page) {
    // Window road: there is no presenter, so nothing is presented here.
    if (!previousViewController_) return;
    // A host that put more than its controller's view in the window gets a warning; the
    // page is presented all the same.
    auto hostView = previousViewController_->isViewLoaded() ? previousViewController_->view() : nullptr;
    // isViewLoaded is checked so that this warning never forces the host's view to load; an
    // unloaded view skips the check.
    auto window = hostView ? hostView->window() : nullptr;
    // The check is made only off the pad idiom.
    if (window && window->subviews().size() > 1 && !AdMobUtil::userInterfaceIdiomIsPad())
        platform::log("<AdMob> Warning!  Only the UIViewController's view can be attached to the window.  Please fix "
                      "your code by removing any calls to [window addSubview] to remove any weird bugs.");
    previousViewController_->presentModalViewControllerAnimated(page, true);
}

void AdMobModalHelper::dismissModalViewController(const std::shared_ptr<AdMobModalViewController>& page) {
    // The presenter dismisses what it presented; the page's own dismiss is used only when there is
    // no presenter.
    if (previousViewController_) previousViewController_->dismissModalViewControllerAnimated(true);
    else if (page) page->dismissModalViewControllerAnimated(true);
}

void AdMobModalHelper::createModalWindow(const std::shared_ptr<AdMobModalViewController>& page) {
    // The window covers the whole screen. The page's view gets touches only once fadeInDidStop
    // turns them on.
    modalWindow_ = std::make_shared<platform::Window>(platform::Screen::bounds());
    modalWindow_->setBackgroundColor(platform::Color::clearColor());
    auto view = page->view();
    view->setUserInteractionEnabled(false);
    modalWindow_->addSubview(view);
}

void AdMobModalHelper::showModal() {
    // These window calls do nothing on the view-controller road, where no window exists.
    if (modalWindow_) modalWindow_->makeKeyAndVisible();
}

void AdMobModalHelper::setModalAlpha(double alpha) {
    if (modalWindow_) modalWindow_->setAlpha(alpha);
}

void AdMobModalHelper::setModalFrame(const platform::Rect& frame) {
    if (modalWindow_) modalWindow_->setFrame(frame);
}

platform::Rect AdMobModalHelper::getModalBounds() const { return modalWindow_ ? modalWindow_->bounds() : platform::Rect(); }

void AdMobModalHelper::teardownModal() {
    if (modalWindow_) {
        // The subview list is copied first, because removeFromSuperview changes the window's
        // subviews while the loop runs.
        for (auto& subview : std::vector(modalWindow_->subviews())) subview->removeFromSuperview();
        modalWindow_->setHidden(true);
        modalWindow_.reset();
    }
    // Cleared on both roads, so a torn-down helper no longer points at any window.
    previousKeyWindow_.reset();
}

void AdMobModalHelper::grabCurrentKeyWindow(const std::shared_ptr<AdMobView>& adView) {
    auto onScreen = onScreenModalViewController();
    // With no AdMob page on screen, the application's key window is taken, then the banner's
    // window when there is no key window.
    if (!onScreen) {
        previousKeyWindow_ = platform::Application::sharedApplication()->keyWindow();
        if (!previousKeyWindow_ && adView) previousKeyWindow_ = adView->window();
        return;
    }
    // The helper of the page on screen, which holds what was saved before that page.
    auto& below = onScreen->modalHelper();
    if (!below) return;
    // A parent that leaves with this page hands down what it saved before itself, so restoring
    // returns to the state before both. Otherwise the parent's window is the one to bring back,
    // and the parent's presenter becomes this page's.
    if (onScreen->shouldDismissWhenChildIsDismissed()) {
        previousKeyWindow_ = below->previousKeyWindow_;
        statusBarWasHidden_ = below->statusBarWasHidden_;
    } else {
        previousKeyWindow_ = onScreen->isViewLoaded() ? onScreen->view()->window() : nullptr;
        previousViewController_ = below->previousViewController_;
    }
}

void AdMobModalHelper::showPreviousWindow() {
    if (previousKeyWindow_) previousKeyWindow_->makeKeyAndVisible();
}

void AdMobModalHelper::hideStatusBarIfNeededBeforeShowing(const AdMobModalViewController& page) {
    if (!isFullScreenStyle(page)) return;
    // Saved only for full-screen pages; the bar is hidden without animation when it was showing.
    statusBarWasHidden_ = platform::Application::sharedApplication()->isStatusBarHidden();
    if (!statusBarWasHidden_) AdMobUtil::setStatusBarHiddenAnimated(true, false);
}

void AdMobModalHelper::showStatusBarIfNeededWhenDismissing(const AdMobModalViewController& page) {
    // Nothing is done unless this page hid a bar that was showing.
    if (!isFullScreenStyle(page) || statusBarWasHidden_) return;
    // A full-screen AdMob page underneath keeps the bar hidden for itself.
    if (!isFirstAdMobModal() && isFullScreenStyle(*previousAdMobModalViewController_)) return;
    AdMobUtil::setStatusBarHiddenAnimated(false, false);
    // On the window road, the previous window's full-screen subviews are re-laid to make room for
    // the bar coming back.
    if (!hasValidViewController() && previousKeyWindow_) juggleSubviews(*previousKeyWindow_);
}

// With a 320 by 480 portrait screen and a 20-point bar, the application frame is 0,20,320,460, so
// a 320 by 480 subview gets centre 160,250 and bounds 320 by 460.
void AdMobModalHelper::juggleSubviews(platform::Window& window) {
    auto orientation = platform::Application::sharedApplication()->statusBarOrientation();
    auto fullScreen = rotatedScreenBounds(orientation);
    auto application = platform::Screen::applicationFrame();
    auto rotated = AdMobModalViewController::convertApplicationFrameToOrientation(application, orientation);
    for (auto& subview : window.subviews()) {
        // Only subviews exactly the size of the turned screen move; others are left alone.
        if (subview->bounds() != fullScreen) continue;
        subview->setCenter({application.midX(), application.midY()});
        subview->setBounds(platform::Rect(0, 0, rotated.size.width, rotated.size.height));
    }
}

void AdMobModalHelper::checkPublisherSupportedOrientations() {
    // Asked in the order portrait, upside down, orientation 4, orientation 3.
    static constexpr platform::InterfaceOrientation kAsked[] = {
        platform::InterfaceOrientation::Portrait, platform::InterfaceOrientation::PortraitUpsideDown,
        platform::InterfaceOrientation::LandscapeLeft, platform::InterfaceOrientation::LandscapeRight};
    // The host is, on the window road, the controller owning the first subview of the previous key
    // window, and otherwise the presenter.
    std::shared_ptr<platform::ViewController> host;
    if (previousKeyWindow_) {
        lastPublisherSupportedOrientation_ = platform::Application::sharedApplication()->statusBarOrientation();
        publisherSupportedOrientations_ = {};
        for (auto& subview : previousKeyWindow_->subviews())
            if (auto controller = std::dynamic_pointer_cast<platform::ViewController>(subview->nextResponder())) {
                host = controller;
                break;
            }
    } else {
        host = previousViewController_;
    }
    // With no host, the flags stay all false, so no orientation counts as supported.
    if (!host) return;
    // The flags are filled in kAsked's order, which isPublisherSupportedOrientation reads back by
    // index.
    for (std::size_t i = 0; i < 4; ++i) publisherSupportedOrientations_[i] = host->shouldAutorotateToInterfaceOrientation(kAsked[i]);
}

bool AdMobModalHelper::isPublisherSupportedOrientation(platform::InterfaceOrientation orientation) const {
    switch (orientation) {
    case platform::InterfaceOrientation::Portrait: return publisherSupportedOrientations_[0];
    case platform::InterfaceOrientation::PortraitUpsideDown: return publisherSupportedOrientations_[1];
    // LandscapeRight reads index 3 and LandscapeLeft index 2, matching kAsked.
    case platform::InterfaceOrientation::LandscapeRight: return publisherSupportedOrientations_[3];
    case platform::InterfaceOrientation::LandscapeLeft: return publisherSupportedOrientations_[2];
    }
    return false;
}

std::shared_ptr<AdMobModalViewController> AdMobModalHelper::onScreenModalViewController() {
    // Null when no page was set or the last one set is gone.
    return onScreenPage()->page.lock();
}

void AdMobModalHelper::setOnScreenModalViewController(const std::shared_ptr<AdMobModalViewController>& page) {
    onScreenPage()->page = page;
}

// For the first page this sets null, so the slot is empty again.
void AdMobModalHelper::popOnScreenModalViewController() { setOnScreenModalViewController(previousAdMobModalViewController_); }

void AdMobModalHelper::willTakeAwayControl() {
    // Only a page underneath is told; for the first page these do nothing.
    if (previousAdMobModalViewController_) previousAdMobModalViewController_->willTakeAwayControl();
}

void AdMobModalHelper::willGiveBackControl() {
    if (previousAdMobModalViewController_) previousAdMobModalViewController_->willGiveBackControl();
}

bool AdMobModalHelper::parentWillPop() const {
    return previousAdMobModalViewController_ && previousAdMobModalViewController_->shouldDismissWhenChildIsDismissed();
}

void AdMobModalHelper::dismissParentIfNeeded() {
    // The parent gives back its screen after this page has been dismissed.
    if (parentWillPop()) previousAdMobModalViewController_->relinquishScreen();
}
