/*
 * Sets up and tears down the worker behind an ad view controller. It makes the ad web view and the
 * spinner, listens for application-state, window and page messages, and routes page callbacks,
 * resize requests and load outcomes to the delegate. commonInit and activationInit both call
 * shared_from_this, so the worker must be built through initWithController. Every observer lambda
 * holds the worker weakly, so a notification arriving after destruction does nothing. The
 * destructor removes the observers, cancels delayed work and downloads, and clears the web view's
 * delegate.
 */
#include "src/ads/google/gad_ad_view_controller_private.h"

#include "platform/foundation/notification_center.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/application.h"
#include "platform/ui/window.h"
#include "src/ads/google/gad_notification_center.h"
#include "src/ads/google/gad_signals_provider.h"
#include "src/ads/google/gad_website_view_controller_private.h"

// The worker is made by make_shared before either init step runs, because shared_from_this only
// works on an object a shared_ptr already owns; called from the constructor it would throw
// bad_weak_ptr.
std::shared_ptr<GADAdViewControllerPrivate> GADAdViewControllerPrivate::initWithController(
    const std::shared_ptr<GADAdViewController>& controller) {
    auto worker = std::make_shared<GADAdViewControllerPrivate>(controller);
    worker->commonInit();
    worker->activationInit();
    GADSignalsProvider::shared()->gad_gig();
    return worker;
}

GADAdViewControllerPrivate::GADAdViewControllerPrivate(std::weak_ptr<GADAdViewController> controller)
    : adViewController_(std::move(controller)) {}

GADAdViewControllerPrivate::~GADAdViewControllerPrivate() {
    // A modal website view outlives this controller (which goes with the strip of the screen
    // the website view covers) and takes over its own dismissal; one on the key window would
    // be left there with nobody to close it, so it goes now.
    if (websiteViewIsOpen_ && websiteViewController_) {
        if (modalViewController_.lock())
            websiteViewController_->worker().adViewControllerWillGo(clickTime_);
        else if (websiteViewController_->isViewLoaded())
            websiteViewController_->view()->removeFromSuperview();
    }
    // Delayed performs and downloads are cancelled before the observers go, and the web view's
    // delegate is cleared last, so nothing already queued calls back into a worker that is being
    // destroyed.
    cancelPendingActions();
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    GADNotificationCenter::defaultCenter().removeObserver(this);
    if (auto view = webView()) view->setDelegate({});
}

void GADAdViewControllerPrivate::commonInit() {
    // Each commonInit starts from the 320x50 size and no request kind; validation sets the kind
    // later.
    adSize_ = kGADAdSize320x50;
    if (auto controller = adViewController_.lock()) {
        auto view = std::make_shared<GADAdView>();
        // The worker becomes the delegate of the new ad view. The view is made only while the
        // facade is alive.
        view->setDelegate(platform::pointerCast<platform::WebViewDelegate>(shared_from_this()));
        controller->setView(view);
    }
    // The spinner is made unconditionally, so hideSpinner and showSpinner can dereference spinner_
    // without a check.
    spinner_ = std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorViewStyle::Gray);
    adRequest_ = kGADRequestNone;
}

void GADAdViewControllerPrivate::activationInit() {
    // The worker assumes the application is active at start; the two application notifications
    // below keep the flag current afterwards.
    applicationIsActive_ = true;
    websiteViewIsOpen_ = false;
    auto& center = platform::NotificationCenter::defaultCenter();
    // The lambdas capture this weak pointer rather than the worker, so the notification centre
    // never keeps the worker alive.
    std::weak_ptr<GADAdViewControllerPrivate> weak = weak_from_this();
    center.addObserver(shared_from_this(), platform::kApplicationDidBecomeActiveNotification, nullptr,
                       [weak](const platform::Notification&) {
                           if (auto self = weak.lock()) self->applicationIsActive_ = true;
                       });
    center.addObserver(shared_from_this(), platform::kApplicationWillResignActiveNotification, nullptr,
                       [weak](const platform::Notification&) {
                           if (auto self = weak.lock()) self->applicationIsActive_ = false;
                       });
    center.addObserver(shared_from_this(), platform::kWindowDidBecomeHiddenNotification, nullptr,
                       [weak](const platform::Notification&) {
                           if (auto self = weak.lock()) self->hideSpinner();
                       });
    // Page messages of this controller's page only.
    if (auto controller = adViewController_.lock()) {
        auto& messages = GADNotificationCenter::defaultCenter();
        messages.addObserver(shared_from_this(), "resize", controller.get(), [weak](const platform::Notification& n) {
            if (auto self = weak.lock()) self->resizeAd(n.userInfo);
        });
        messages.addObserver(shared_from_this(), "loadAdURL", controller.get(), [weak](const platform::Notification& n) {
            if (auto self = weak.lock()) self->loadAdURL(n.userInfo);
        });
    }
}

