/*
 * Bridges the Millennial ad view to the ad strip and registers a factory under "millennial" that
 * builds one adapter per request. Each adapter makes a delegate that holds the strip weakly, then
 * gets a view from the view's factory with the creation's frame, type and apid and that delegate.
 * The delegate forwards every view callback to the strip, but only while the strip still exists.
 */
#include "src/app/ads/millennial_ad_adapter.h"

#include "src/ads/millennial/millennial_ad_view.h"
#include "src/app/ads/ad_network_adapter.h"

namespace {

// The view's delegate, standing for the strip (held weakly: the strip may go first).
class StripAsMillennialDelegate : public MMAdDelegate {
public:
    explicit StripAsMillennialDelegate(std::weak_ptr<AdNetworkDelegate> strip) : strip_(std::move(strip)) {}
    void adRequestSucceeded(MillennialAdView&) override {
        // lock() yields null once the strip is destroyed, so events that arrive after that are
        // dropped.
        if (auto s = strip_.lock()) s->adRequestSucceeded();
    }
    void adRequestFailed(MillennialAdView&) override {
        if (auto s = strip_.lock()) s->adRequestFailed();
    }
    void adWasTapped(MillennialAdView&) override {
        if (auto s = strip_.lock()) s->adWasTapped();
    }
    void adDidRefresh(MillennialAdView&) override {
        if (auto s = strip_.lock()) s->adDidRefresh();
    }
    void adWillOpenApp() override {
        if (auto s = strip_.lock()) s->adWillOpenApp();
    }

private:
    std::weak_ptr<AdNetworkDelegate> strip_;
};

class MillennialAdAdapter : public AdNetworkAdapter {
public:
    // delegate_ is declared before view_, so it is built first and can be handed to the view's
    // factory; reordering the fields would pass the view an empty pointer.
    explicit MillennialAdAdapter(const AdNetworkCreation& creation)
        : delegate_(std::make_shared<StripAsMillennialDelegate>(creation.strip)),
          view_(MillennialAdView::adWithFrameTypeApidDelegate(creation.frame, creation.type, creation.apid, delegate_)) {}

    std::shared_ptr<platform::View> view() override { return view_; }

private:
    std::shared_ptr<StripAsMillennialDelegate> delegate_;  // the view holds it weakly
    std::shared_ptr<MillennialAdView> view_;
};

}  // namespace

void registerMillennialAdAdapter() {
    AdNetworkAdapters::registerFactory("millennial", [](const AdNetworkCreation& creation) {
        return std::make_unique<MillennialAdAdapter>(creation);
    });
}
