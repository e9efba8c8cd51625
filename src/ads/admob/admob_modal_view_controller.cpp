/*
 * Shows a landing page over the host app and takes it away again.
 * commandeerScreenFromAdViewAnimationDelegate makes a new AdMobModalHelper, which picks the
 * view-controller or window road. It captures a banner or window picture when asked, builds the
 * content view and starts the in-animation. fadeInDidStop then marks the page as on screen and
 * tells the delegate. relinquishScreen posts to the main thread and runs the reverse: it gives
 * back any child page first, animates out, restores status-bar orientation and the previous window
 * in fadeOutDidStop, and releases everything in landingPageDismissed. There a parent waiting on
 * its child continues. From take-over to dismissal, self_ keeps the page alive, and the
 * interstitial callbacks fire at the appear and disappear points.
 */
#include "src/ads/admob/admob_modal_view_controller.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>
#include <utility>

#include "platform/device/device.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/log.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/application.h"
#include "platform/ui/color.h"
#include "platform/ui/current_context.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/screen.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"
#include "src/ads/admob/admob_ad.h"
#include "src/ads/admob/admob_controller.h"
#include "src/ads/admob/admob_delegate_wrapper.h"
#include "src/ads/admob/admob_interstitial_ad.h"
#include "src/ads/admob/admob_modal_helper.h"
#include "src/ads/admob/admob_util.h"
#include "src/ads/admob/admob_view.h"

namespace {

using platform::InterfaceOrientation;

// Seconds for the fades and for the backdrop growing or shrinking.
constexpr double kFadeDuration = 0.4;
// Seconds for the slides; the banner picture's drop takes this for a whole window height.
constexpr double kSlideDuration = 0.8;
constexpr const char* kMoveInKey = "AdMobModalMoveIn";


// 20% white at 90% opacity, used for the backdrop view and for the gray mask on window pictures.
platform::Color backdropColor() { return platform::Color::colorWithWhiteAlpha(0.2, 0.9); }


// Where the window leaves to on the slide-out: by its own height or width toward the
// user's bottom edge.
platform::Rect exitFrame(platform::Rect frame, InterfaceOrientation orientation) {
    // A 320 by 480 portrait frame goes to y 480, just below the screen; upside down, it goes to y
    // -480.
    switch (orientation) {
    case InterfaceOrientation::Portrait: frame.origin.y = frame.size.height; break;
    case InterfaceOrientation::PortraitUpsideDown: frame.origin.y = -frame.size.height; break;
    case InterfaceOrientation::LandscapeRight: frame.origin.x = -frame.size.width; break;
    case InterfaceOrientation::LandscapeLeft: frame.origin.x = frame.size.width; break;
    }
    return frame;
}

// The view's frame in its window's coordinates; also while its screen is off the window
// (a presented page took its place), from where that screen's root view stands.
platform::Rect frameInWindow(const platform::View& view) {
    auto frame = view.convertRectToView(view.bounds(), nullptr);
    if (view.window()) return frame;
    // With no window, the converted frame is taken as relative to the top ancestor, whose origin
    // is then added; a banner at 0,430 under a root at 0,20 gives 0,450.
    const platform::View* root = &view;
    while (auto above = root->superview()) root = above.get();
    frame.origin.x += root->frame().origin.x;
    frame.origin.y += root->frame().origin.y;
    return frame;
}

}  // namespace

AdMobModalViewController::AdMobModalViewController() = default;

AdMobModalViewController::~AdMobModalViewController() {
    // The observer is removed only when it was added.
    if (observingOrientation_) platform::NotificationCenter::defaultCenter().removeObserver(this);
}

std::shared_ptr<AdMobModalViewController> AdMobModalViewController::selfPage() {
    // The shared pointer to this page that callbacks capture, weakly or strongly.
    return platform::pointerCast<AdMobModalViewController>(selfController());
}

