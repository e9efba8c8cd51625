/*
 * Runs one cached ad inside a MedialetsAdView: it builds the ad from a dictionary, puts its view
 * into the ad view (or the first app window), and keeps a MedialetsEvent that records how the ad
 * ended. That event is posted in notifications the shared analytics manager observes. Load goes
 * through loadResourcesFromDict, then loadAdViewController and recordLoad, which set loaded_ and
 * the event. unloadAdViewController, reached directly, at the end of hideAd's fade or on app
 * termination, settles the exit code, posts the viewed notice and drops the ad. Clicks pause touch
 * capture and go to the ad view or a mini-browser. Expansion uses an installed modal hook or
 * animates the ad view's frame.
 */
#include "src/ads/medialets/ads/medialets_ad_view_controller.h"

#include "platform/foundation/class_registry.h"
#include "platform/foundation/date.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/application.h"
#include "platform/ui/screen.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"
#include "src/ads/medialets/ads/medialets_ad_pages.h"
#include "src/ads/medialets/ads/medialets_ad_server.h"
#include "src/ads/medialets/ads/medialets_ad_view.h"
#include "src/ads/medialets/ads/medialets_app_windows.h"
#include "src/ads/medialets/ads/mm_cached_ad.h"
#include "src/ads/medialets/ads/mm_touch_tracking.h"
#include "src/ads/medialets/analytics/medialets_analytics_manager.h"
#include "src/ads/medialets/analytics/medialets_event.h"

namespace {

// The name under which the delayed re-enable of touch capture is scheduled.
constexpr const char* kEnableTouchCaptureSelector = "enableTouchCapture";
// The number of seconds touch capture stays off after a click-through.
constexpr double kTouchCapturePauseAfterClick = 2.0;
constexpr double kResizingAnimationSeconds = 0.5;

}  // namespace

MedialetsAdViewController::MedialetsAdViewController()
    : terminationObserver_(std::make_shared<int>(0)) {
    auto manager = MedialetsAnalyticsManager::sharedInstance();
    // The manager watches only the viewed notification from this controller's address, and it is
    // held weakly.
    manager->observeNotificationsFromObject(prodNotifications(), static_cast<const void*>(this));
    trackingManager_ = manager;
}

MedialetsAdViewController::~MedialetsAdViewController() {
    stopMonitoringVisibility();
    platform::RunLoop::main().cancelPerforms(this);
    // The tracker's observation names this controller's address, which a later object may reuse.
    if (auto manager = trackingManager_.lock())
        manager->stopObservingNotificationsFromObject(prodNotifications(), static_cast<const void*>(this));
}

std::vector<std::string> MedialetsAdViewController::notifications() {
    return {kMMADDidLoad,   kMMADDidUnload,     kMMADWasTouched,          kMMADDidTimeout,
            kMMADDidAppear, kMMADDidDisappear, kMMADAdViewedNotification};
}

// Only the viewed notice is watched by the analytics manager; notifications() lists every name
// posted.
std::vector<std::string> MedialetsAdViewController::prodNotifications() { return {kMMADAdViewedNotification}; }

void MedialetsAdViewController::registerFactory(const std::string& className,
                                                std::function<std::shared_ptr<MedialetsAdViewController>()> factory) {
    platform::ClassRegistry::registerClass<MedialetsAdViewController>(className, std::move(factory));
}

std::shared_ptr<MedialetsAdViewController> MedialetsAdViewController::selfAdViewController() {
    return platform::pointerCast<MedialetsAdViewController>(selfController());
}

void MedialetsAdViewController::postNotification(const std::string& name) {
    platform::Value userInfo;
    // The event goes under MMAdEventKey only when there is one; otherwise userInfo stays a null
    // value.
    if (event_)
        userInfo = platform::Value::dictionary({{MMAdEventKey, platform::Value(std::make_shared<MedialetsEventValue>(event_))}});
    platform::NotificationCenter::defaultCenter().post(name, platform::pointerCast<void>(selfAdViewController()),
                                                       std::move(userInfo));
}

// ---- Resources and accessors

void MedialetsAdViewController::loadResourcesFromDict(const platform::Value& dictionary) {
    // A null dictionary leaves any current ad in place.
    if (!dictionary.isNull()) ad_ = MMCachedAd::initWithDictionary(dictionary);
}

std::optional<std::string> MedialetsAdViewController::getPath() const {
    return ad_ ? ad_->path() : std::nullopt;
}

unsigned MedialetsAdViewController::adType() const { return ad_ ? ad_->adType : 0; }