// The four insets come from the page's message. For example, all zero makes
// resizeLeftTopRightBottom return false and the delegate hears adControllerDidCollapseAd; top 100
// returns true and it hears adControllerDidExpandAd.
void GADAdViewControllerPrivate::resizeAd(const platform::Value& userInfo) {
    auto view = webView();
    auto controller = adViewController_.lock();
    if (!view || !controller) return;
    bool expanded = view->resizeLeftTopRightBottom(userInfo["left"].intValue(), userInfo["top"].intValue(),
                                                   userInfo["right"].intValue(), userInfo["bottom"].intValue());
    if (auto delegate = delegate_.lock()) {
        if (expanded) delegate->adControllerDidExpandAd(*controller);
        else delegate->adControllerDidCollapseAd(*controller);
    }
}

// The dispatcher is built once, copying the audio flag, web view, facade and delegate as they are
// at that moment. The reference returned stays valid for the worker's lifetime.
const std::shared_ptr<GADCallbacks>& GADAdViewControllerPrivate::callbacks() {
    if (!callbacks_) {
        callbacks_ = std::make_shared<GADCallbacks>();
        callbacks_->setPlayAudioAlwaysFails(playAudioAlwaysFails_);
        callbacks_->setJavascriptRunner(platform::pointerCast<GADJavascriptRunner>(webView()));
        callbacks_->setAdViewController(adViewController_);
        callbacks_->setObjectToReceiveNonAudioCallbacks(delegate_);
    }
    return callbacks_;
}

bool GADAdViewControllerPrivate::callMethodWithParams(const std::string& method, const platform::Value& params) {
    return callbacks()->callMethodWithParams(method, params);
}

// The flag is stored so a dispatcher built later picks it up, and is forwarded to one that already
// exists.
void GADAdViewControllerPrivate::setPlayAudioAlwaysFails(bool on) {
    playAudioAlwaysFails_ = on;
    if (callbacks_) callbacks_->setPlayAudioAlwaysFails(on);
}

void GADAdViewControllerPrivate::cancelPendingActions() {
    // cancelPerforms(this) drops every delayed message aimed at this worker. The ad content and
    // both script files then stop their fetches.
    platform::RunLoop::main().cancelPerforms(this);
    if (adContent_) adContent_->invalidate();
    if (cachedLoadMobileAdsJS_) cachedLoadMobileAdsJS_->cancel();
    if (cachedShowAudioAdsJS_) cachedShowAudioAdsJS_->cancel();
}

// Returns null when the facade is gone or its view is not a GADAdView.
std::shared_ptr<GADAdView> GADAdViewControllerPrivate::webView() const {
    auto controller = adViewController_.lock();
    return controller ? std::dynamic_pointer_cast<GADAdView>(controller->view()) : nullptr;
}

void GADAdViewControllerPrivate::showSpinner() {
    auto view = webView();
    if (!view) return;
    // The spinner sits at the middle of the ad size, not of the view's frame: 320x50 puts it at
    // (160, 25).
    spinner_->setCenter({double(adSize_.width / 2), double(adSize_.height / 2)});
    view->addSubview(spinner_);
    spinner_->setHidden(false);
    spinner_->startAnimating();
}

void GADAdViewControllerPrivate::hideSpinner() {
    // Works whether or not the spinner is on show; removing it from its superview undoes
    // showSpinner's addSubview.
    spinner_->stopAnimating();
    spinner_->setHidden(true);
    spinner_->removeFromSuperview();
}

void GADAdViewControllerPrivate::showLoadedGoogleAd() {
    // Only AdSense audio requests have loaded ads waiting to be shown; any other kind is ignored.
    if (adRequest_ != kGADRequestAdSenseAudio) return;
    if (auto view = webView()) view->callJSFunctionWithParam("adsense.mobileads.afoa.showLoadedAds", platform::Value::dictionary());
}


void GADAdViewControllerPrivate::reportLoadFailed(const platform::Error& error) {
    // The flag is cleared before the delegate check, so isLoadingAd turns false even when no
    // delegate or facade remains to hear the outcome.
    awaitingOutcome_ = false;
    auto controller = adViewController_.lock();
    if (auto delegate = delegate_.lock(); delegate && controller) delegate->loadFailedWithError(*controller, error);
}

void GADAdViewControllerPrivate::reportLoadSucceeded(const platform::Value& results) {
    awaitingOutcome_ = false;
    auto controller = adViewController_.lock();
    if (auto delegate = delegate_.lock(); delegate && controller) delegate->loadSucceededWithResults(*controller, results);
}