void AdMobModalViewController::commandeerScreenFromAdViewAnimationDelegate(const std::shared_ptr<AdMobView>& adView,
                                                                         int animation,
                                                                         std::weak_ptr<AdMobDelegateWrapper> delegate) {
    auto self = selfPage();
    // self_ holds the page from here until landingPageDismissed, even when the caller drops it.
    self_ = self;
    // The interstitial is kept alive while it is on screen.
    interstitialOnScreen_ = interstitialAd_.lock();
    pubDelegate_ = std::move(delegate);
    auto wrapper = pubDelegate_.lock();
    // A gone delegate means no host controller, so only an AdMob page on screen can present this
    // one.
    modalHelper_ = AdMobModalHelper::initWithPreviousViewController(wrapper ? wrapper->currentViewController() : nullptr);
    bool viewControllerRoad = modalHelper_->hasValidViewController();
    bool firstPage = modalHelper_->isFirstAdMobModal();

    // Window road only, and only when asked for. The block captures a weak pointer, so the
    // notification never keeps the page alive; the observer is removed in fadeOutDidStop or the
    // destructor.
    if (!viewControllerRoad && getOrientationNotifications_) {
        observingOrientation_ = true;
        platform::NotificationCenter::defaultCenter().addObserver(
            self, platform::kApplicationDidChangeStatusBarOrientationNotification, nullptr,
            [weak = std::weak_ptr(self)](const platform::Notification&) {
                if (auto page = weak.lock()) page->orientationChanged();
            });
    }
    // Both start from the orientation at take-over, which putStatusBarOrientationBack falls back
    // to.
    lastPublisherSupportedOrientation_ = lastAccelerometerBasedOrientation_ =
        platform::Application::sharedApplication()->statusBarOrientation();
    // True until relinquishScreenInner starts; the fade-in steps quit once it is false.
    transitioningOnScreen_ = true;

    // Only a warning; the banner is used all the same.
    if (adView && !std::dynamic_pointer_cast<AdMobViewInternal>(adView))
        platform::log("<AdMob> Warning: adView class was not right kind of class!");
    adView_ = adView;
    // Banner refreshes stop while the page is up; landingPageDismissed sets them up again.
    if (adView_ && adView_->controller()) adView_->controller()->cancelRefreshes();

    // View-controller road only: a gray-masked picture of the key window and its orientation,
    // turned later in willAnimateRotationToInterfaceOrientationDuration.
    if (viewControllerRoad && useWindowScreenshot_) {
        if (auto key = platform::Application::sharedApplication()->keyWindow()) {
            windowScreenshot_ = newScreenshotOfWindowAddGrayMask(*key, true);
            windowScreenshotOrientation_ = platform::Application::sharedApplication()->statusBarOrientation();
        }
    }
    if (!viewControllerRoad) modalHelper_->grabCurrentKeyWindow(adView_);
    // Only the bottom page tells the delegate; pages stacked on it do not.
    if (firstPage && wrapper) wrapper->willPresentFullScreenModal();

    // The status bar and the host's orientations are read before the page is presented or
    // animated.
    modalHelper_->hideStatusBarIfNeededBeforeShowing(*this);
    modalHelper_->checkPublisherSupportedOrientations();
    setAnimationType(animation);

    // Animation type 1 with the banner on a window records the banner's frame. On the window road,
    // a backdrop starts there and grows to the screen. On the view-controller road, as the first
    // page, the banner is drawn into a picture and hidden until fadeOutDidStop drops the picture
    // back.
    if (transitionAnimation_ == 1 && adView_ && adView_->window()) {
        originalAdViewFrame_ = frameInWindow(*adView_);
        if (!viewControllerRoad) {
            background_ = std::make_shared<platform::View>(originalAdViewFrame_);
        } else if (modalHelper_->isSafeToDoSlidesToTopAnimation()) {
            // The banner's picture stands in for it until the page is gone.
            platform::GraphicsBeginImageContext(adView_->bounds().size);
            adView_->layer().renderInContext(*platform::GraphicsGetCurrentContext());
            screenshotOfAd_ = std::make_shared<platform::ImageView>(platform::GraphicsGetImageFromCurrentImageContext());
            platform::GraphicsEndImageContext();
            adView_->setHidden(true);
        }
    }

    if (viewControllerRoad) {
        // Type 2 slides up from the bottom; every other type cross-dissolves.
        setModalTransitionStyle(transitionAnimation_ == 2 ? platform::ModalTransitionStyle::CoverVertical
                                                          : platform::ModalTransitionStyle::CrossDissolve);
        modalHelper_->presentModalViewController(self);
        // Resized after presenting, when the sheet's superviews exist.
        resizeFormSheetIfNeeded();
    } else if (!modalHelper_->hasModalWindow()) {
        modalHelper_->createModalWindow(self);
    }

    auto pageView = view();
    // The content view fills the page view, resizes with it and clips its children. Both are
    // clear, so the backdrop or window behind shows through.
    modalContentView_ = std::make_shared<platform::View>(pageView->bounds());
    modalContentView_->setAutoresizingMask(platform::ViewAutoresizing::FlexibleWidth | platform::ViewAutoresizing::FlexibleHeight);
    modalContentView_->setOpaque(false);
    modalContentView_->setBackgroundColor(platform::Color::clearColor());
    modalContentView_->setClipsToBounds(true);
    pageView->setOpaque(false);
    pageView->setBackgroundColor(platform::Color::clearColor());
    pageView->addSubview(modalContentView_);
    loadViewWithBounds(pageView->bounds());

    // The page underneath is told before any animation starts.
    modalHelper_->willTakeAwayControl();
    // With the delay set, startInAnimation is left to be called later.
    if (!delayAdStartAnimation_) startInAnimation();
    // Once it has taken over, this page goes first when the page underneath is given back
    // (a page underneath that leaves as it is taken over, like a video that ends then, does
    // not take this one with it).
    if (modalHelper_)
        if (const auto& below = modalHelper_->previousAdMobModalViewController()) below->child_ = self;
}

