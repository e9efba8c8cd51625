// AdMobDelegateWrapper: the one way the AdMob library reaches the host's AdMobDelegate.
// It answers for the delegate: the current form of each operation first, else the
// deprecated one with a logged notice ("<AdMob> ..." on every call), else a default. The
// targeting answers are shaped here into the request's demographic fields.
//
// Events run on the main thread: called from another thread they are performed there and
// the caller waits. The wrapper keeps itself alive during an event, so a delegate that lets
// the banner go inside a callback does not pull the wrapper away mid-call.
//
// One per banner, owned by its controller; the delegate and the banner are held weakly.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/value.h"
#include "src/ads/admob/admob_delegate.h"

class AdMobFlexAd;

class AdMobDelegateWrapper : public std::enable_shared_from_this<AdMobDelegateWrapper> {
public:
    // initWithPublisherDelegate:forAd:
    static std::shared_ptr<AdMobDelegateWrapper> create(std::weak_ptr<AdMobDelegate> delegate,
                                                        std::weak_ptr<AdMobView> adView);

    std::shared_ptr<AdMobDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<AdMobDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<AdMobView> adView() const { return adView_.lock(); }
    void setAdView(std::weak_ptr<AdMobView> adView) { adView_ = std::move(adView); }

    // ---- Value queries
    std::string publisherId();
    // Null on systems before 3.0 without asking the delegate.
    std::shared_ptr<platform::ViewController> currentViewController();
    platform::Color primaryTextColor();
    platform::Color secondaryTextColor();
    platform::Color adBackgroundColor();
    std::optional<std::string> testAdAction();
    std::string adserverEndpoint();
    std::optional<std::string> searchString();
    std::optional<std::string> keywords();
    std::optional<std::string> gender();
    std::optional<std::string> areaCode();
    std::optional<std::string> postalCode();
    std::optional<std::vector<std::string>> testDevices();
    std::optional<std::string> dateOfBirthString();       // "yyyyMMdd"
    std::optional<std::string> locationTimestampString();  // "%f" seconds since 1970
    std::optional<std::string> locationString();           // "%f,%f", none near (0, 0)
    // "d[coord]", "d[coord_timestamp]", "d[pc]", "d[ac]", "d[gender]", "d[dob]" as present.
    platform::Value userDemographicInfo();
    // The flex ad of the ad on show, or null.
    std::shared_ptr<AdMobFlexAd> flexAd();

    // ---- Events
    void didReceiveAd();
    void didFailToReceiveAd();
    void didReceiveRefreshedAd();
    void didFailToReceiveRefreshedAd();
    void willPresentFullScreenModal();
    void didPresentFullScreenModal();
    void willDismissFullScreenModal();
    void didDismissFullScreenModal();
    void applicationWillTerminate();

private:
    AdMobDelegateWrapper() = default;
    // Runs `event` on the main thread (waiting when called elsewhere) with the wrapper kept alive.
    void onMainThread(const std::function<void()>& event);
    void adEvent(bool (AdMobDelegate::*selector)(const AdMobDelegate::AdView&));
    // Tells the flex ad on show, then the delegate's current form, else its deprecated one (logged).
    void fullScreenEvent(void (AdMobFlexAd::*flexSelector)(),
                         bool (AdMobDelegate::*current)(const AdMobDelegate::AdView&),
                         bool (AdMobDelegate::*deprecated)(), const char* notice);

    std::weak_ptr<AdMobDelegate> delegate_;
    std::weak_ptr<AdMobView> adView_;
};
