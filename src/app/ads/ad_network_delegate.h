// AdNetworkDelegate: what the ad strip answers to the ad network it hosts. Each network
// library has its own delegate protocol; the network's adapter (ad_network_adapter.h)
// turns that library's calls into these, so the strip speaks one vocabulary whatever the
// network. Successes make the strip's owner lay itself out with room for the strip;
// failures are only logged (no other network is ever tried).
//
// The strip (AdsViewController) is the one implementation. Adapters hold it weakly: a
// report that comes after the strip is gone is dropped. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/error.h"
#include "platform/net/url_request.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/web_view.h"

class AdNetworkDelegate {
public:
    virtual ~AdNetworkDelegate() = default;

    // ---- An ad is showing (each tells the owner)
    virtual void customAdReceivedCallback() = 0;       // the custom HTML ad finished a load
    virtual void didReceiveAd() = 0;                   // AdMob
    virtual void adViewDidFinishRendering() = 0;       // Medialets
    virtual void adControllerDidFinishLoading() = 0;   // Google (its load succeeded)
    virtual void adRequestSucceeded() = 0;             // Millennial

    // ---- Questions
    // The configured ad tag.
    virtual std::string publisherId() = 0;
    // The screen that presents an ad's landing pages: the strip's owner.
    virtual std::shared_ptr<platform::ViewController> currentViewControllerForAd() = 0;
    virtual std::shared_ptr<platform::ViewController> viewControllerForModalPresentation() = 0;
    // How a click on a Google ad opens: 1, in the network's own website view.
    virtual int adControllerActionModelForAdClick() = 0;
    virtual bool adViewShouldStartLoadWithRequestNavigationType(const platform::URLRequest& request,
                                                               platform::WebViewNavigationType type) = 0;

    // ---- Everything else
    virtual void willPresentFullScreenModal() = 0;
    virtual void didDismissFullScreenModal() = 0;
    virtual void didFailToReceiveAd() = 0;                                  // AdMob
    virtual void adControllerFailedWithError(const platform::Error& error) = 0;  // Google
    virtual void adRequestFailed() = 0;                                     // Millennial
    virtual void adWasTapped() = 0;                                         // Millennial
    virtual void adWillOpenApp() = 0;                                       // Millennial
    virtual void adDidRefresh() = 0;                                        // Millennial
};