// Runs `changes` inside one animation block. Ease-out and starting from the current state apply
// only when easeOut is set. The stop callback holds a weak pointer and calls `didStop` only while
// the page still exists.
void AdMobModalViewController::animateWithID(const std::string& animationID, double duration,
                                             void (AdMobModalViewController::*didStop)(),
                                             const std::function<void()>& changes, bool easeOut) {
    platform::View::beginAnimationsContext(animationID, nullptr);
    platform::View::setAnimationDuration(duration);
    if (easeOut) {
        platform::View::setAnimationCurve(platform::ViewAnimationCurve::EaseOut);
        platform::View::setAnimationBeginsFromCurrentState(true);
    }
    platform::View::setAnimationDelegate(selfController());
    platform::View::setAnimationDidStopSelector([weak = std::weak_ptr(selfPage()), didStop](const std::string&, bool, void*) {
        if (auto page = weak.lock()) ((*page).*didStop)();
    });
    changes();
    platform::View::commitAnimations();
}

void AdMobModalViewController::startInAnimation() {
    // On the view-controller road, presentation does the animating, so appearing finishes at once.
    if (modalHelper_->hasValidViewController()) {
        landingPageWillAppear();
        modalContentView_->setAlpha(1);
        fadeInDidStop();
        return;
    }
    auto fadeIn = [this] {
        if (!transitioningOnScreen_) return;  // given back before it came in
        landingPageWillAppear();
        // The window and content start transparent and animate to full opacity.
        modalHelper_->setModalAlpha(0);
        modalContentView_->setAlpha(0);
        modalHelper_->showModal();
        animateWithID("LandingPageFadeIn", kFadeDuration, &AdMobModalViewController::fadeInDidStop, [this] {
            modalHelper_->setModalAlpha(1);
            modalContentView_->setAlpha(1);
        });
    };
    // Type 2 shows the window at once and moves the content in with a layer transition. Its end
    // reaches fadeInDidStop through animationDidStopFinished.
    if (transitionAnimation_ == 2) {
        landingPageWillAppear();
        modalHelper_->showModal();
        modalContentView_->setAlpha(1);
        auto moveIn = platform::TransitionAnimation::animation();
        moveIn->type = "moveIn";
        moveIn->subtype = "fromTop";
        moveIn->duration = kSlideDuration;
        moveIn->timingFunction = "easeOut";
        moveIn->delegate = platform::pointerCast<platform::AnimationDelegate>(selfPage());
        modalContentView_->layer().addAnimation(moveIn, kMoveInKey);
    } else if (transitionAnimation_ == 1 && background_) {
        background_->setBackgroundColor(backdropColor());
        background_->setAutoresizingMask(platform::ViewAutoresizing::FlexibleWidth | platform::ViewAutoresizing::FlexibleHeight);
        // The backdrop goes on top of the banner's window and grows from the banner's frame to the
        // screen before the fade-in.
        if (auto bannerWindow = adView_ ? adView_->window() : nullptr) bannerWindow->addSubview(background_);
        platform::View::beginAnimationsContext("AdMobModalBackgroundExpand", nullptr);
        platform::View::setAnimationDuration(kFadeDuration);
        platform::View::setAnimationDelegate(selfController());
        platform::View::setAnimationDidStopSelector([weak = std::weak_ptr(selfPage()), fadeIn](const std::string&, bool, void*) {
            // fadeIn is run only while the page still exists.
            if (weak.lock()) fadeIn();
        });
        background_->setFrame(platform::Screen::bounds());
        platform::View::commitAnimations();
    } else {
        fadeIn();
    }
}

