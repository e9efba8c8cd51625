/*
 * Runs the ad view's life: slot preparation, loading a cached ad into a controller, and watching
 * for downloads when no ad qualifies. It also runs the deferred road, where an empty controller
 * loads its ad when it appears. Both prepare forms end in loadPreparedSlot, which loads now or
 * defers and then counts the slot's forecast. Every controller change goes through setAdVC, which
 * detaches, unloads and loads controllers and drops the observations tied to the old one.
 */
#include "src/ads/medialets/ads/medialets_ad_view.h"

#include "platform/foundation/date.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/ui/application.h"
#include "platform/ui/screen.h"
#include "src/ads/medialets/ads/medialets_ad_server.h"
#include "src/ads/medialets/ads/medialets_ad_view_controller.h"
#include "src/ads/medialets/ads/medialets_ad_view_tracking_check.h"
#include "src/ads/medialets/ads/medialets_built_in_controllers.h"
#include "src/ads/medialets/ads/mm_cached_ad.h"
#include "src/ads/medialets/ads/mm_cached_ad_database.h"
#include "src/ads/medialets/ads/mm_cached_ad_loader.h"
#include "src/ads/medialets/ads/mm_clip_context.h"
#include "src/ads/medialets/analytics/medialets_analytics_manager.h"
#include "src/ads/medialets/analytics/medialets_event.h"

namespace {

// Drawing's refusal; the display roads give theirs in lower case.
constexpr const char* kCannotDrawAd = "Cannot display the ad";

double secondsSinceReferenceDate() { return platform::Date::now().timeIntervalSinceReferenceDate(); }

// Empty when there is no controller, no ad, or an ad without an ID.
std::string currentAdID(const std::shared_ptr<MedialetsAdViewController>& controller) {
    return controller && controller->ad() && controller->ad()->adID ? *controller->ad()->adID : std::string();
}

}  // namespace

// Each construction registers the built-in controller classes, including views made by create().
MedialetsAdView::MedialetsAdView(platform::Rect frame) : platform::View(frame) { registerMedialetsBuiltInControllers(); }

std::shared_ptr<MedialetsAdView> MedialetsAdView::create() {
    auto view = std::make_shared<MedialetsAdView>();
    view->commonInit();
    return view;
}

MedialetsAdView::~MedialetsAdView() = default;

void MedialetsAdView::commonInit() {
    setAutoresizesSubviews(true);
    setUserInteractionEnabled(true);
    setBackgroundColor(platform::Color::clearColor());
    setOpaque(false);
    setContentMode(platform::ViewContentMode::Redraw);
    adSlotType_ = 0;
    adSlotKey_.reset();
    adSlotKeywords_ = {};
    adBlockKeywords_ = {};
    setAdVC(nullptr);
    delegate_.reset();
    adKeyValuePairs_ = {};
    adIsCurrentlyLoaded_ = false;
    blockers_ = 0;
}

std::shared_ptr<MedialetsAdView> MedialetsAdView::selfAdView() {
    return platform::pointerCast<MedialetsAdView>(selfView());
}

MedialetsAdSlot MedialetsAdView::slot() const {
    return MedialetsAdSlot{adSlotType_, adSlotSize_, adSlotKey_, adSlotKeywords_, adBlockKeywords_};
}

// A set type is never replaced, and 0 never sets one. The view is resized only when the table
// gives a nonzero size that differs from the current one: type 3 on a 300x50 frame becomes 320x50
// at the same origin, while type 10 sets the type with no resize.
void MedialetsAdView::setAdSlotType(int slotType) {
    if (adSlotType_ != 0 || slotType == 0) return;
    adSlotType_ = slotType;
    platform::Size size = MedialetsAdServer::frameSizeForSlotType(slotType);
    platform::Rect current = frame();
    if ((size.width != 0 || size.height != 0) && size != current.size) setFrame(platform::Rect(current.origin, size));
}

