#include "src/app/ads/medialets_ad_adapter.h"

#include "platform/foundation/log.h"

#include "src/ads/medialets/ads/medialets_ad_view.h"
#include "src/app/ads/ad_network_adapter.h"

namespace {

// The view's delegate, standing for the strip (held weakly: the strip may go first).
class StripAsMedialetsDelegate : public MedialetsAdViewDelegate {
public:
    explicit StripAsMedialetsDelegate(std::weak_ptr<AdNetworkDelegate> strip) : strip_(std::move(strip)) {}
    void adViewDidFinishRendering(MedialetsAdView&) override {
        if (auto s = strip_.lock()) s->adViewDidFinishRendering();
    }

private:
    std::weak_ptr<AdNetworkDelegate> strip_;
};

class MedialetsAdAdapter : public AdNetworkAdapter {
public:
    explicit MedialetsAdAdapter(const AdNetworkCreation& creation)
        : delegate_(std::make_shared<StripAsMedialetsDelegate>(creation.strip)),
          view_(std::make_shared<MedialetsAdView>(creation.frame)) {
        bool shown = view_->prepareWithSlotTypeSlotNameKeywordsAndBlockKeywordsLoadNow(creation.type, creation.slotName,
                                                                                       {}, {}, creation.loadNow);
        view_->setDelegate(delegate_);
        // The app never fills the ad cache (only a host application of the library does),
        // so an empty strip is the usual outcome: say why. A slot the library refused to
        // prepare (its key unset) has said so itself.
        if (!shown && view_->adSlotKey())
            VNX_LOG("the Medialets ad cache has no ad for the slot %@: the strip stays empty (this app never fills "
                    "the cache; a host application of the Medialets ad library does)",
                    *view_->adSlotKey());
    }

    std::shared_ptr<platform::View> view() override { return view_; }

    void releaseAdView() override {
        view_->setAdVC(nullptr);
        view_->setDelegate({});
    }

private:
    std::shared_ptr<StripAsMedialetsDelegate> delegate_;  // the view holds it weakly
    std::shared_ptr<MedialetsAdView> view_;
};

}  // namespace

void registerMedialetsAdAdapter() {
    AdNetworkAdapters::registerFactory("medialets", [](const AdNetworkCreation& creation) {
        return std::make_unique<MedialetsAdAdapter>(creation);
    });
}
