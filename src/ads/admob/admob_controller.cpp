/*
 * Drives the ad lifecycle of one banner view. create wires the controller to the publisher's
 * delegate through an AdMobDelegateWrapper and pauses or resumes requests when the application
 * resigns or regains active state. startFirstAdRequest requests the first ad; each load result,
 * which may arrive on any thread, is handled on the main thread, where a first ad is added to the
 * banner under tag 1 and a refreshed ad is flipped in over the old one. After each result
 * setupRefresh schedules the next request from the displayed ad's nextRefresh. Click results come
 * back through clickDidSucceedResponse or clickDidFail, which restore the banner's click animation
 * and open the landing target.
 */
#include "src/ads/admob/admob_controller.h"

#include "platform/foundation/format.h"
#include "platform/foundation/log.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/url.h"
#include "platform/foundation/work_account.h"
#include "platform/ui/application.h"
#include "platform/ui/view.h"
#include "platform/ui/view_animation.h"
#include "src/ads/admob/admob_ad.h"
#include "src/ads/admob/admob_delegate_wrapper.h"
#include "src/ads/admob/admob_opener.h"
#include "src/ads/admob/admob_old_school_single_ad_view.h"
#include "src/ads/admob/admob_search_ad_view.h"
#include "src/ads/admob/admob_search_view_controller.h"
#include "src/ads/admob/admob_view.h"
#include "src/ads/admob/flex/admob_flex_ad_container_view.h"

namespace {

// The ad view on screen carries tag 1; during a flip the outgoing view is re-tagged 0, so
// subviewWithTag finds only the incoming one.
constexpr int kDisplayedAdTag = 1;
constexpr int kOutgoingAdTag = 0;
// The landing page grows out of the banner.
constexpr int kOpenFromBannerAnimation = 2;

// The banner's own subview with the tag (not a descendant of it: ad views have subviews too).
std::shared_ptr<platform::View> subviewWithTag(const platform::View& banner, int tag) {
    for (const auto& subview : banner.subviews())
        if (subview->tag() == tag) return subview;
    return nullptr;
}

// A click reply's target: a text from which the platform makes a URL ("" makes none).
bool isUsableURL(const platform::Value& redirect) {
    const platform::ValueString* text = redirect.stringIf();
    return text && !text->empty() && platform::URL::URLWithString(*text);
}

void detachAd(const std::shared_ptr<AdMobAd>& ad) {
    // Clears both delegates, so a detached ad no longer calls back into the publisher's wrapper or
    // into this controller.
    if (!ad) return;
    ad->setDelegate({});
    ad->setAdDelegate({});
}

}  // namespace

std::shared_ptr<AdMobController> AdMobController::create(std::weak_ptr<AdMobDelegate> delegate,
                                                         const std::shared_ptr<AdMobView>& view) {
    std::shared_ptr<AdMobController> controller(new AdMobController());
    controller->view_ = view;
    // The raw pointer is kept only for identity comparison in detachView; it is never
    // dereferenced.
    controller->viewIdentity_ = view.get();
    controller->pubDelegate_ = AdMobDelegateWrapper::create(std::move(delegate), view);
    std::weak_ptr<AdMobController> weak = controller;
    auto& center = platform::NotificationCenter::defaultCenter();
    // Requests stop while the application is inactive and resume, with a freshly scheduled
    // refresh, when it becomes active again; both blocks hold the controller weakly.
    center.addObserver(controller, platform::kApplicationWillResignActiveNotification, nullptr,
                       [weak](const platform::Notification&) {
                           if (auto c = weak.lock()) c->ignoreRequests();
                       });
    center.addObserver(controller, platform::kApplicationDidBecomeActiveNotification, nullptr,
                       [weak](const platform::Notification&) {
                           if (auto c = weak.lock()) c->acceptRequests();
                       });
    return controller;
}

AdMobController::~AdMobController() {
    // Removes the observers and any pending refresh, then cuts the wrapper and both ads off from
    // this controller and the banner, so nothing calls back into an object that is being
    // destroyed.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    platform::RunLoop::main().cancelPerforms(this);
    if (pubDelegate_) {
        pubDelegate_->setDelegate({});
        pubDelegate_->setAdView({});
    }
    detachAd(currentlyDisplayedAd_);
    detachAd(loadingAd_);
}

void AdMobController::startFirstAdRequest() {
    // Holds the banner until the first ad result arrives; both the load and the failure handler
    // reset this reference.
    creationReference_ = view();
    currentlyDisplayedAd_ = newAdWithInitiatedAdRequest();
}