void MedialetsAdViewController::setAdView(const std::shared_ptr<MedialetsAdView>& adView) {
    // Setting the same view again does nothing. Otherwise, with an ad loaded, the controller's
    // view leaves its old parent; it is put back only by recordLoad.
    if (adView_.lock() == adView) return;
    if (ad_ && isViewLoaded()) view()->removeFromSuperview();
    adView_ = adView;
    monitorVisibility();
}

// ---- Installing and removing

void MedialetsAdViewController::loadAdViewController() {
    auto adView = adView_.lock();
    if (!ad_) {
        // With no ad, the ad view is asked to load one instead.
        if (adView)
            adView->loadAd();
        else
            MedialetsAnalyticsManager::logDebug("-loadAdViewController called with no ad and no adView.");
        return;
    }
    recordLoad(true);
}

// With installView false, the load is recorded without adding the view anywhere.
void MedialetsAdViewController::recordLoad(bool installView) {
    if (!ad_) return;
    auto adView = adView_.lock();
    clickThroughURLString_ = ad_->clickThroughURLString;
    event_ = std::make_shared<MedialetsEvent>(MMAdViewedKey);
    event_->setStringForKey(ad_->adID.value_or(""), MMAdIDKey);
    event_->setNumberForKey(MMAdExit::Loaded, MMAdExitKey);

    if (adView) {
        if (installView) adView->addSubview(view());
        // The slot key is used when the view has one; otherwise a name is derived from the slot
        // type.
        event_->setStringForKey(adView->adSlotKey() ? *adView->adSlotKey()
                                                    : MedialetsAdServer::nameForSlotType(adView->adSlotType()),
                                MMAdSlotKey);
        event_->setStringForKey(platform::format("%d", ad_->adVersion), MMAdVersionKey);
    } else if (auto window = medialets::firstWindow(); window && installView) {
        window->addSubview(view());
    }

    loaded_ = true;
    postNotification(kMMADDidLoad);
    // The closure holds the controller weakly so the registration does not keep it alive, and
    // unload removes it through terminationObserver_.
    platform::NotificationCenter::defaultCenter().addObserver(
        terminationObserver_, platform::kApplicationWillTerminateNotification, nullptr,
        [weak = std::weak_ptr(selfAdViewController())](const platform::Notification&) {
            if (auto self = weak.lock()) self->appWillTerminate();
        });
}

void MedialetsAdViewController::unloadAdViewController() {
    // The loaded_ flag makes a second unload a no-op, for example when the fade ends after
    // termination has already unloaded.
    if (!loaded_) return;
    // This keeps the controller alive to the end even if a step below releases its other owners.
    auto keep = selfAdViewController();
    loaded_ = false;
    // trackAdEvent must run before ad_ is reset, because it returns early without an ad.
    trackAdEvent();
    disableTouchCapture();
    stopMonitoringVisibility();
    if (isViewLoaded()) view()->removeFromSuperview();
    if (modalAdVC_) {
        if (auto webView = modalAdVC_->getWebView()) webView->stopLoading();
    }
    platform::NotificationCenter::defaultCenter().removeObserver(terminationObserver_.get(),
                                                                 platform::kApplicationWillTerminateNotification);
    postNotification(kMMADDidUnload);
    clickThroughURLString_.reset();
    ad_.reset();
}

void MedialetsAdViewController::trackAdEvent() {
    if (!ad_ || !event_) return;
    int exit = event_->numberForKey(MMAdExitKey).intValue();
    // An unset exit (0) or Loaded becomes Unloaded. Dismissed, ClickThrough and Terminated are
    // kept, so appWillTerminate's value survives the unload it triggers.
    if (exit == 0 || exit == MMAdExit::Loaded) event_->setNumberForKey(MMAdExit::Unloaded, MMAdExitKey);
    postNotification(kMMADAdViewedNotification);
}

void MedialetsAdViewController::appWillTerminate() {
    if (event_) event_->setNumberForKey(MMAdExit::Terminated, MMAdExitKey);
    unloadAdViewController();
}

void MedialetsAdViewController::hideAd() {
    auto adView = adView_.lock();
    // The fade to alpha 0 unloads the controller when the animation stops, through a weak capture.
    platform::View::beginAnimationsContext("", nullptr);
    platform::View::setAnimationDelegate(std::weak_ptr<void>(selfAdViewController()));
    platform::View::setAnimationDidStopSelector(
        [weak = std::weak_ptr(selfAdViewController())](const std::string&, bool, void*) {
            if (auto self = weak.lock()) self->unloadAdViewController();
        });
    if (adView) adView->setAlpha(0);
    platform::View::commitAnimations();
}

