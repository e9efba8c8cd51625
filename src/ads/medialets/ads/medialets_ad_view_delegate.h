// MedialetsAdViewDelegate: what a host hears from a MedialetsAdView. Every message is
// optional; the default bodies are what "not implemented" means. Where the view acts
// differently when a message is not implemented, the protocol says so: a question answers
// std::optional (nullopt: not implemented), and adViewDidBecomeAvailable has its
// implementsAdViewDidBecomeAvailable() query.
//
// The view holds its delegate weakly. Main thread only.
#pragma once

#include <optional>
#include <string>

#include "platform/net/url_request.h"
#include "platform/ui/web_view.h"

class MedialetsAdView;

class MedialetsAdViewDelegate {
public:
    virtual ~MedialetsAdViewDelegate() = default;

    // The first full-screen element opens / the last one closes.
    virtual void adViewWillStartFullScreen(MedialetsAdView&) {}
    virtual void adViewDidStartFullScreen(MedialetsAdView&) {}
    virtual void adViewWillEndFullScreen(MedialetsAdView&) {}
    virtual void adViewDidEndFullScreen(MedialetsAdView&) {}
    // The expanded (modal) ad.
    virtual void adViewWillExpand(MedialetsAdView&) {}
    virtual void adViewDidExpand(MedialetsAdView&) {}
    virtual void adViewWillCollapse(MedialetsAdView&) {}
    virtual void adViewDidCollapse(MedialetsAdView&) {}
    // The in-ad browser.
    virtual void adViewWillDisplayEmbeddedBrowser(MedialetsAdView&) {}
    virtual void adViewDidDisplayEmbeddedBrowser(MedialetsAdView&) {}
    virtual void adViewWillDismissEmbeddedBrowser(MedialetsAdView&) {}
    virtual void adViewDidDismissEmbeddedBrowser(MedialetsAdView&) {}
    // Interstitial page and movie ads.
    virtual void adViewWillDisplayInterstitial(MedialetsAdView&) {}
    virtual void adViewDidDisplayInterstitial(MedialetsAdView&) {}
    virtual void adViewWillDismissInterstitial(MedialetsAdView&) {}
    virtual void adViewDidDismissInterstitial(MedialetsAdView&) {}

    // A downloaded ad now qualifies for the view. A delegate that implements it must load
    // the ad itself; without it the view loads at once.
    virtual bool implementsAdViewDidBecomeAvailable() const { return false; }
    virtual void adViewDidBecomeAvailable(MedialetsAdView&) {}
    // The controller has drawn the ad.
    virtual void adViewDidFinishRendering(MedialetsAdView&) {}
    // An ad asks to be dismissed: false keeps it on screen (not implemented: it goes).
    virtual std::optional<bool> adViewShouldHide(MedialetsAdView&) { return std::nullopt; }
    // Asked before the library handles a link of an ad page itself (not implemented: yes).
    virtual std::optional<bool> adViewCustomInteractionInterrogator(MedialetsAdView&, const platform::URLRequest& request,
                                                                    const std::string& host, const std::string& protocol,
                                                                    platform::WebViewNavigationType navigationType,
                                                                    const std::string& basePath) {
        return std::nullopt;
    }
    // Declared by the protocol; the view never sends it.
    virtual std::optional<bool> adViewDetectedGestureEvent(MedialetsAdView&, int gestureType) { return std::nullopt; }
};