std::shared_ptr<AdMobAd> AdMobController::newAdWithInitiatedAdRequest() {
    // Every request uses the controller's format and the banner's current size, reports to the
    // publisher's wrapper and calls back into this controller.
    auto ad = AdMobAd::initWithAdFormat(format_);
    ad->setSize(adSize());
    ad->setDelegate(pubDelegate_);
    ad->setAdDelegate(weak_from_this());
    ad->request();
    return ad;
}

// ---- delegate and banner

std::shared_ptr<AdMobDelegate> AdMobController::delegate() const { return pubDelegate_->delegate(); }

// The wrapper is created in create and never reset, so this and delegate() assume create was used.
void AdMobController::setDelegate(std::weak_ptr<AdMobDelegate> delegate) { pubDelegate_->setDelegate(std::move(delegate)); }

void AdMobController::detachView(const AdMobView* view) {
    // A call for a view other than the one this controller was created with is ignored.
    if (view != viewIdentity_) return;
    view_.reset();
    viewIdentity_ = nullptr;
    pubDelegate_->setAdView({});
}

platform::Size AdMobController::adSize() {
    auto banner = view();
    // A zero size when there is no banner.
    return banner ? banner->bounds().size : platform::Size{};
}

// ---- ad results

void AdMobController::adDidLoad(const std::shared_ptr<AdMobAd>& ad) {
    // Ad results can arrive on any thread. They are handed to the main thread with the controller
    // held weakly, so a controller destroyed in the meantime drops the result.
    if (!platform::RunLoop::isMainThread()) {
        std::weak_ptr<AdMobController> weak = weak_from_this();
        platform::RunLoop::main().post([weak, ad] {
            if (auto self = weak.lock()) self->adDidLoadOnMainThread(ad);
        });
        return;
    }
    adDidLoadOnMainThread(ad);
}

void AdMobController::adDidLoadOnMainThread(const std::shared_ptr<AdMobAd>& ad) {
    // A strong reference to this controller, held for the whole method, because the host may
    // release the banner and the controller from inside a delegate callback.
    auto self = shared_from_this();  // the host may let the banner (and us) go inside a callback
    auto banner = view();
    // A first ad is added straight to the banner. A refreshed ad is flipped in, and then becomes
    // the displayed ad after the old one is detached. A result for any other ad changes nothing
    // except the refresh schedule.
    if (ad == currentlyDisplayedAd_) {
        pubDelegate_->didReceiveAd();
        if (banner) {
            auto adView = newSingleAdViewWithAd(ad);
            adView->setTag(kDisplayedAdTag);
            banner->addSubview(adView);
        }
        creationReference_.reset();
    } else if (ad == loadingAd_) {
        pubDelegate_->didReceiveRefreshedAd();
        if (banner) swapInLoadingAd(banner);
        detachAd(currentlyDisplayedAd_);
        currentlyDisplayedAd_ = std::move(loadingAd_);
        loadingAd_.reset();
    }
    setupRefresh();
}

void AdMobController::swapInLoadingAd(const std::shared_ptr<AdMobView>& banner) {
    // Both views ignore touches during the flip, and the old view is re-tagged so that the stop
    // handler finds only the new one.
    auto oldView = subviewWithTag(*banner, kDisplayedAdTag);
    auto newView = newSingleAdViewWithAd(loadingAd_);
    newView->setTag(kDisplayedAdTag);
    newView->setUserInteractionEnabled(false);
    if (oldView) {
        oldView->setTag(kOutgoingAdTag);
        oldView->setUserInteractionEnabled(false);
    }
    platform::View::beginAnimationsContext("newAdMobAd", oldView.get());
    platform::View::setAnimationDuration(kSwapDuration);
    platform::View::setAnimationTransitionForViewCache(platform::ViewAnimationTransition::FlipFromRight, banner, true);
    platform::View::setAnimationDelegate(weak_from_this());
    // The old view and the banner stay alive until the flip has ended.
    platform::View::setAnimationDidStopSelector(
        [oldView, banner](const std::string&, bool, void*) {
            if (oldView) oldView->removeFromSuperview();
            // When the flip ends, touches are enabled again on whichever view then carries the
            // displayed tag.
            if (auto shown = subviewWithTag(*banner, kDisplayedAdTag)) shown->setUserInteractionEnabled(true);
        });
    banner->addSubview(newView);
    if (oldView) oldView->removeFromSuperview();
    platform::View::commitAnimations();
    newView->setNeedsDisplay();
    // The outgoing ad view lets go of its ad.
    if (auto oldAdView = std::dynamic_pointer_cast<AdMobSingleAdView>(oldView)) oldAdView->setAd({});
}

void AdMobController::adDidFailToLoad(const std::shared_ptr<AdMobAd>& ad) {
    if (!platform::RunLoop::isMainThread()) {
        std::weak_ptr<AdMobController> weak = weak_from_this();
        platform::RunLoop::main().post([weak, ad] {
            if (auto self = weak.lock()) self->adDidFailToLoadOnMainThread(ad);
        });
        return;
    }
    adDidFailToLoadOnMainThread(ad);
}

