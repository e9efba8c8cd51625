// AdNetworkAdapter: the one narrow door between the ad strip and an ad network library.
// The strip never includes a network's headers: for the configured `ad_type` it asks the
// adapter registered under that name to create the network's ad view with the creation
// arguments below, places the adapter's view, and tears it down through the adapter when
// the strip goes. The adapter makes the strip (an AdNetworkDelegate, held weakly) the
// receiver of the network's delegate calls.
//
// Adapters are registered at start-up under the `ad_type` names:
//
//   AdNetworkAdapters::registerFactory("admob", [](const AdNetworkCreation& c) {
//       return std::make_unique<AdMobAdapter>(c);       // requestAdWithDelegate:, frame
//   });
//
// An `ad_type` with no adapter leaves the strip empty (the strip logs once that the
// network is not built in). The two Google names, "dart" and "google_adsense", are two
// registrations of one adapter. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/value.h"
#include "platform/ui/geometry.h"
#include "platform/ui/view.h"
#include "src/app/ads/ad_network_delegate.h"

// What the strip creates a network's view with; each network reads its own fields.
struct AdNetworkCreation {
    std::string adType;                      // the configured `ad_type`
    platform::Rect frame;                    // the ad view's frame in the strip
    std::weak_ptr<AdNetworkDelegate> strip;  // the network's delegate
    // AdMob: publisherIdForAd: is asked of the strip.
    // Medialets: prepareWithSlotType:slotName:keywords:andBlockKeywords:loadNow: with
    // `type`, `slotName`, no keywords, no blocked keywords and `loadNow`.
    std::string slotName;
    bool loadNow = false;
    // Medialets slot type / Millennial ad type.
    int type = 0;
    // Google: setAdSize: and loadGoogleAd: with these attributes ({"k": tag}).
    platform::Size adSize;
    platform::Value requestAttributes;
    // Millennial: the application placement id (the tag).
    std::string apid;
};

class AdNetworkAdapter {
public:
    virtual ~AdNetworkAdapter() = default;
    // The network's ad view, added to the strip's view.
    virtual std::shared_ptr<platform::View> view() = 0;
    // The strip is going: detach the network from it before its view goes (Medialets:
    // setAdVC: nil, then setDelegate: nil). Nothing by default.
    virtual void releaseAdView() {}
    // Whether the network is still fetching its ad (the host waits for it before it
    // prints the screen). No by default.
    virtual bool isLoadingAd() const { return false; }
};

class AdNetworkAdapters {
public:
    using Factory = std::function<std::unique_ptr<AdNetworkAdapter>(const AdNetworkCreation& creation)>;

    // Replaces what was registered under `adType`; an empty factory removes it.
    static void registerFactory(const std::string& adType, Factory factory);
    // Null when nothing is registered under `adType`.
    static Factory factoryFor(const std::string& adType);
};