// The old controller is moved out first, so adVC_ is empty while it is detached, its notifications
// are unobserved and it is unloaded. A new controller is loaded only when it already holds an ad,
// so initializeAdView's empty one stays unloaded.
void MedialetsAdView::setAdVC(std::shared_ptr<MedialetsAdViewController> controller) {
    if (controller == adVC_) return;
    if (auto old = std::move(adVC_)) {
        old->setAdView(nullptr);
        platform::NotificationCenter::defaultCenter().removeObserver(observer_.get(), {}, static_cast<const void*>(old.get()));
        old->unloadAdViewController();
    }
    adVC_ = std::move(controller);
    if (!adVC_) return;
    adVC_->setAdView(selfAdView());
    if (adVC_->ad()) adVC_->loadAdViewController();
}

// ---- Preparation

bool MedialetsAdView::prepareWithSlotTypeSlotNameKeywordsAndBlockKeywordsLoadNow(
    int slotType, const std::optional<std::string>& slotName, const platform::Value& keywords,
    const platform::Value& blockKeywords, bool loadNow) {
    return prepareWithSlotTypeSlotNameKeywordsAndBlockKeywordsKeyValuePairsLoadNow(slotType, slotName, keywords,
                                                                                  blockKeywords, {}, loadNow);
}

// setAdSlotType ignores the type when one is already set, and the slot size is zeroed here.
bool MedialetsAdView::prepareWithSlotTypeSlotNameKeywordsAndBlockKeywordsKeyValuePairsLoadNow(
    int slotType, const std::optional<std::string>& slotName, const platform::Value& keywords,
    const platform::Value& blockKeywords, const platform::Value& keyValuePairs, bool loadNow) {
    if (medialets::trackingUnavailable(medialets::kCannotPrepareAd)) return false;
    adSlotKey_ = slotName;
    adSlotKeywords_ = keywords;
    adBlockKeywords_ = blockKeywords;
    setAdSlotType(slotType);
    adSlotSize_ = {};
    adKeyValuePairs_ = prepareKeyValuePairs(keyValuePairs);

    // The slot-type form counts its forecast without a type or size.
    return loadPreparedSlot(loadNow, slotName, 0, {});
}

bool MedialetsAdView::prepareWithSlotSizeSlotNameKeywordsAndBlockKeywordsLoadNow(
    platform::Size slotSize, const std::optional<std::string>& slotName, const platform::Value& keywords,
    const platform::Value& blockKeywords, bool loadNow) {
    return prepareWithSlotSizeSlotNameKeywordsAndBlockKeywordsKeyValuePairsLoadNow(slotSize, slotName, keywords,
                                                                                  blockKeywords, {}, loadNow);
}

// Keeps any type set earlier and forecasts with it and the new size.
bool MedialetsAdView::prepareWithSlotSizeSlotNameKeywordsAndBlockKeywordsKeyValuePairsLoadNow(
    platform::Size slotSize, const std::optional<std::string>& slotName, const platform::Value& keywords,
    const platform::Value& blockKeywords, const platform::Value& keyValuePairs, bool loadNow) {
    if (medialets::trackingUnavailable(medialets::kCannotPrepareAd)) return false;
    adSlotKey_ = slotName;
    adSlotKeywords_ = keywords;
    adBlockKeywords_ = blockKeywords;
    adSlotSize_ = slotSize;
    adKeyValuePairs_ = prepareKeyValuePairs(keyValuePairs);

    return loadPreparedSlot(loadNow, slotName, adSlotType_, adSlotSize_);
}

// With loadNow, an ad is installed and the view redrawn. Otherwise it only checks whether an ad
// qualifies, then sets up the deferred controller. The forecast is counted only when a server
// exists and a slot name was given, and its outcome never changes the result.
bool MedialetsAdView::loadPreparedSlot(bool loadNow, const std::optional<std::string>& slotName, int forecastSlotType,
                                       platform::Size forecastSlotSize) {
    auto server = MedialetsAdServer::create();
    bool result;
    if (loadNow) {
        result = loadAd();
        setNeedsDisplay();
    } else {
        result = nextQualifiedAd() != nullptr;
        initializeAdView();
    }
    if (server && slotName)
        server->incrementRunForecastingForAdSlotID(*slotName, currentAdID(adVC_), forecastSlotType, forecastSlotSize,
                                                   adBlockKeywords_, adSlotKeywords_);
    return result;
}

// ---- Loading

bool MedialetsAdView::loadAd() { return loadAdWithIDParentID(std::nullopt, std::nullopt); }

