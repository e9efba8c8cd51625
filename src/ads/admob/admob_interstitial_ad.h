// AdMobInterstitialAd: a full-screen ad that the application requests at one of its own
// events and shows when it chooses. The public class is a thin face; the work is done by
// AdMobInterstitialAdInternal, which runs one AdMobAd of the full-screen format and lets
// the ad's opener load the content (a web page or a video page) and show it.
//
//   auto interstitial = AdMobInterstitialAd::requestInterstitialAtDelegateInterstitialDelegate(event, host, listener);
//   ...  listener->didReceiveInterstitial(*interstitial)
//   interstitial->show();
//
// One request runs at a time in the process: a second request while one runs gives null.
// The running request belongs to its interstitial: only that interstitial ends it (its
// release included), and a content answer that comes for an interstitial whose request has
// already ended (it timed out, say) is never reported and cannot end another's request. A
// timeout reports the failure while loading goes on in the background.
//
// An interstitial keeps itself alive while its request runs; the page that shows it keeps
// it alive while it is on screen. Delegates are held weakly. Main thread only; the ad's
// failure and the delegate's calls move themselves there (the caller waits).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "src/ads/admob/admob_ad_delegate.h"

class AdMobAd;
class AdMobDelegate;
class AdMobDelegateWrapper;
class AdMobInterstitialAd;

// Every call is optional; each has the interstitial as its argument.
class AdMobInterstitialDelegate {
public:
    virtual ~AdMobInterstitialDelegate() = default;
    virtual void didReceiveInterstitial(AdMobInterstitialAd&) {}
    virtual void didFailToReceiveInterstitial(AdMobInterstitialAd&) {}
    virtual void interstitialWillAppear(AdMobInterstitialAd&) {}
    virtual void interstitialDidAppear(AdMobInterstitialAd&) {}
    virtual void interstitialWillDisappear(AdMobInterstitialAd&) {}
    virtual void interstitialDidDisappear(AdMobInterstitialAd&) {}
};

class AdMobInterstitialAd : public std::enable_shared_from_this<AdMobInterstitialAd> {
public:
    virtual ~AdMobInterstitialAd() = default;

    // An interstitial that has started its request, or null while another request runs.
    static std::shared_ptr<AdMobInterstitialAd> requestInterstitialAtDelegateInterstitialDelegate(
        int applicationEvent, std::weak_ptr<AdMobDelegate> delegate,
        std::weak_ptr<AdMobInterstitialDelegate> interstitialDelegate);

    // Shows a ready interstitial (once).
    virtual void show() {}
    virtual bool ready() const { return false; }
    virtual int applicationEvent() const { return 0; }
    virtual std::shared_ptr<AdMobDelegate> delegate() const { return nullptr; }
    virtual void setDelegate(std::weak_ptr<AdMobDelegate>) {}
    virtual std::shared_ptr<AdMobInterstitialDelegate> interstitialDelegate() const { return nullptr; }
    virtual void setInterstitialDelegate(std::weak_ptr<AdMobInterstitialDelegate>) {}
};

class AdMobInterstitialAdInternal : public AdMobInterstitialAd, public AdMobAdDelegate {
public:
    // initAt:delegate:interstitialDelegate: takes the process's request; requestAd starts it.
    AdMobInterstitialAdInternal(int applicationEvent, std::weak_ptr<AdMobDelegate> delegate,
                                std::weak_ptr<AdMobInterstitialDelegate> interstitialDelegate);
    ~AdMobInterstitialAdInternal() override;
    void requestAd();

    // When ready: the ad's opener presents the prepared page, and the ad is let go. Otherwise
    // the misuse is logged.
    void show() override;
    bool ready() const override { return ready_; }
    int applicationEvent() const override { return applicationEvent_; }
    std::shared_ptr<AdMobDelegate> delegate() const override;
    // setPubDelegate: the wrapper's delegate, handed to the ad and its opener with the wrapper.
    void setDelegate(std::weak_ptr<AdMobDelegate> delegate) override;
    std::shared_ptr<AdMobInterstitialDelegate> interstitialDelegate() const override { return pubInterstitialDelegate_.lock(); }
    void setInterstitialDelegate(std::weak_ptr<AdMobInterstitialDelegate> delegate) override {
        pubInterstitialDelegate_ = std::move(delegate);
    }
    const std::shared_ptr<AdMobAd>& ad() const { return ad_; }
    const std::shared_ptr<AdMobDelegateWrapper>& pubDelegate() const { return pubDelegate_; }
    // Whether this interstitial's request is the one running in the process.
    bool requestRunning() const;
    static bool requestInProgress();

    // Fires the ad's accounting and tracking pixels.
    void record();
    // The content side: the full-screen content has loaded / failed its first load.
    void interstitialReady();
    void interstitialDidFailToLoad();
    // Tells the interstitial delegate on the main thread, keeping this interstitial alive
    // during the call.
    void notify(void (AdMobInterstitialDelegate::*selector)(AdMobInterstitialAd&));

    // ---- AdMobAdDelegate
    void adDidLoad(const std::shared_ptr<AdMobAd>& ad) override;
    void adDidFailToLoad(const std::shared_ptr<AdMobAd>& ad) override;
    void clickDidSucceedResponse(const std::shared_ptr<AdMobAd>&, const platform::Value&) override {}
    void clickDidFail(const std::shared_ptr<AdMobAd>&) override {}
    platform::Size adSize() override { return {0, 0}; }

private:
    void endRequest();
    // Lets go of the request's hold on this interstitial, after the current call.
    void releaseSelf();

    std::shared_ptr<AdMobAd> ad_;
    bool ready_ = false;
    bool showCalled_ = false;
    std::shared_ptr<AdMobDelegateWrapper> pubDelegate_;
    std::weak_ptr<AdMobInterstitialDelegate> pubInterstitialDelegate_;
    int applicationEvent_;
    std::shared_ptr<AdMobInterstitialAdInternal> self_;  // the request's hold
    // The ad's impression pixels, kept for record() once the ad is let go at show().
    std::optional<std::string> accountingPixelUrl_;
    std::optional<std::string> trackingPixelUrl_;
};
