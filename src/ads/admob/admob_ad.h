// AdMobAd: one ad from request to click. It checks the host's view controller, makes sure
// the landing pages' icons are cached, asks the ad server for an ad (a GET whose query
// carries the publisher id, format, device, targeting and statistics), reads the JSON reply
// into a text, image, search, flex or full-screen ad, downloads the ad's images, fires its
// impression pixels when it is first drawn, and on a tap posts the touch history to the
// click URL and hands the click reply on.
//
//   auto ad = AdMobAd::initWithAdFormat(kAdMobFormatBar);
//   ad->setSize(banner->bounds().size);
//   ad->setDelegate(wrapper);                 // the banner's AdMobDelegateWrapper
//   ad->setAdDelegate(controller);            // an AdMobAdDelegate
//   ad->request();                            // ... adDidLoad / adDidFailToLoad
//
// States: 0 new, 1 checking the view controller, 2 loading icons, 3 icons ready, 4 request
// in flight, 5 loading the ad's images, 6 building the flex ad, 7 ready (also after a
// click), 8 failed (final), 9 click in flight. Success and failure of the request count
// only while the request runs (1 to 6): a later report is ignored, so a displayed ad is
// never reported failed and a failure is reported once.
//
// Threads: the request starts on the main thread and the reply is read there; icon and
// image downloads call back on threads of their own. The ad's own bookkeeping is guarded
// by its lock, and the ad never calls out (delegates, downloads) while holding it. The
// delegates are held weakly.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "platform/foundation/data.h"
#include "platform/foundation/value.h"
#include "platform/ui/geometry.h"
#include "src/ads/admob/admob_ad_delegate.h"
#include "src/ads/admob/flex/admob_flex_ad.h"

namespace platform {
class Image;
}
class AdMobDelegateWrapper;
class AdMobOpener;
class AdMobURLDownload;

enum AdMobAdFormat : int { kAdMobFormatBar = 0, kAdMobFormatFullScreen = 1, kAdMobFormatView = 2 };
enum AdMobAdMedium : int {
    kAdMobMediumText = 0,
    kAdMobMediumImage = 1,
    kAdMobMediumSearch = 2,
    kAdMobMediumFullScreenPage = 3,
    kAdMobMediumFullScreenVideo = 4,
};

// The user default holding the full-screen request timeout (seconds).
inline constexpr const char* kAdMobInterstitialTimeoutKey = "AM_INT_TO";

class AdMobAd : public AdMobFlexAdDelegate, public std::enable_shared_from_this<AdMobAd> {
public:
    enum State : int {
        kNew = 0, kCheckingViewController = 1, kLoadingIcons = 2, kIconsReady = 3, kRequesting = 4,
        kLoadingImages = 5, kBuildingFlexAd = 6, kReady = 7, kFailed = 8, kClicking = 9,
    };

    static std::shared_ptr<AdMobAd> initWithAdFormat(int format);
    ~AdMobAd() override;

    // ---- The request road
    // Only in state 0: checks the view controller 0.01 s later.
    void request();
    // Reads the ad server's reply (on the main thread; moved there when called elsewhere).
    void loadAdWithData(const platform::Data& data);
    void requestDidSucceed();
    void requestDidFail();
    // Full-screen timeout: reports failure while loading goes on.
    void timeoutAd();
    void cancelInterstitialTimeout();
    // The request's parameters in order; `withLastClick` reads (and removes) the last-click record.
    platform::Value buildParamsWithLastClickInfo(bool withLastClick);

    // ---- Clicks and impressions
    void click() { clickWithData(platform::Value()); }
    // `touches`: the touch-history dictionary, or null.
    void clickWithData(const platform::Value& touches);
    void performClickWithData(const platform::Data& data);
    void clickDidSucceedWithResponse(const platform::Value& response);
    void clickDidFail();
    // The first call fires the impression pixels.
    void loadAccountingPixel();
    // Adds the engagement interval to the last-click record, when there is one.
    void setEngagementInterval(double seconds);

    // ---- AdMobFlexAdDelegate
    void flexAdDidLoad(AdMobFlexAd&) override { requestDidSucceed(); }
    void flexAdDidFailLoadWithError(AdMobFlexAd&, const std::optional<platform::Error>&) override { requestDidFail(); }