void MedialetsAdViewController::dismissAd() {
    auto adView = adView_.lock();
    auto delegate = adView ? adView->delegate() : nullptr;
    // A delegate can answer nothing to leave the choice to the default. No delegate or no answer
    // means the ad hides.
    std::optional<bool> shouldHide = delegate ? delegate->adViewShouldHide(*adView) : std::nullopt;
    if (shouldHide.value_or(true)) hideAd();
    // The exit is set after the hide starts; trackAdEvent keeps Dismissed because it replaces only
    // 0 or Loaded.
    if (event_) event_->setNumberForKey(MMAdExit::Dismissed, MMAdExitKey);
}

void MedialetsAdViewController::adDidFinishRendering() {
    auto adView = adView_.lock();
    if (!adView) return;
    if (auto delegate = adView->delegate()) delegate->adViewDidFinishRendering(*adView);
}

// ---- Clicks and touches

void MedialetsAdViewController::performTouchAction() { performClickThrough(); }

void MedialetsAdViewController::performClickThrough() {
    // A missing or empty URL does nothing and leaves touch capture as it was.
    if (!clickThroughURLString_ || clickThroughURLString_->empty()) return;
    disableTouchCapture();
    performClickThrough(*clickThroughURLString_);
    // Capture returns after two seconds, and only if the controller still exists.
    platform::RunLoop::main().performAfterDelay(this, kEnableTouchCaptureSelector, kTouchCapturePauseAfterClick,
                                                [weak = std::weak_ptr(selfAdViewController())] {
                                                    if (auto self = weak.lock()) self->enableTouchCapture();
                                                });
}

void MedialetsAdViewController::performClickThrough(const std::string& url) {
    auto adView = adView_.lock();
    // When the ad view accepts, the URL opens in the mini-browser with no clicked notice.
    // Otherwise the URL is recorded and the clicked notice is posted.
    if (adView && adView->adVCClickedThroughToNavigationType(*this, url, 0)) {
        showClickThroughInMiniBrowser(url);
        return;
    }
    if (event_) event_->setStringForKey(url, MMAdUrlStringKey);
    postNotification(kMMADAdClickedNotification);
}

void MedialetsAdViewController::showClickThroughInMiniBrowser(const std::string& url) {
    if (event_) event_->setNumberForKey(MMAdExit::ClickThrough, MMAdExitKey);
    auto application = platform::Application::sharedApplication();
    // Interaction stays blocked while the browser comes up.
    application->beginIgnoringInteractionEvents();
    const auto& show = MedialetsAdPages::installed().showEmbeddedBrowser;
    // The browser ends the ignoring once it is up; without one nothing else would.
    if (!show || !show(url, ad_ ? ad_->adID : std::nullopt, adView_.lock(), event_))
        application->endIgnoringInteractionEvents();
}

void MedialetsAdViewController::dismissEmbeddedBrowser() {
    if (const auto& dismiss = MedialetsAdPages::installed().dismissEmbeddedBrowser) dismiss(*this);
}

bool MedialetsAdViewController::launchAnotherApp(const std::string& url, const std::optional<std::string>&) {
    auto application = platform::Application::sharedApplication();
    // The URL opens only when the application says it can; the second argument is ignored.
    return application->canOpenURL(url) && application->openURL(url);
}

bool MedialetsAdViewController::downloadNewAdIntoBrowser(const std::string& adID,
                                                         const std::optional<std::string>& parentID) {
    auto adView = adView_.lock();
    if (!adView) return false;
    // Loading the new ad unloads this controller (its ad goes): the IDs are copied first.
    auto keep = selfAdViewController();
    std::string child = adID;
    std::optional<std::string> parent = parentID;
    // When the current ad has an ID, it replaces the given parentID, and the child ID is recorded
    // on the event.
    if (ad_ && ad_->adID) {
        if (event_) event_->setStringForKey(child, MMAdChildAdID);
        parent = ad_->adID;
    }
    return adView->loadAdWithIDParentID(child, parent);
}

void MedialetsAdViewController::viewGotTouchInRect(platform::View&, const platform::Rect&) {
    postNotification(kMMADWasTouched);
    // Every captured touch posts the touched notice and tries a click-through.
    performTouchAction();
}

void MedialetsAdViewController::enableTouchCapture() {
    auto controllerView = view();
    // The controller is registered to hear touches anywhere in its view's bounds.
    MMTouchTracking::tellObjectAboutTouchInRectOfView(selfAdViewController(), controllerView->bounds(), *controllerView);
}

