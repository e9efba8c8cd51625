// AdsViewController: the banner strip at the bottom of the feed lists and entry pages. It
// shows the one ad network the configuration names (`configuration`.`ad_type`, with
// `ad_tag` as the publisher's tag), is that network's delegate, and tells its owner when
// an ad is showing so that the owner makes room for it. A failure is only logged: the
// strip stays empty and no other network is tried.
//
//   "custom"                   the bundle page "custom_ad_tag.html" (CustomAdView), online only
//   "admob", "medialets"       the network's adapter, when a tag is configured
//   "dart", "google_adsense"   the Google adapter
//   "millennial"               the Millennial adapter; the strip counts as loaded at once
//
// Networks are reached only through their adapters (ad_network_adapter.h); a type whose
// adapter is not registered leaves the strip empty. Screens get a strip through
// AdStripSlot, whose factory is create():
//
//   auto strip = AdsViewController::create("Detail_View", page);   // initWithIdentifier:id:
//
// The strip also carries an object store ("MMAdViewClient.sqlite" in Documents), opened
// on first use; nothing keeps anything in it.
//
// Owned by its screen from appearance to disappearance; the owner is held weakly.
// Main thread only: every network reports there.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/managed_object_store.h"
#include "platform/ui/view_controller.h"
#include "src/app/ads/ad_network_adapter.h"
#include "src/app/ads/ad_network_delegate.h"
#include "src/app/ads/custom_ad_view.h"
#include "src/app/screens/ad_strip_slot.h"

class AdsViewController : public platform::ViewController, public AdStrip, public AdNetworkDelegate {
public:
    static constexpr const char* kStoreFileName = "MMAdViewClient.sqlite";
    // The `configuration.ad_type` values the strip shows an ad for (any other shows none).
    static const std::vector<std::string>& adTypes();

    // initWithIdentifier:id: — the strip's view is loaded (and the network's view made)
    // before it returns.
    static std::shared_ptr<AdsViewController> create(std::string identifier, std::weak_ptr<AdStripOwner> owner);
    AdsViewController(std::string identifier, std::weak_ptr<AdStripOwner> owner);
    ~AdsViewController() override;

    const platform::Rect& adViewFrame() const { return adViewFrame_; }
    const std::string& identifier() const { return identifier_; }
    std::shared_ptr<AdStripOwner> delegate() const { return owner_.lock(); }
    bool adLoaded() const override { return adLoaded_; }
    void setAdLoaded(bool loaded) { adLoaded_ = loaded; }
    std::shared_ptr<platform::View> stripView() override { return view(); }
    const std::shared_ptr<CustomAdView>& customAdView() const { return customAdView_; }
    // The network adapter in use, or null.
    AdNetworkAdapter* adapter() const { return adapter_.get(); }

    // The object store, each made once on first use; the context is null when the store
    // cannot be opened.
    std::shared_ptr<platform::ManagedObjectModel> managedObjectModel();
    std::shared_ptr<platform::PersistentStoreCoordinator> persistentStoreCoordinator();
    std::shared_ptr<platform::ManagedObjectContext> managedObjectContext();
    static std::string applicationDocumentsDirectory();

    void viewDidLoad() override;

    // AdNetworkDelegate
    void customAdReceivedCallback() override;
    void didReceiveAd() override;
    void adViewDidFinishRendering() override;
    void adControllerDidFinishLoading() override;
    void adRequestSucceeded() override;
    std::string publisherId() override;
    std::shared_ptr<platform::ViewController> currentViewControllerForAd() override;
    std::shared_ptr<platform::ViewController> viewControllerForModalPresentation() override;
    int adControllerActionModelForAdClick() override { return 1; }
    bool adViewShouldStartLoadWithRequestNavigationType(const platform::URLRequest& request,
                                                       platform::WebViewNavigationType type) override {
        return true;
    }
    void willPresentFullScreenModal() override;
    void didDismissFullScreenModal() override {}
    void didFailToReceiveAd() override;
    void adControllerFailedWithError(const platform::Error& error) override;
    void adRequestFailed() override;
    void adWasTapped() override;
    void adWillOpenApp() override;
    void adDidRefresh() override {}

private:
    void showCustomAd();
    // Creates the network's view through its adapter; false when none is registered.
    bool createNetworkView(const std::string& adType, AdNetworkCreation creation);
    // An ad shows: mark the strip loaded (when asked) and tell the owner.
    void reportAdReceived(bool marksLoaded);
    std::weak_ptr<AdNetworkDelegate> selfDelegate();

    platform::Rect adViewFrame_{0, 0, 320, 50};
    std::string identifier_;
    std::weak_ptr<AdStripOwner> owner_;
    std::shared_ptr<CustomAdView> customAdView_;
    std::unique_ptr<AdNetworkAdapter> adapter_;
    bool adLoaded_ = false;
    std::shared_ptr<platform::ManagedObjectModel> managedObjectModel_;
    std::shared_ptr<platform::PersistentStoreCoordinator> persistentStoreCoordinator_;
    std::shared_ptr<platform::ManagedObjectContext> managedObjectContext_;
    bool storeOpenFailed_ = false;
};
