/*
 * Puts the AdMob banner behind the strip's adapter interface: the factory registered for "admob"
 * builds an adapter that makes a delegate bound weakly to the strip, then asks the banner library
 * for a view with that delegate. Each banner callback is passed to the strip if it still exists
 * and answered true whether or not it does; questions answer nullopt once the strip is gone. The
 * adapter keeps the delegate alive for as long as it keeps the banner.
 */
#include "src/app/ads/admob_ad_adapter.h"

#include "src/ads/admob/admob_controller.h"
#include "src/ads/admob/admob_view.h"
#include "src/app/ads/ad_network_adapter.h"

namespace {

// The banner's delegate, standing for the strip (held weakly: the strip may go first).
class StripAsAdMobDelegate : public AdMobDelegate {
public:
    explicit StripAsAdMobDelegate(std::weak_ptr<AdNetworkDelegate> strip) : strip_(std::move(strip)) {}

    std::optional<std::string> publisherId() override {
        auto s = strip_.lock();
        // Once the strip is gone the answer is nullopt, not an empty tag.
        return s ? std::optional<std::string>(s->publisherId()) : std::nullopt;
    }
    ViewControllerAnswer currentViewControllerForAd(const AdView&) override {
        auto s = strip_.lock();
        return s ? ViewControllerAnswer(s->currentViewControllerForAd()) : std::nullopt;
    }
    bool didReceiveAd(const AdView&) override {
        if (auto s = strip_.lock()) s->didReceiveAd();
        return true;
    }
    bool didFailToReceiveAd(const AdView&) override {
        if (auto s = strip_.lock()) s->didFailToReceiveAd();
        return true;
    }
    bool willPresentFullScreenModal() override {
        if (auto s = strip_.lock()) s->willPresentFullScreenModal();
        return true;
    }
    bool didDismissFullScreenModal() override {
        if (auto s = strip_.lock()) s->didDismissFullScreenModal();
        return true;
    }

private:
    std::weak_ptr<AdNetworkDelegate> strip_;
};

class AdMobAdAdapter : public AdNetworkAdapter {
public:
    // delegate_ is declared before view_, so it is built first and ready to hand to
    // requestAdWithDelegate.
    explicit AdMobAdAdapter(const AdNetworkCreation& creation)
        : delegate_(std::make_shared<StripAsAdMobDelegate>(creation.strip)),
          view_(AdMobView::requestAdWithDelegate(delegate_)) {}

    std::shared_ptr<platform::View> view() override { return view_; }
    // Clears the banner's delegate so no callback is routed through this adapter's delegate after
    // the strip's destructor calls this.
    void releaseAdView() override { view_->setDelegate({}); }
    bool isLoadingAd() const override { return view_->controller()->isRequestInFlight(); }

private:
    std::shared_ptr<StripAsAdMobDelegate> delegate_;  // the banner holds it weakly
    std::shared_ptr<AdMobView> view_;
};

}  // namespace

void registerAdMobAdAdapter() {
    AdNetworkAdapters::registerFactory("admob", [](const AdNetworkCreation& creation) {
        return std::make_unique<AdMobAdAdapter>(creation);
    });
}