// The layer transition's end; the finished flag is ignored.
void AdMobModalViewController::animationDidStopFinished(platform::Animation&, bool) { fadeInDidStop(); }

void AdMobModalViewController::fadeInDidStop() {
    // A page given back while it was coming in (a canvas that failed at once) never appears.
    if (!transitioningOnScreen_) return;
    // Engagement is timed from the bottom page's appearance only.
    if (modalHelper_->isFirstAdMobModal()) commandeerTime_ = platform::Clock::now();
    // Registered as the on-screen page so that later pages stack on it.
    AdMobModalHelper::setOnScreenModalViewController(selfPage());
    view()->setUserInteractionEnabled(true);
    appeared_ = true;
    if (firstAppearance_) {
        firstAppearance_ = false;
        // On the window road, the bottom page's first appearance turns the view to the current
        // status-bar orientation and refits the content.
        if (!modalHelper_->hasValidViewController() && modalHelper_->isFirstAdMobModal()) {
            orientationChanged();
            modalContentView_->setFrame(view()->bounds());
        }
    }
    landingPageDidAppear();
    // Only the bottom page tells the delegate it has presented.
    if (modalHelper_->isFirstAdMobModal())
        if (auto wrapper = pubDelegate()) wrapper->didPresentFullScreenModal();
}

void AdMobModalViewController::relinquishScreen() {
    if (!platform::RunLoop::isMainThread()) {
        // The posted block holds a strong pointer, so the page lives until the block runs.
        platform::RunLoop::main().post([page = selfPage()] { page->relinquishScreenInner(); });
        return;
    }
    relinquishScreenInner();
}