void AdMobController::adDidFailToLoadOnMainThread(const std::shared_ptr<AdMobAd>& ad) {
    auto self = shared_from_this();
    // A failed first ad leaves no ad displayed and releases the banner reference; a failed refresh
    // keeps the current ad on screen.
    if (ad == currentlyDisplayedAd_) {
        pubDelegate_->didFailToReceiveAd();
        detachAd(currentlyDisplayedAd_);
        currentlyDisplayedAd_.reset();
        creationReference_.reset();
    } else if (ad == loadingAd_) {
        pubDelegate_->didFailToReceiveRefreshedAd();
        detachAd(loadingAd_);
        loadingAd_.reset();
    }
    setupRefresh();
}

// ---- refresh

bool AdMobController::hasServerSuppliedRefreshRate() const {
    // A negative nextRefresh means the server gave no refresh rate. With no displayed ad the value
    // is 0, which counts as server supplied.
    double next = currentlyDisplayedAd_ ? currentlyDisplayedAd_->nextRefresh() : 0;
    return next >= 0;
}

void AdMobController::setupRefresh() {
    cancelRefreshes();
    refreshInterval_ = currentlyDisplayedAd_ ? currentlyDisplayedAd_->nextRefresh() : 0;
    // With a server-supplied rate, the spacing check in requestFreshAd is reset, so a short server
    // interval is not refused.
    if (hasServerSuppliedRefreshRate()) lastRequestForFreshAd_.reset();
    double interval = refreshInterval_;
    // Only a positive interval schedules a refresh: a nextRefresh of 30 calls requestFreshAd after
    // 30 seconds, while 0 or a negative value schedules nothing.
    if (interval > 0) {
        std::weak_ptr<AdMobController> weak = weak_from_this();
        // The refresh is the application's own schedule, whatever page's work set it.
        platform::WorkAccount::Scope applicationsOwn(nullptr);
        // The named perform, keyed on this controller, is what cancelRefreshes and the destructor
        // cancel.
        platform::RunLoop::main().performAfterDelay(this, "requestFreshAd", interval, [weak] {
            if (auto self = weak.lock()) self->requestFreshAd();
        });
    }
}

void AdMobController::cancelRefreshes() { platform::RunLoop::main().cancelPerforms(this); }

void AdMobController::requestFreshAd() {
    // timeIntervalSinceNow is negative for a past date: a request 10 seconds ago gives -10, which
    // is refused when kMinimumRefreshSpacing is more than 10.
    if (lastRequestForFreshAd_ && lastRequestForFreshAd_->timeIntervalSinceNow() > -kMinimumRefreshSpacing) {
        platform::log("<AdMob> Ad requests must be %f seconds apart.  Ignoring this request.", kMinimumRefreshSpacing);
        return;
    }
    // The time is recorded before the remaining checks, so a request that is then skipped still
    // counts toward the spacing.
    lastRequestForFreshAd_ = platform::Date::now();
    // A displayed image ad is never refreshed, and at most one refresh request is loading at a
    // time.
    if (currentlyDisplayedAd_ && currentlyDisplayedAd_->medium() == kAdMobMediumImage) return;
    if (!acceptingRequests_ || loadingAd_) return;
    loadingAd_ = newAdWithInitiatedAdRequest();
}

void AdMobController::acceptRequests() {
    acceptingRequests_ = true;
    setupRefresh();
}

void AdMobController::ignoreRequests() {
    // Pending refreshes are cancelled as well, so nothing fires while requests are refused.
    cancelRefreshes();
    acceptingRequests_ = false;
}

// ---- layout

void AdMobController::checkNewBounds(const platform::Rect& rect) {
    auto banner = view();
    if (!banner) return;
    auto shown = subviewWithTag(*banner, kDisplayedAdTag);
    if (!shown) return;
    // The required size is the displayed ad's own size, or the shown view's frame when there is no
    // ad.
    platform::Size needed = currentlyDisplayedAd_ ? currentlyDisplayedAd_->size() : shown->frame().size;
    // For example, a 320 x 48 ad in a 300 x 48 rect is hidden, and it shows again once the rect is
    // at least 320 x 48.
    bool tooSmall = rect.size.width < needed.width || rect.size.height < needed.height;
    if (tooSmall && !shown->isHidden()) {
        shown->setHidden(true);
        platform::Size before = banner->bounds().size;
        platform::log("<AdMob> Ad must be at least %gx%g (it is %gx%g pixels).", before.width, before.height,
                      rect.size.width, rect.size.height);
    } else if (!tooSmall && shown->isHidden()) {
        shown->setHidden(false);
    }
}

