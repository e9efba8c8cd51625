/*
 * Runs the one full-screen ad request the process allows, from the public request call through the
 * ad's load and the opener's content load to show. A process-wide RunningRequest records which
 * interstitial's request is running. The constructor claims it, and endRequest, called on success,
 * failure or destruction, clears it only for its owner. While the request runs, self_ keeps the
 * interstitial alive, and releaseSelf drops that hold on a later main-loop turn. requestAd must
 * run after construction into a shared_ptr, since it calls shared_from_this.
 */
#include "src/ads/admob/admob_interstitial_ad.h"

#include "platform/foundation/log.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/singletons.h"
#include "src/ads/admob/admob_ad.h"
#include "src/ads/admob/admob_delegate_wrapper.h"
#include "src/ads/admob/admob_opener.h"

namespace {

// The interstitial whose request runs now, if any.
struct RunningRequest {
    const AdMobInterstitialAdInternal* owner = nullptr;
};

std::shared_ptr<RunningRequest> runningRequest() {
    return platform::Singletons::instance<RunningRequest>([] { return std::make_shared<RunningRequest>(); });
}

}  // namespace

std::shared_ptr<AdMobInterstitialAd> AdMobInterstitialAd::requestInterstitialAtDelegateInterstitialDelegate(
    int applicationEvent, std::weak_ptr<AdMobDelegate> delegate, std::weak_ptr<AdMobInterstitialDelegate> interstitialDelegate) {
    // This is checked before construction because the constructor takes over the running request.
    if (AdMobInterstitialAdInternal::requestInProgress()) return nullptr;
    auto interstitial = std::make_shared<AdMobInterstitialAdInternal>(applicationEvent, std::move(delegate),
                                                                      std::move(interstitialDelegate));
    interstitial->requestAd();
    return interstitial;
}

AdMobInterstitialAdInternal::AdMobInterstitialAdInternal(int applicationEvent, std::weak_ptr<AdMobDelegate> delegate,
                                                         std::weak_ptr<AdMobInterstitialDelegate> interstitialDelegate)
    : pubDelegate_(AdMobDelegateWrapper::create(std::move(delegate), {})),
      pubInterstitialDelegate_(std::move(interstitialDelegate)),
      applicationEvent_(applicationEvent) {
    runningRequest()->owner = this;
}

AdMobInterstitialAdInternal::~AdMobInterstitialAdInternal() {
    endRequest();
    ready_ = false;
    if (ad_) {
        ad_->setDelegate({});
        ad_->setAdDelegate({});
    }
}

bool AdMobInterstitialAdInternal::requestInProgress() { return runningRequest()->owner != nullptr; }

bool AdMobInterstitialAdInternal::requestRunning() const { return runningRequest()->owner == this; }

void AdMobInterstitialAdInternal::endRequest() {
    auto running = runningRequest();
    if (running->owner == this) running->owner = nullptr;
}

void AdMobInterstitialAdInternal::releaseSelf() {
    if (!self_) return;
    // The hold moves into an empty task, so the last reference can drop only after the current
    // method returns, not in the middle of it.
    platform::RunLoop::main().post([hold = std::move(self_)] {});
    self_.reset();
}

void AdMobInterstitialAdInternal::requestAd() {
    auto self = platform::pointerCast<AdMobInterstitialAdInternal>(shared_from_this());
    self_ = self;
    ad_ = AdMobAd::initWithAdFormat(kAdMobFormatFullScreen);
    ad_->setDelegate(pubDelegate_);
    // The ad holds this interstitial only weakly as its AdMobAdDelegate; self_ is what keeps it
    // alive until the answer comes.
    ad_->setAdDelegate(std::weak_ptr<AdMobAdDelegate>(std::shared_ptr<AdMobAdDelegate>(self)));
    ad_->setEvent(applicationEvent_);
    ad_->request();
}

std::shared_ptr<AdMobDelegate> AdMobInterstitialAdInternal::delegate() const { return pubDelegate_->delegate(); }

void AdMobInterstitialAdInternal::setDelegate(std::weak_ptr<AdMobDelegate> delegate) {
    pubDelegate_->setDelegate(std::move(delegate));
    if (!ad_) return;
    ad_->setDelegate(pubDelegate_);
    if (const auto& opener = ad_->opener()) opener->setPublisherDelegate(pubDelegate_);
}