void AdMobModalViewController::relinquishScreenInner() {
    if (!transitioningOnScreen_ || !modalHelper_) return;  // already being given back
    // A page still over this one goes first, with all its calls; this one follows once that
    // page is dismissed.
    if (auto child = child_.lock(); child && child->modalHelper_) {
        // The flag makes the child's landingPageDismissed call back into this page.
        giveBackAfterChild_ = true;
        child->relinquishScreenInner();
        return;
    }
    giveBackAfterChild_ = false;
    transitioningOnScreen_ = false;
    // Read and cleared at once, so the engagement below counts only a page that appeared.
    bool appeared = std::exchange(appeared_, false);
    modalHelper_->showStatusBarIfNeededWhenDismissing(*this);
    landingPageWillDisappear();
    view()->setUserInteractionEnabled(false);
    // Only the bottom page records engagement on the banner's current ad and tells the delegate it
    // will dismiss.
    if (modalHelper_->isFirstAdMobModal()) {
        if (adView_ && adView_->controller())
            if (auto& ad = adView_->controller()->currentlyDisplayedAd())
                // A page that never finished appearing was never looked at.
                ad->setEngagementInterval(appeared ? platform::Clock::now() - commandeerTime_ : 0);
        if (auto wrapper = pubDelegate()) wrapper->willDismissFullScreenModal();
    }
    modalHelper_->willGiveBackControl();

    // On the view-controller road, the dismissal in landingPageDismissed animates, so this step
    // ends at once.
    if (modalHelper_->hasValidViewController()) {
        fadeOutDidStop();
    } else if (transitionAnimation_ == 2) {
        // The slide-out follows the status-bar orientation toward the user's bottom edge. The
        // block, captured by reference, runs before animateWithID returns.
        auto orientation = platform::Application::sharedApplication()->statusBarOrientation();
        auto window = modalHelper_->modalWindow();
        animateWithID("LandingPageSlideOut", kSlideDuration, &AdMobModalViewController::fadeOutDidStop,
                      [&] { modalHelper_->setModalFrame(exitFrame(window->frame(), orientation)); }, true);
    } else {
        animateWithID("LandingPageFadeOut", kFadeDuration, &AdMobModalViewController::fadeOutDidStop, [this] {
            // The window and content fade out; the backdrop is set to the page view's frame in the
            // same animation.
            modalHelper_->setModalAlpha(0);
            modalContentView_->setAlpha(0);
            if (background_) background_->setFrame(view()->frame());
        });
    }
}

void AdMobModalViewController::fadeOutDidStop() {
    bool windowRoad = !modalHelper_->hasValidViewController();
    // Window road only; on the other road, the presenter still shows the content.
    if (windowRoad) modalContentView_->removeFromSuperview();
    // The status-bar orientation is put back except on the pad idiom.
    if (!AdMobUtil::userInterfaceIdiomIsPad()) putStatusBarOrientationBack();
    modalHelper_->showStatusBarIfNeededWhenDismissing(*this);
    if (observingOrientation_) {
        platform::NotificationCenter::defaultCenter().removeObserver(this);
        observingOrientation_ = false;
    }
    // The window that showed before the page becomes key again.
    if (windowRoad) modalHelper_->showPreviousWindow();

    // Three endings, each reaching landingPageDismissed: the backdrop shrinks back onto the
    // banner, the banner picture drops into place, or nothing animates.
    if (background_ && adView_) {
        animateWithID("AdMobModalBackgroundShrink", kFadeDuration, &AdMobModalViewController::landingPageDismissed,
                      [this] { background_->setFrame(frameInWindow(*adView_)); });
    } else if (screenshotOfAd_ && adView_ && isViewLoaded() && view()->window()) {
        // The picture comes down from the top of the screen into the banner's place, over
        // the page that is still presented there.
        auto window = view()->window();
        auto target = frameInWindow(*adView_);
        screenshotOfAd_->setFrame(platform::Rect(target.origin.x, 0, target.size.width, target.size.height));
        window->addSubview(screenshotOfAd_);
        double height = window->bounds().size.height;
        // With a 480-high window and the banner at y 430, the drop takes 0.8 × 430 / 480 ≈ 0.72 s.
        // A zero-height window gives 0.
        double duration = height > 0 ? kSlideDuration * std::abs(target.origin.y) / height : 0;
        animateWithID("AdMobModalAdMoveToTop", duration, &AdMobModalViewController::landingPageDismissed,
                      [&] { screenshotOfAd_->setFrame(target); }, true);
    } else {
        landingPageDismissed();
    }
}

