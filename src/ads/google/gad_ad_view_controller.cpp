/*
 * Acts as a facade: every setting, load and query is passed straight to the
 * GADAdViewControllerPrivate worker it holds. initWithDelegate builds through initWithCoder and
 * then sets the delegate. initWithCoder makes the controller in a shared_ptr first, because the
 * worker is made from that controller. Destruction cancels the worker's pending actions.
 */
#include "src/ads/google/gad_ad_view_controller.h"

#include "src/ads/google/gad_ad_view_controller_private.h"

std::shared_ptr<GADAdViewController> GADAdViewController::initWithDelegate(
    std::weak_ptr<GADAdViewControllerDelegate> delegate) {
    auto controller = initWithCoder();
    controller->worker_->setDelegate(std::move(delegate));
    return controller;
}

std::shared_ptr<GADAdViewController> GADAdViewController::initWithCoder() {
    auto controller = std::make_shared<GADAdViewController>();
    controller->worker_ = GADAdViewControllerPrivate::initWithController(controller);
    return controller;
}

GADAdViewController::~GADAdViewController() {
    // The public default constructor leaves worker_ null, so the destructor checks it before
    // cancelling.
    if (worker_) worker_->cancelPendingActions();
}

void GADAdViewController::setAdSize(GADAdSize size) { worker_->setAdSize(size); }
GADAdSize GADAdViewController::adSize() const { return worker_->adSize(); }
void GADAdViewController::setDelegate(std::weak_ptr<GADAdViewControllerDelegate> delegate) {
    worker_->setDelegate(std::move(delegate));
}
std::shared_ptr<GADAdViewControllerDelegate> GADAdViewController::delegate() const { return worker_->delegate(); }
void GADAdViewController::setAutoRefreshSeconds(int seconds) { worker_->setAutoRefreshSeconds(seconds); }
int GADAdViewController::autoRefreshSeconds() const { return worker_->autoRefreshSeconds(); }
void GADAdViewController::loadGoogleAd(const platform::Value& attributes) { worker_->loadGoogleAd(attributes); }
void GADAdViewController::showLoadedGoogleAd() { worker_->showLoadedGoogleAd(); }
void GADAdViewController::dismissWebsiteView() { worker_->dismissWebsiteView(); }
platform::Value GADAdViewController::currentRequest() const { return worker_->currentRequest(); }

bool GADAdViewController::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) {
    // Portrait is the only orientation allowed to autorotate.
    return orientation == platform::InterfaceOrientation::Portrait;
}
