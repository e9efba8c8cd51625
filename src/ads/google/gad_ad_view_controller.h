// GADAdViewController: the Google ad library's public controller. The host makes one with
// itself as delegate, sets the ad size and asks for an ad with a dictionary of request
// attributes; everything else (validation, the ad page, its messages, clicks, refresh)
// happens inside and is reported through the delegate. The controller is a thin facade
// over its worker, GADAdViewControllerPrivate, which it owns.
//
//   auto ad = GADAdViewController::initWithDelegate(strip);
//   ad->setAdSize(kGADAdSize320x50);
//   ad->loadGoogleAd(platform::Value::dictionary({{kGADDoubleClickKeyname, tag}}));
//   ad->view()->setFrame({0, 0, 320, 50});
//
// Releasing the controller cancels its downloads and delayed work; nothing reaches the
// delegate afterwards. Main thread only.
#pragma once

#include <memory>

#include "platform/foundation/value.h"
#include "platform/ui/view_controller.h"
#include "src/ads/google/gad_ad_view_controller_delegate.h"

class GADAdViewControllerPrivate;

struct GADAdSize {
    unsigned width = 0;
    unsigned height = 0;
    bool operator==(const GADAdSize&) const = default;
};
inline constexpr GADAdSize kGADAdSize320x50{320, 50};

class GADAdViewController : public platform::ViewController {
public:
    static std::shared_ptr<GADAdViewController> initWithDelegate(std::weak_ptr<GADAdViewControllerDelegate> delegate);
    // As made from a stored interface: no delegate; loads run and report nothing.
    static std::shared_ptr<GADAdViewController> initWithCoder();
    ~GADAdViewController() override;

    void setAdSize(GADAdSize size);
    GADAdSize adSize() const;
    void setDelegate(std::weak_ptr<GADAdViewControllerDelegate> delegate);
    std::shared_ptr<GADAdViewControllerDelegate> delegate() const;
    void setAutoRefreshSeconds(int seconds);
    int autoRefreshSeconds() const;

    void loadGoogleAd(const platform::Value& attributes);
    // AdSense audio requests only: shows the loaded audio ad.
    void showLoadedGoogleAd();
    void dismissWebsiteView();
    // The last request dictionary built (before its JSON adjustments).
    platform::Value currentRequest() const;

    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override;

    GADAdViewControllerPrivate& worker() const { return *worker_; }

    GADAdViewController() = default;

private:
    std::shared_ptr<GADAdViewControllerPrivate> worker_;
};