void AdMobModalViewController::putStatusBarOrientationBack() {
    // The first choice is the last orientation that matched the device, when it differs and the
    // host supports it. Otherwise, the last host-supported orientation is restored when the
    // current one is unsupported, or always with alwaysGoBack_. Opened in portrait and turned to
    // an unsupported LandscapeLeft, both last values stay or become LandscapeLeft and Portrait, so
    // the bar goes back to Portrait.
    auto app = platform::Application::sharedApplication();
    auto current = app->statusBarOrientation();
    if (lastAccelerometerBasedOrientation_ != current && modalHelper_->isPublisherSupportedOrientation(lastAccelerometerBasedOrientation_))
        app->setStatusBarOrientation(lastAccelerometerBasedOrientation_);
    else if ((current != lastPublisherSupportedOrientation_ && !modalHelper_->isPublisherSupportedOrientation(current)) ||
             alwaysGoBack_)
        app->setStatusBarOrientation(lastPublisherSupportedOrientation_);
}

void AdMobModalViewController::landingPageDismissed() {
    // The page stays alive through this whole function, even after self_ is reset.
    auto keepAlive = selfPage();
    // Copied because modalHelper_ is reset before the last steps use the helper.
    auto helper = modalHelper_;
    if (helper->isFirstAdMobModal())
        if (auto wrapper = pubDelegate()) wrapper->didDismissFullScreenModal();
    if (adView_ && adView_->controller()) adView_->controller()->setupRefresh();
    if (background_) background_->removeFromSuperview();
    background_.reset();
    if (screenshotOfAd_) screenshotOfAd_->removeFromSuperview();
    screenshotOfAd_.reset();
    // The banner hidden for its picture shows again.
    if (adView_) adView_->setHidden(false);
    adView_.reset();
    // The stack is popped before dismissing, so the parent is the on-screen page again.
    helper->popOnScreenModalViewController();
    if (helper->hasValidViewController()) {
        // A parent that leaves too is not left behind: this page is not dismissed alone, and
        // dismissParentIfNeeded gives the parent back instead.
        if (!helper->parentWillPop()) helper->dismissModalViewController(keepAlive);
    } else {
        // On the window road, the view leaves the window and the window is torn down.
        view()->removeFromSuperview();
        helper->teardownModal();
    }
    helper->dismissParentIfNeeded();
    landingPageDidDisappear();
    modalHelper_.reset();
    interstitialOnScreen_.reset();
    // A parent that waited for this child now gives back its own screen.
    if (const auto& below = helper->previousAdMobModalViewController(); below && below->giveBackAfterChild_)
        below->relinquishScreenInner();
    // Released last, after everything else here has used the page.
    self_.reset();
}

void AdMobModalViewController::landingPageWillAppear() {
    if (auto interstitial = interstitialAd()) interstitial->notify(&AdMobInterstitialDelegate::interstitialWillAppear);
}

void AdMobModalViewController::landingPageDidAppear() {
    // The interstitial is recorded only once the page has fully appeared.
    if (auto interstitial = interstitialAd()) {
        interstitial->record();
        interstitial->notify(&AdMobInterstitialDelegate::interstitialDidAppear);
    }
}

void AdMobModalViewController::landingPageWillDisappear() {
    if (auto interstitial = interstitialAd()) interstitial->notify(&AdMobInterstitialDelegate::interstitialWillDisappear);
}

void AdMobModalViewController::landingPageDidDisappear() {
    if (auto interstitial = interstitialAd()) interstitial->notify(&AdMobInterstitialDelegate::interstitialDidDisappear);
}

bool AdMobModalViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) {
    // 0 allows both portraits and 1 both landscapes. Any other value allows all, except that a pad
    // form sheet follows the host's answers.
    switch (allowedOrientations_) {
    case 0: return orientation == InterfaceOrientation::Portrait || orientation == InterfaceOrientation::PortraitUpsideDown;
    case 1: return platform::isLandscape(orientation);
    default:
        if (AdMobUtil::userInterfaceIdiomIsPad() && modalPresentationStyle() == platform::ModalPresentationStyle::FormSheet)
            return modalHelper_ && modalHelper_->isPublisherSupportedOrientation(orientation);
        return true;
    }
}