// A controller already holding an ad counts as loaded, and nothing is reloaded.
bool MedialetsAdView::loadAdIfNeeded() {
    if (adVC_ && adVC_->ad()) return true;
    bool loaded = loadAd();
    setNeedsDisplay();
    return loaded;
}

// Unloads the shown controller but keeps it as adVC_ and leaves adIsCurrentlyLoaded_ set.
void MedialetsAdView::unloadShownAdForNewOne() {
    if (!adIsCurrentlyLoaded_ || !adVC_) return;
    MedialetsAnalyticsManager::logDebug("loading a new ad for a slot with an existing ad");
    adVC_->viewDidDisappear(false);
    adVC_->unloadAdViewController();
}

// The start time is taken before the lookup, so the logged load time includes it. Only a given ad
// ID is checked against tracking availability, and it is read straight from the database. Without
// an ID, the shown ad is unloaded and the server picks the next ad for the slot. The parent ID
// goes onto whatever controller is held afterwards, even after a failed install, and any failure
// starts the watch.
bool MedialetsAdView::loadAdWithIDParentID(const std::optional<std::string>& adID,
                                           const std::optional<std::string>& parentID) {
    double start = secondsSinceReferenceDate();
    if (adID && medialets::trackingUnavailable(medialets::kCannotPrepareAd)) return false;
    auto server = MedialetsAdServer::create();
    bool installed = false;
    if (server) {
        std::shared_ptr<MMCachedAd> ad;
        if (adID) {
            ad = server->adDB()->adWithID(*adID);
        } else {
            unloadShownAdForNewOne();
            ad = server->nextAdForAdView(slot());
        }
        if (ad) installed = installAd(*server, ad, start);
    }
    if (parentID && adVC_ && adVC_->event()) adVC_->event()->setStringForKey(*parentID, MMAdParentAdID);
    if (!installed) watchForAd();
    return installed;
}

// Unloads the held controller before asking for a new one. If the server makes none, false is
// returned and the unloaded controller stays attached. Otherwise the ad is set first, so setAdVC
// loads the new controller, and then the ad records its selection.
bool MedialetsAdView::installAd(MedialetsAdServer& server, const std::shared_ptr<MMCachedAd>& ad, double startTime) {
    if (adVC_) adVC_->unloadAdViewController();
    auto controller = server.adViewControllerForAd(*ad);
    if (!controller) return false;
    controller->setAd(ad);
    setAdVC(controller);
    ad->recordSelection();
    adIsCurrentlyLoaded_ = true;
    MedialetsAnalyticsManager::logDebug("Ad %@ took this much time to load %f", ad->adID.value_or(""),
                                        secondsSinceReferenceDate() - startTime);
    return true;
}

std::shared_ptr<MMCachedAd> MedialetsAdView::nextQualifiedAd() {
    auto server = MedialetsAdServer::create();
    if (!server) return nullptr;
    auto ad = server->nextAdForAdView(slot());
    return ad && server->hasAdViewControllerClassForAd(*ad) ? ad : nullptr;
}

void MedialetsAdView::watchForAd() {
    // One observation, of any sender: the notification's object is the new ad's record.
    if (watchingForAd_) return;
    watchingForAd_ = true;
    // The weak capture keeps the observation from holding the view alive.
    platform::NotificationCenter::defaultCenter().addObserver(
        observer_, kMMNewAdDidDownloadNotification, nullptr,
        [weak = std::weak_ptr(selfAdView())](const platform::Notification&) {
            if (auto self = weak.lock()) self->newAdDidDownload();
        });
}

// A download that still leaves no qualifying ad keeps the watch going. Otherwise the watch ends
// and the view keeps itself alive while a delegate that implements adViewDidBecomeAvailable
// decides what to do. Without such a delegate, the ad is loaded here.
void MedialetsAdView::newAdDidDownload() {
    if (!nextQualifiedAd()) return;
    platform::NotificationCenter::defaultCenter().removeObserver(observer_.get(), kMMNewAdDidDownloadNotification);
    watchingForAd_ = false;
    auto keep = selfAdView();
    auto host = delegate();
    if (host && host->implementsAdViewDidBecomeAvailable())
        host->adViewDidBecomeAvailable(*this);
    else
        loadAdIfNeeded();
}

