/*
 * Puts the Google ad view controller behind the strip's adapter interface for both "dart" and
 * "google_adsense". The adapter's constructor makes a delegate bound weakly to the strip, creates
 * the controller with it, sets the requested ad size and starts loading the strip's request
 * attributes straight away. Load reports are passed to the strip while it exists and answered
 * true; the two questions answer nullopt once the strip is gone. The adapter keeps the delegate
 * alive for as long as it keeps the controller.
 */
#include "src/app/ads/google_ad_adapter.h"

#include "src/ads/google/gad_ad_view_controller.h"
#include "src/ads/google/gad_ad_view_controller_private.h"
#include "src/app/ads/ad_network_adapter.h"

namespace {

// The controller's delegate, standing for the strip (held weakly: the strip may go first,
// and a question it can no longer answer is left unanswered).
class StripAsGoogleDelegate : public GADAdViewControllerDelegate {
public:
    explicit StripAsGoogleDelegate(std::weak_ptr<AdNetworkDelegate> strip) : strip_(std::move(strip)) {}

    // Both load reports answer true whether or not the strip still exists.
    bool loadSucceededWithResults(GADAdViewController&, const platform::Value&) override {
        if (auto s = strip_.lock()) s->adControllerDidFinishLoading();
        return true;
    }
    bool loadFailedWithError(GADAdViewController&, const platform::Error& error) override {
        if (auto s = strip_.lock()) s->adControllerFailedWithError(error);
        return true;
    }
    std::optional<int> adControllerActionModelForAdClick(GADAdViewController&) override {
        if (auto s = strip_.lock()) return s->adControllerActionModelForAdClick();
        return std::nullopt;
    }
    std::optional<std::shared_ptr<platform::ViewController>> viewControllerForModalPresentation(GADAdViewController&) override {
        // A live strip with no owner screen also answers nullopt rather than a null controller.
        if (auto s = strip_.lock())
            if (auto owner = s->viewControllerForModalPresentation()) return owner;
        return std::nullopt;
    }

private:
    std::weak_ptr<AdNetworkDelegate> strip_;
};

class GoogleAdAdapter : public AdNetworkAdapter {
public:
    // delegate_ is declared before controller_, so it exists when initWithDelegate receives it.
    explicit GoogleAdAdapter(const AdNetworkCreation& creation)
        : delegate_(std::make_shared<StripAsGoogleDelegate>(creation.strip)),
          controller_(GADAdViewController::initWithDelegate(delegate_)) {
        // The size is converted to unsigned; the strip's 320×50 becomes {320u, 50u}.
        controller_->setAdSize({unsigned(creation.adSize.width), unsigned(creation.adSize.height)});
        controller_->loadGoogleAd(creation.requestAttributes);
    }

    std::shared_ptr<platform::View> view() override { return controller_->view(); }
    bool isLoadingAd() const override { return controller_->worker().isLoadingAd(); }

private:
    std::shared_ptr<StripAsGoogleDelegate> delegate_;  // the controller holds it weakly
    std::shared_ptr<GADAdViewController> controller_;
};

}  // namespace

void registerGoogleAdAdapter() {
    // The same factory is registered under both names, so either configuration value builds an
    // identical adapter.
    for (const char* adType : {"dart", "google_adsense"})
        AdNetworkAdapters::registerFactory(adType, [](const AdNetworkCreation& creation) {
            return std::make_unique<GoogleAdAdapter>(creation);
        });
}