void AdMobModalViewController::willAnimateRotationToInterfaceOrientationDuration(InterfaceOrientation orientation,
                                                                                double duration) {
    platform::ViewController::willAnimateRotationToInterfaceOrientationDuration(orientation, duration);
    // The window picture is recentred in the content and turned to stay upright as the screen was
    // when it was taken.
    if (!windowScreenshot_ || !modalContentView_) return;
    auto area = modalContentView_->bounds();
    windowScreenshot_->setTransform(platform::AffineTransform());
    windowScreenshot_->setCenter({area.midX(), area.midY()});
    windowScreenshot_->setTransform(
        platform::AffineTransform::makeRotation(windowScreenshotAngle(windowScreenshotOrientation_, orientation)));
}

double AdMobModalViewController::windowScreenshotAngle(InterfaceOrientation taken, InterfaceOrientation current) {
    static constexpr InterfaceOrientation kCycle[] = {InterfaceOrientation::Portrait, InterfaceOrientation::LandscapeRight,
                                                      InterfaceOrientation::PortraitUpsideDown,
                                                      InterfaceOrientation::LandscapeLeft};
    auto place = [](InterfaceOrientation orientation) {
        return int(std::find(std::begin(kCycle), std::end(kCycle), orientation) - std::begin(kCycle));
    };
    // Cycle places are Portrait 0, LandscapeRight 1, upside down 2, LandscapeLeft 3. Taken in
    // Portrait and now LandscapeRight gives steps 3 and angle 3π/2. Taken and current both
    // LandscapeRight give steps 0 and angle -π/2.
    int steps = (place(taken) - place(current) + 4) % 4;
    return -angleFromPortrait(taken) + steps * std::numbers::pi / 2;
}

void AdMobModalViewController::dismissModalViewControllerAnimated(bool animated) {
    platform::ViewController::dismissModalViewControllerAnimated(animated);
    // The custom form-sheet size is applied again after the base dismissal.
    resizeFormSheetIfNeeded();
}

void AdMobModalViewController::resizeFormSheetIfNeeded() {
    if (!AdMobUtil::userInterfaceIdiomIsPad() || modalPresentationStyle() != platform::ModalPresentationStyle::FormSheet) return;
    if (resizeFormSheetSize_.width == 0 || resizeFormSheetSize_.height == 0 || !isViewLoaded()) return;
    auto sheet = view()->superview();
    auto around = sheet ? sheet->superview() : nullptr;
    if (!around) return;
    auto bounds = around->bounds();
    // The sheet is centred in its container: a 768 by 1024 container and a 540 by 620 size give
    // origin 114,202.
    sheet->setFrame(platform::Rect((bounds.size.width - resizeFormSheetSize_.width) * 0.5,
                                   (bounds.size.height - resizeFormSheetSize_.height) * 0.5, resizeFormSheetSize_.width,
                                   resizeFormSheetSize_.height));
}

platform::Rect AdMobModalViewController::convertApplicationFrameToOrientation(const platform::Rect& frame,
                                                                            InterfaceOrientation orientation) {
    auto screen = platform::Screen::bounds();
    // With a 320 by 480 screen, a LandscapeRight application frame of 20,0,300,480 becomes
    // 0,0,480,300.
    switch (orientation) {
    case InterfaceOrientation::Portrait: return frame;
    case InterfaceOrientation::PortraitUpsideDown:
        return platform::Rect(screen.maxX() - frame.maxX(), screen.maxY() - frame.maxY(), frame.size.width, frame.size.height);
    case InterfaceOrientation::LandscapeRight:
        return platform::Rect(frame.minY() - screen.minY(), screen.maxX() - frame.maxX(), frame.size.height, frame.size.width);
    case InterfaceOrientation::LandscapeLeft:
        return platform::Rect(screen.maxY() - frame.maxY(), frame.minX() - screen.minX(), frame.size.height, frame.size.width);
    }
    return frame;
}

std::optional<std::string> AdMobModalViewController::stringFromUIInterfaceOrientation(int orientation) {
    static const char* const kNames[] = {"Portrait", "PortraitUpsideDown", "LandscapeRight", "LandscapeLeft", "FaceUp", "FaceDown"};
    // Values 1 to 6 map to the names in order, so 3 gives "LandscapeRight"; anything else gives
    // nullopt.
    if (orientation < 1 || orientation > 6) return std::nullopt;
    return std::string(kNames[orientation - 1]);
}