// Any shown ad is unloaded, then an empty controller is installed. The view loads an ad when that
// controller sends kMMADDidAppear and redraws on kMMADDidDisappear. Both observations are filtered
// by that controller as sender, so setAdVC removes them when it is replaced. adIsCurrentlyLoaded_
// is set even though no ad is installed yet.
void MedialetsAdView::initializeAdView() {
    setBackgroundColor(platform::Color::clearColor());
    setOpaque(false);
    if (adIsCurrentlyLoaded_ && adVC_) {
        MedialetsAnalyticsManager::logDebug("initializeAdView: loading ad for existing slot");
        adVC_->viewDidDisappear(false);
        adVC_->unloadAdViewController();
        adIsCurrentlyLoaded_ = false;
    }
    auto controller = std::make_shared<MedialetsAdViewController>();
    setAdVC(controller);
    auto& center = platform::NotificationCenter::defaultCenter();
    const void* sender = static_cast<const void*>(controller.get());
    center.addObserver(observer_, kMMADDidAppear, sender, [weak = std::weak_ptr(selfAdView())](const platform::Notification&) {
        if (auto self = weak.lock()) self->loadAdView();
    });
    center.addObserver(observer_, kMMADDidDisappear, sender,
                       [weak = std::weak_ptr(selfAdView())](const platform::Notification&) {
                           if (auto self = weak.lock()) self->unloadAdView();
                       });
    setNeedsDisplay();
    adIsCurrentlyLoaded_ = true;
}

void MedialetsAdView::loadAdView() {
    loadAd();
    setNeedsDisplay();
}

void MedialetsAdView::unloadAdView() { setNeedsDisplay(); }

void MedialetsAdView::setFrame(const platform::Rect& frame) {
    // The old bounds are read before the frame changes, so the controller can compare its touch
    // tracking rect. The controller's view is then resized to fill this view from (0, 0).
    platform::Rect oldBounds = bounds();
    platform::View::setFrame(frame);
    if (!adVC_) return;
    adVC_->view()->setFrame(platform::Rect(0, 0, frame.size.width, frame.size.height));
    adVC_->touchCaptureTrackingRectChangedFrom(oldBounds);
}

void MedialetsAdView::drawRect(const platform::Rect& rect) {
    // While tracking is unavailable nothing is drawn, not even the base view.
    if (medialets::trackingUnavailable(kCannotDrawAd)) return;
    if (adVC_ && adVC_->ad()) {
        clipContextForClipType(*this, adVC_->ad()->clipType);
        adVC_->view()->drawRect(rect);
    }
    platform::View::drawRect(rect);
}

// A 320x480 screen gives 320x480 in either portrait orientation and 480x320 in any other,
// whichever way the screen reports its bounds.
platform::Size MedialetsAdView::contentViewSizeForCurrentOrientation() {
    platform::Size screen = platform::Screen::bounds().size;
    double smaller = std::min(screen.width, screen.height);
    double larger = std::max(screen.width, screen.height);
    auto orientation = platform::Application::sharedApplication()->statusBarOrientation();
    bool portrait = orientation == platform::InterfaceOrientation::Portrait ||
                    orientation == platform::InterfaceOrientation::PortraitUpsideDown;
    return portrait ? platform::Size{smaller, larger} : platform::Size{larger, smaller};
}

// ---- Commands from ads and controllers

void MedialetsAdView::expandAd() {
    if (adVC_) adVC_->expandAdExternal();
}

// The page is held weakly, so it is removed only if still alive; the pointer is cleared either
// way.
void MedialetsAdView::removeWebPageView() {
    if (auto page = webPageView_.lock()) page->removeFromSuperview();
    webPageView_.reset();
}

void MedialetsAdView::dismissAd() {
    // The strong self keeps the view alive after removeFromSuperview drops the superview's
    // reference, until the controller is detached.
    auto keep = selfAdView();
    removeWebPageView();
    removeFromSuperview();
    setAdVC(nullptr);
}

void MedialetsAdView::dismissWebViewAd() {
    auto keep = selfAdView();
    removeWebPageView();
    removeFromSuperview();
    setAdVC(nullptr);
}

void MedialetsAdView::adViewDismissEmbeddedBrowser() {
    if (adVC_) adVC_->dismissEmbeddedBrowser();
}