    // ---- Accessors
    int state() const;
    bool readyForDisplay() const;
    bool needsToFinishLoading() const;
    std::shared_ptr<AdMobDelegateWrapper> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<AdMobDelegateWrapper> delegate);
    std::shared_ptr<AdMobAdDelegate> adDelegate() const { return adDelegate_.lock(); }
    void setAdDelegate(std::weak_ptr<AdMobAdDelegate> adDelegate) { adDelegate_ = std::move(adDelegate); }
    int format() const { return format_; }
    int medium() const { return medium_; }
    platform::Size size() const { return size_; }
    void setSize(platform::Size size) { size_ = size; }
    int event() const { return event_; }
    void setEvent(int event) { event_ = event; }
    double timeoutInterval() const { return timeoutInterval_; }
    bool hasTimedOut() const;
    double nextRefresh() const { return nextRefresh_; }
    bool clicked() const;
    const platform::Value& clickData() const { return clickData_; }
    const platform::Value& adData() const { return adData_; }
    const std::optional<std::string>& accountingPixelUrl() const { return accountingPixelUrl_; }
    const std::optional<std::string>& trackingPixelUrl() const { return trackingPixelUrl_; }
    const std::optional<std::string>& jsonpUrl() const { return jsonpUrl_; }
    const std::optional<std::string>& text() const { return text_; }
    int action() const { return action_; }
    const std::optional<std::string>& actionImageName() const { return actionImageName_; }
    const std::optional<std::string>& userString() const { return userString_; }
    std::shared_ptr<platform::Image> userImage() const;
    std::shared_ptr<platform::Image> actionImage() const;
    const std::shared_ptr<AdMobFlexAd>& flexAd() const { return flexAd_; }
    const std::optional<std::string>& suggestionUrl() const { return suggestionUrl_; }
    const std::optional<std::string>& searchPlaceholder() const { return searchPlaceholder_; }
    const std::optional<std::string>& searchHelpURL() const { return searchHelpURL_; }
    const std::shared_ptr<AdMobOpener>& opener() const { return opener_; }
    bool openerIsSet() const { return openerIsSet_; }
    // The downloads in flight.
    std::size_t activeDownloadCount() const;

protected:
    explicit AdMobAd(int format);
    // Starts one of the ad's downloads (on the main loop, or in the background). The fuzz
    // target replaces it to keep every request inside the process.
    virtual void startDownload(AdMobURLDownload& download, const std::string& url,
                               std::optional<platform::Data> postBody, std::optional<std::string> contentType);
    // Puts the ad where a replayed road would have it (the fuzz target feeds replies to an
    // ad "in flight" without the road's traffic).
    void setState(int state);

private:
    // One download of the ad, kept in activeDownloads until it reports.
    std::shared_ptr<AdMobURLDownload> newDownload(std::optional<std::string> identifier, bool inBackground);
    void downloadDidFinish(AdMobURLDownload& download, bool success);
    void checkViewController();
    void finishCheckViewController();
    void loadBrowserIcons();
    void browserIconsDidFinishLoading();
    void requestAdFromServer();
    // Reads the non-full-screen reply; false when the ad cannot be shown.
    bool readBannerReply();
    bool readFullScreenReply();
    void loadImagesOrFail(const std::optional<std::string>& imageURL);
    void saveClick();
    // Cancels and forgets every download; under the lock.
    void cancelDownloadsLocked();

    mutable std::mutex mutex_;
    std::weak_ptr<AdMobDelegateWrapper> delegate_;
    std::weak_ptr<AdMobAdDelegate> adDelegate_;
    int state_ = kNew;
    std::set<std::shared_ptr<AdMobURLDownload>> activeDownloads_;
    bool clicked_ = false;
    platform::Value clickData_;
    bool accountingPixelLoaded_ = false;
    std::optional<std::string> accountingPixelUrl_;
    std::optional<std::string> trackingPixelUrl_;
    int format_;
    int medium_ = kAdMobMediumText;
    platform::Size size_;
    int event_ = 4;
    double timeoutInterval_ = 0;
    bool hasTimedOut_ = false;
    double nextRefresh_ = -1;
    platform::Value adData_;
    std::optional<std::string> text_;
    int action_ = 0;
    std::optional<std::string> actionImageName_;
    std::optional<std::string> jsonpUrl_;
    std::optional<std::string> userString_;
    std::shared_ptr<platform::Image> userImage_;
    std::shared_ptr<platform::Image> actionImage_;
    std::shared_ptr<AdMobFlexAd> flexAd_;
    std::optional<std::string> suggestionUrl_;
    std::optional<std::string> searchPlaceholder_;
    std::optional<std::string> searchHelpURL_;
    std::shared_ptr<AdMobOpener> opener_;
    bool openerIsSet_ = false;
};