void MedialetsAdViewController::disableTouchCapture() {
    if (isViewLoaded()) MMTouchTracking::ignoreTouchesInView(*view());
}

void MedialetsAdViewController::touchCaptureTrackingRectChangedFrom(const platform::Rect& oldBounds) {
    if (!isViewLoaded()) return;
    auto controllerView = view();
    // Unchanged bounds need no change. Otherwise the old rect is dropped before the new one is
    // registered.
    if (controllerView->bounds() == oldBounds) return;
    MMTouchTracking::ignoreTouchesInRectOfView(oldBounds, *controllerView);
    MMTouchTracking::tellObjectAboutTouchInRectOfView(selfAdViewController(), controllerView->bounds(), *controllerView);
}

// ---- Expansion

void MedialetsAdViewController::expandAd() { expandWithTimeKey(MMAdExpandKey); }
void MedialetsAdViewController::expandAdExternal() { expandWithTimeKey(MMAdAppForceExpandKey); }

void MedialetsAdViewController::expandWithTimeKey(const char* key) {
    // The call is refused when a modal controller is already held, when there is no ad, or when
    // the ad has no expanded file or a zero expanded size.
    if (modalAdVC_ || !ad_ || !ad_->expandedMainFile || ad_->expandedMainFile->empty() || ad_->expandedWidth == 0 ||
        ad_->expandedHeight == 0)
        return;
    stopMonitoringVisibility();
    expandModalAd();
    // The time is stored as seconds since 1970, under a key that separates a user expansion from
    // one forced by the app.
    if (event_) event_->setNumberForKey(platform::Date::now().timeIntervalSince1970(), key);
}

void MedialetsAdViewController::expandModalAd() {
    auto application = platform::Application::sharedApplication();
    application->beginIgnoringInteractionEvents();
    const auto& expand = MedialetsAdPages::installed().expandModalAd;
    auto modal = expand ? expand(*this) : nullptr;
    // The modal controller ends the ignoring once it is up; without one nothing else would.
    if (!modal) {
        application->endIgnoringInteractionEvents();
        return;
    }
    modalAdVC_ = std::move(modal);
}

void MedialetsAdViewController::dismissModalAd() {
    if (!modalAdVC_) return;
    // The controller is moved out first, so modalAdVC_ is already empty while dismissAd runs and a
    // new expansion is not blocked.
    auto modal = std::move(modalAdVC_);
    modal->dismissAd();
}

void MedialetsAdViewController::expandResizingAd() {
    auto adView = adView_.lock();
    if (!adView || !ad_) return;
    platform::Rect frame = adView->frame();
    // The original frame is kept for dismissResizingAd.
    originalAdFrame_ = frame;
    platform::Rect expanded = frame;
    // An ad in the lower half of the screen grows upward. For example, on a 480-high screen a
    // frame at y 430, 50 high, expanding to 250 moves to y 230. An ad in the upper half keeps its
    // origin.
    if (frame.origin.y > platform::Screen::bounds().size.height / 2)
        expanded.origin.y -= ad_->expandedHeight - ad_->height;
    expanded.size = platform::Size{double(ad_->expandedWidth), double(ad_->expandedHeight)};
    platform::View::beginAnimationsContext("", nullptr);
    platform::View::setAnimationDuration(kResizingAnimationSeconds);
    adView->setFrame(expanded);
    platform::View::commitAnimations();
}

void MedialetsAdViewController::dismissResizingAd() {
    auto adView = adView_.lock();
    if (!adView || !ad_ || !originalAdFrame_) return;
    platform::Size expanded{double(ad_->expandedWidth), double(ad_->expandedHeight)};
    // The frame is restored only while it is still exactly the expanded size; otherwise nothing
    // happens.
    if (adView->frame().size != expanded) return;
    platform::View::beginAnimationsContext("", nullptr);
    platform::View::setAnimationDuration(kResizingAnimationSeconds);
    adView->setFrame(*originalAdFrame_);
    platform::View::commitAnimations();
}

// ---- Platform controller

bool MedialetsAdViewController::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) {
    // Only portrait is accepted.
    return o == platform::InterfaceOrientation::Portrait;
}

void MedialetsAdViewController::viewDidLoad() {
    // Visibility monitoring and touch capture start once the view exists.
    monitorVisibility();
    enableTouchCapture();
}

void MedialetsAdViewController::didReceiveMemoryWarning() {
    MedialetsAnalyticsManager::logInternal("MedialetsAdViewController didReceiveMemoryWarning");
    // The warning is logged and then passed on to the base controller.
    platform::ViewController::didReceiveMemoryWarning();
}