void AdMobController::centerSubview() {
    auto banner = view();
    if (!banner) return;
    auto shown = subviewWithTag(*banner, kDisplayedAdTag);
    if (!shown) return;
    platform::Rect frame = shown->frame();
    platform::Size outer = banner->bounds().size;
    // For example, a 320 x 48 ad in a 320 x 50 banner is placed at (0, 1).
    frame.origin.x = (outer.width - frame.size.width) * 0.5;
    frame.origin.y = (outer.height - frame.size.height) * 0.5;
    shown->setFrame(frame);
}

// ---- taps

std::shared_ptr<AdMobSingleAdView> AdMobController::newSingleAdViewWithAd(const std::shared_ptr<AdMobAd>& ad) {
    auto banner = view();
    platform::Rect bounds = banner ? banner->bounds() : platform::Rect();
    std::shared_ptr<AdMobSingleAdView> adView;
    // A flex ad's own container view is used first; otherwise the ad's medium chooses between a
    // search view and the plain single-ad view, both sized to the banner.
    if (ad->flexAd() && ad->flexAd()->containerView())
        adView = ad->flexAd()->containerView();
    else if (ad->medium() == kAdMobMediumSearch)
        adView = std::make_shared<AdMobSearchAdView>(bounds);
    else
        adView = std::make_shared<AdMobOldSchoolSingleAdView>(bounds);
    adView->setAd(ad);
    adView->setController(weak_from_this());
    return adView;
}

void AdMobController::clickWithData(AdMobSingleAdView& adView, const platform::Value& touches) {
    auto ad = adView.ad();
    if (!ad) return;
    // The opener's grow-from-banner animation is set before the click animation starts and the
    // click goes out.
    if (ad->opener()) ad->opener()->setOpenAnimationFromAd(kOpenFromBannerAnimation, view_);
    adView.animateForClick();
    ad->clickWithData(touches);
}

void AdMobController::restoreAdAfterClickAnimationIfPossibleForAd(const std::shared_ptr<AdMobAd>& ad) {
    auto banner = view();
    if (!banner) return;
    auto shown = std::dynamic_pointer_cast<AdMobSingleAdView>(subviewWithTag(*banner, kDisplayedAdTag));
    if (shown && shown->ad() == ad) shown->restoreAdAfterClickAnimation();
}

void AdMobController::clickDidSucceedResponse(const std::shared_ptr<AdMobAd>& ad, const platform::Value& response) {
    restoreAdAfterClickAnimationIfPossibleForAd(ad);
    // An opener that is already set up has been handled, so the reply is not applied a second
    // time.
    if (ad->openerIsSet()) return;
    auto opener = ad->opener();
    if (!opener) return;
    const platform::Value& redirect = response["redirect_url"];
    // A missing redirect is allowed and opens with no URL; a redirect that is present but yields
    // no usable URL counts as a failed click.
    if (!redirect.isNull() && !isUsableURL(redirect)) {
        // No URL can be made of it: the click has failed, and nothing opens.
        clickDidFail(ad);
        return;
    }
    opener->setPublisherDelegate(pubDelegate_);
    // All reply fields are copied onto the opener before open() is called.
    opener->setURL(redirect.isString() ? std::optional<std::string>(redirect.asString()) : std::nullopt);
    const platform::ValueString* acquisition = response["acquisition_url"].stringIf();
    opener->setAcquisitionURL(acquisition ? std::optional<std::string>(*acquisition) : std::nullopt);
    opener->setContactInfo(response["contact"]);
    opener->setOpenAnimationFromAd(kOpenFromBannerAnimation, view_);
    opener->open();
}

void AdMobController::clickDidFail(const std::shared_ptr<AdMobAd>& ad) {
    restoreAdAfterClickAnimationIfPossibleForAd(ad);
    // Closes the search screen if one is still alive.
    if (auto search = searchController_.lock()) search->relinquishScreen();
}

void AdMobController::displaySearchWithAdPlaceholderTextWebpageURL(const std::shared_ptr<AdMobAd>& ad,
                                                                   const std::optional<std::string>& placeholder,
                                                                   const std::optional<std::string>& webpageURL) {
    auto banner = view();
    auto search = std::make_shared<AdMobSearchViewController>();
    // The search bar is as tall as the banner, or 0 when there is no banner.
    search->setSearchBarHeight(banner ? banner->bounds().size.height : 0);
    search->setTileImage(ad->userImage());
    search->setSuggestionUrl(ad->suggestionUrl());
    search->setPlaceholderText(placeholder);
    search->setWebpageURL(webpageURL);
    // Only a weak reference is kept, for clickDidFail to close the search screen.
    searchController_ = search;
    search->presentFromViewForAdDelegate(banner, ad, pubDelegate_);
}
