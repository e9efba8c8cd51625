// AdMobController: drives one banner. It starts the first ad request, swaps each refreshed
// ad in with a flip, schedules refreshes from the reply's interval, hides the ad while the
// banner is smaller than it, pauses while the application is inactive, and relays taps to
// the ad. It is the AdMobAdDelegate of its ads and reports to the host through the
// banner's AdMobDelegateWrapper.
//
// The displayed ad's view is the banner's subview with tag 1; during a swap the outgoing
// view has tag 0. Until the first request ends the controller keeps the banner alive (the
// creation reference), so a banner made and not yet placed still reports.
//
// Owned by its banner (AdMobViewInternal); the banner is held weakly. Main thread only:
// ad reports from other threads are moved there.
#pragma once

#include <atomic>
#include <memory>
#include <optional>

#include "platform/foundation/date.h"
#include "platform/ui/geometry.h"
#include "src/ads/admob/admob_ad_delegate.h"
#include "src/ads/admob/admob_delegate.h"

class AdMobAd;
class AdMobDelegateWrapper;
class AdMobSearchViewController;
class AdMobSingleAdView;
namespace platform {
class View;
}

class AdMobController : public AdMobAdDelegate, public std::enable_shared_from_this<AdMobController> {
public:
    // initWithDelegate:view: — observes the application's active and inactive notifications.
    static std::shared_ptr<AdMobController> create(std::weak_ptr<AdMobDelegate> delegate,
                                                   const std::shared_ptr<AdMobView>& view);
    ~AdMobController() override;

    void startFirstAdRequest();
    // An initiated ad of the controller's format, sized to the banner.
    std::shared_ptr<AdMobAd> newAdWithInitiatedAdRequest();

    // ---- Refresh
    // At most once per 12 s; nothing while an image banner shows, while inactive, or while
    // a refresh loads.
    void requestFreshAd();
    void setupRefresh();
    void cancelRefreshes();
    bool hasServerSuppliedRefreshRate() const;
    void acceptRequests();
    void ignoreRequests();

    // ---- Layout
    // Hides the ad while `rect` is smaller than it; shows it again when it fits.
    void checkNewBounds(const platform::Rect& rect);
    void centerSubview();

    // ---- Taps
    std::shared_ptr<AdMobSingleAdView> newSingleAdViewWithAd(const std::shared_ptr<AdMobAd>& ad);
    void click(AdMobSingleAdView& view) { clickWithData(view, platform::Value()); }
    void clickWithData(AdMobSingleAdView& view, const platform::Value& touches);
    void restoreAdAfterClickAnimationIfPossibleForAd(const std::shared_ptr<AdMobAd>& ad);

    // ---- AdMobAdDelegate
    void adDidLoad(const std::shared_ptr<AdMobAd>& ad) override;
    void adDidFailToLoad(const std::shared_ptr<AdMobAd>& ad) override;
    void clickDidSucceedResponse(const std::shared_ptr<AdMobAd>& ad, const platform::Value& response) override;
    // Also closes the search page, whose search was that click.
    void clickDidFail(const std::shared_ptr<AdMobAd>& ad) override;
    // A tap on a search ad: a new search page, slid in over the banner.
    void displaySearchWithAdPlaceholderTextWebpageURL(const std::shared_ptr<AdMobAd>& ad,
                                                      const std::optional<std::string>& placeholder,
                                                      const std::optional<std::string>& webpageURL) override;
    platform::Size adSize() override;

    // ---- Accessors
    std::shared_ptr<AdMobDelegate> delegate() const;
    void setDelegate(std::weak_ptr<AdMobDelegate> delegate);
    // Detaches the banner (it is going); `view` is the banner that asks.
    void detachView(const AdMobView* view);
    std::shared_ptr<AdMobView> view() const { return view_.lock(); }
    const std::shared_ptr<AdMobDelegateWrapper>& pubDelegate() const { return pubDelegate_; }
    const std::shared_ptr<AdMobAd>& currentlyDisplayedAd() const { return currentlyDisplayedAd_; }
    const std::shared_ptr<AdMobAd>& loadingAd() const { return loadingAd_; }
    bool acceptingRequests() const { return acceptingRequests_; }
    double refreshInterval() const { return refreshInterval_; }
    int format() const { return format_; }
    void setFormat(int format) { format_ = format; }
    // Whether the controller still holds the banner's creation reference.
    bool holdsCreationReference() const { return creationReference_ != nullptr; }
    // The first request or a refresh has not ended yet.
    bool isRequestInFlight() const { return creationReference_ != nullptr || loadingAd_ != nullptr; }

    static constexpr double kMinimumRefreshSpacing = 12.0;
    static constexpr double kSwapDuration = 0.7;

private:
    AdMobController() = default;
    void adDidLoadOnMainThread(const std::shared_ptr<AdMobAd>& ad);
    void adDidFailToLoadOnMainThread(const std::shared_ptr<AdMobAd>& ad);
    void swapInLoadingAd(const std::shared_ptr<AdMobView>& banner);

    std::weak_ptr<AdMobView> view_;
    const AdMobView* viewIdentity_ = nullptr;  // the banner, to recognise it while it is destroyed
    std::shared_ptr<AdMobView> creationReference_;
    std::shared_ptr<AdMobDelegateWrapper> pubDelegate_;
    // The last search page; it keeps itself alive while it is up.
    std::weak_ptr<AdMobSearchViewController> searchController_;
    std::shared_ptr<AdMobAd> currentlyDisplayedAd_;
    std::shared_ptr<AdMobAd> loadingAd_;
    bool acceptingRequests_ = true;
    std::optional<platform::Date> lastRequestForFreshAd_;
    std::atomic<double> refreshInterval_{0};
    int format_ = 0;
};