std::shared_ptr<platform::ImageView> AdMobModalViewController::newScreenshotOfWindowAddGrayMask(platform::Window& window,
                                                                                              bool addGrayMask) {
    auto size = window.bounds().size;
    platform::GraphicsBeginImageContext(size);
    auto context = platform::GraphicsGetCurrentContext();
    // The window's layer is drawn at the window's size; the gray mask is painted over the whole
    // picture.
    window.layer().renderInContext(*context);
    if (addGrayMask) {
        context->setFillColor(backdropColor());
        context->fillRect(platform::Rect(0, 0, size.width, size.height));
    }
    auto picture = std::make_shared<platform::ImageView>(platform::GraphicsGetImageFromCurrentImageContext());
    platform::GraphicsEndImageContext();
    picture->setOpaque(true);
    return picture;
}

double AdMobModalViewController::angleFromPortrait(InterfaceOrientation orientation) {
    switch (orientation) {
    case InterfaceOrientation::PortraitUpsideDown: return std::numbers::pi;
    case InterfaceOrientation::LandscapeRight: return std::numbers::pi / 2;
    case InterfaceOrientation::LandscapeLeft: return -std::numbers::pi / 2;
    case InterfaceOrientation::Portrait: break;
    }
    // Portrait gives 0.
    return 0;
}

void AdMobModalViewController::rotateFullScreenView(platform::View& view, InterfaceOrientation orientation) {
    auto frame = platform::Screen::applicationFrame();
    // The transform is cleared before centring, so the centre is set on the unturned view; the
    // bounds take the turned size. For LandscapeLeft with application frame 0,20,320,460, the
    // centre is 160,250, the angle -π/2 and the bounds 460 by 320.
    view.setTransform(platform::AffineTransform());
    view.setCenter({frame.midX(), frame.midY()});
    view.setTransform(platform::AffineTransform::makeRotation(angleFromPortrait(orientation)));
    auto rotated = convertApplicationFrameToOrientation(frame, orientation);
    view.setBounds(platform::Rect(0, 0, rotated.size.width, rotated.size.height));
    view.setNeedsDisplay();
}

void AdMobModalViewController::orientationChanged() {
    if (!platform::RunLoop::isMainThread()) {
        platform::RunLoop::main().post([page = selfPage()] { page->orientationChanged(); });
        return;
    }
    // Once dismissed, the helper is gone and nothing more is done.
    if (!modalHelper_) return;
    auto current = platform::Application::sharedApplication()->statusBarOrientation();
    // Updated only when the device orientation maps to the status-bar orientation.
    if (auto device = platform::interfaceOrientationFor(platform::deviceOrientation()); device && *device == current)
        lastAccelerometerBasedOrientation_ = current;
    // Only host-supported orientations are tracked, and the page underneath is told when it asks.
    if (shouldTrackOrientation_ && modalHelper_->isPublisherSupportedOrientation(current)) {
        lastPublisherSupportedOrientation_ = current;
        auto below = modalHelper_->previousAdMobModalViewController();
        if (below && below->wantsToTrackChildOrientationChange()) below->trackOrientation(current);
    }
    // The view is turned by hand only off the pad idiom and when this page allows the orientation.
    if (shouldChangeOrientation_ && shouldAutorotateToInterfaceOrientation(current) && !AdMobUtil::userInterfaceIdiomIsPad())
        rotateFullScreenView(*view(), current);
    orientationDidChangeTo(current);
    auto onScreen = AdMobModalHelper::onScreenModalViewController();
    // On system 3.0 and later, the bottom window-road page forwards the change to the page on top.
    // Pages stacked on it are presented by it and add no observer of their own.
    if (modalHelper_->version() >= 3.0f && modalHelper_->isFirstAdMobModal() && !modalHelper_->hasValidViewController() &&
        onScreen && onScreen.get() != this)
        onScreen->orientationChanged();
}
