#include "src/ads/google/gad_ad_view_controller_private.h"

#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/application.h"
#include "platform/ui/window.h"
#include "src/ads/google/gad_signals_provider.h"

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
    cancelPendingActions();
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void GADAdViewControllerPrivate::commonInit() {
    adSize_ = kGADAdSize320x50;
    if (auto controller = adViewController_.lock()) controller->setView(std::make_shared<GADAdView>());
    spinner_ = std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorViewStyle::Gray);
    adRequest_ = kGADRequestNone;
}

void GADAdViewControllerPrivate::activationInit() {
    applicationIsActive_ = true;
    websiteViewIsOpen_ = false;
    auto& center = platform::NotificationCenter::defaultCenter();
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
}

void GADAdViewControllerPrivate::cancelPendingActions() { platform::RunLoop::main().cancelPerforms(this); }

std::shared_ptr<GADAdView> GADAdViewControllerPrivate::webView() const {
    auto controller = adViewController_.lock();
    return controller ? std::dynamic_pointer_cast<GADAdView>(controller->view()) : nullptr;
}

void GADAdViewControllerPrivate::showSpinner() {
    auto view = webView();
    if (!view) return;
    spinner_->setCenter({double(adSize_.width / 2), double(adSize_.height / 2)});
    view->addSubview(spinner_);
    spinner_->setHidden(false);
    spinner_->startAnimating();
}

void GADAdViewControllerPrivate::hideSpinner() {
    spinner_->stopAnimating();
    spinner_->setHidden(true);
}

void GADAdViewControllerPrivate::showLoadedGoogleAd() {
    if (adRequest_ != kGADRequestAdSenseAudio) return;
    // The audio ad's page function runs once the ad page can run scripts.
}

void GADAdViewControllerPrivate::dismissWebsiteView() {}

void GADAdViewControllerPrivate::reportLoadFailed(const platform::Error& error) {
    auto controller = adViewController_.lock();
    if (auto delegate = delegate_.lock(); delegate && controller) delegate->loadFailedWithError(*controller, error);
}

void GADAdViewControllerPrivate::reportLoadSucceeded(const platform::Value& results) {
    auto controller = adViewController_.lock();
    if (auto delegate = delegate_.lock(); delegate && controller) delegate->loadSucceededWithResults(*controller, results);
}