void AdMobInterstitialAdInternal::record() {
    AdMobOpener::fireAccountingURL(accountingPixelUrl_);
    AdMobOpener::fireAccountingURL(trackingPixelUrl_);
}

void AdMobInterstitialAdInternal::notify(void (AdMobInterstitialDelegate::*selector)(AdMobInterstitialAd&)) {
    if (!platform::RunLoop::isMainThread()) {
        platform::RunLoop::main().invoke([&] { notify(selector); });
        return;
    }
    auto delegate = pubInterstitialDelegate_.lock();
    if (!delegate) return;
    // Keeps this interstitial alive during the call, in case the delegate drops its last reference
    // from inside the callback.
    auto keep = shared_from_this();
    ((*delegate).*selector)(*this);
}

void AdMobInterstitialAdInternal::adDidLoad(const std::shared_ptr<AdMobAd>& ad) {
    const auto& opener = ad ? ad->opener() : nullptr;
    // A missing ad, empty ad data or no opener all count as a failed load.
    if (!ad || ad->adData().isNull() || !opener) {
        adDidFailToLoad(ad);
        return;
    }
    // The pixel URLs are copied now because show lets the ad go before record may run.
    accountingPixelUrl_ = ad->accountingPixelUrl();
    trackingPixelUrl_ = ad->trackingPixelUrl();
    opener->setInterstitialAd(platform::pointerCast<AdMobInterstitialAdInternal>(shared_from_this()));
}

void AdMobInterstitialAdInternal::interstitialReady() {
    if (!requestRunning()) {
        releaseSelf();  // the answer of a request that has ended (timed out): never reported
        return;
    }
    bool timedOut = ad_ && ad_->hasTimedOut();
    if (ad_) ad_->cancelInterstitialTimeout();
    ready_ = true;
    releaseSelf();
    // A timed-out request has already reported its failure, so its late readiness is not reported.
    // endRequest comes after the notification, so a request made inside didReceiveInterstitial
    // still finds this one running.
    if (!timedOut) notify(&AdMobInterstitialDelegate::didReceiveInterstitial);
    endRequest();
}

void AdMobInterstitialAdInternal::interstitialDidFailToLoad() {
    if (!requestRunning()) {
        releaseSelf();
        return;
    }
    adDidFailToLoad(nullptr);
}

void AdMobInterstitialAdInternal::adDidFailToLoad(const std::shared_ptr<AdMobAd>& ad) {
    // A failed download reports on its own thread; the request's flag and delegate belong
    // to the main thread, where the next request is made.
    if (!platform::RunLoop::isMainThread()) {
        platform::RunLoop::main().invoke([&] { adDidFailToLoad(ad); });
        return;
    }
    // The request ends before the notification, so the delegate may start a new request from
    // didFailToReceiveInterstitial.
    endRequest();
    bool stillLoading = ad && (ad->needsToFinishLoading() || (ad->opener() && ad->opener()->loadingAssets()));
    // While the ad or its opener is still loading, the hold is kept so loading can finish in the
    // background; the later content answer then finds the request ended and releases the hold.
    if (!stillLoading) releaseSelf();
    notify(&AdMobInterstitialDelegate::didFailToReceiveInterstitial);
    // Dropping the interstitial delegate means this interstitial reports nothing more.
    pubInterstitialDelegate_.reset();
}

void AdMobInterstitialAdInternal::show() {
    if (ready_) {
        showCalled_ = true;
        // The local keeps the ad alive during display while ad_ is cleared, so a second show falls
        // through to the log, where showCalled_ chooses the message.
        auto ad = std::move(ad_);
        ad_.reset();
        ready_ = false;
        if (const auto& opener = ad->opener()) opener->displayInterstitial(pubDelegate_);
        return;
    }
    if (showCalled_)
        platform::log("<AdMob> Cannot call -show again on the interstial.  Can only show once per interstitial.");
    else
        platform::log(
            "<AdMob> Cannot call -show on an interstitial that is not ready.  Wait for the -didReceiveInterstitial: "
            "delegate notification.");
}
