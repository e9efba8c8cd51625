// MMAdDelegate: what a Millennial ad view tells the application that hosts it, and the
// questions it asks. Every method is optional: the events default to doing nothing, and
// a query left unanswered (nullopt) makes the view use its own default:
//
//   requestData            no extra request parameters
//   adRefreshDuration      60 s (an answer is held to 15..60 s)
//   accelerometerEnabled   yes
//   testMode               no
//
// The view holds its delegate weakly; nothing is sent once it is gone. Main thread only.
#pragma once

#include <optional>

#include "platform/foundation/value.h"

class MillennialAdView;

class MMAdDelegate {
public:
    virtual ~MMAdDelegate() = default;

    // ---- Events
    // One of the view's pages finished loading.
    virtual void adRequestSucceeded(MillennialAdView& adView) {}
    // The request failed, or the reply carried no ad.
    virtual void adRequestFailed(MillennialAdView& adView) {}
    // The reader tapped a link of the ad while no overlay was up.
    virtual void adWasTapped(MillennialAdView& adView) {}
    // The refresh timer fired while the view was in a window, before the new request.
    virtual void adDidRefresh(MillennialAdView& adView) {}
    virtual void adModalWillAppear() {}
    virtual void adModalDidAppear() {}
    virtual void adModalWasDismissed() {}
    // An overlay handed a map or store link to the system.
    virtual void applicationWillTerminateFromAd() {}
    // Part of the protocol; the view never sends it.
    virtual void adWillOpenApp() {}

    // ---- Queries
    // Extra query parameters (a dictionary of strings), read once when the view starts.
    virtual std::optional<platform::Value> requestData() { return std::nullopt; }
    virtual std::optional<int> adRefreshDuration() { return std::nullopt; }
    virtual std::optional<bool> accelerometerEnabled() { return std::nullopt; }
    virtual std::optional<bool> testMode() { return std::nullopt; }
};
