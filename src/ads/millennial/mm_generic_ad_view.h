// MMGenericAdView: the working half of a Millennial ad view (banners and full-screen ads
// derive from it). It asks the ad server for an ad, shows the reply as a page (MMAd) in a
// hidden web view and crossfades it in over the page on show, refreshes on a timer while
// refresh is on, reports to its delegate, and opens a tapped page's landing page.
//
// The road of one ad:
//   request   GET <millennial_ad_server_url>/getAd.php5?sdkapid=…  (mm_request_url.h)
//   header    a positive length may carry "X-MM-Refresh"; without one the reply needs
//             "X-Transition" or the request failed (mm_reply_header.h)
//   body      read whole up to the download limit (platform/net/download_limit.h; past
//             it the request fails as a lost connection); when the reply ends an empty body or one that is not UTF-8
//             fails and the page on show stays, otherwise the new page is built in the
//             hidden web view and faded in over its "transitionDuration()" (2 s by default)
//   loaded    adRequestSucceeded: for each finished load of either web view
//   refresh   every 15..60 s (60 by default) while in a window; the application resigning
//             active stops the timer and becoming active starts it again
//
// Everything the view starts (its connections, the refresh timer, its pages' polls) holds
// it weakly and ends with it. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/data.h"
#include "platform/foundation/timer.h"
#include "platform/foundation/value.h"
#include "platform/net/url_connection.h"
#include "platform/ui/web_view.h"
#include "src/ads/millennial/millennial_ad_view.h"
#include "src/ads/millennial/mm_ad.h"
#include "src/ads/millennial/mm_overlay_view.h"

class MMGenericAdView : public MillennialAdView, public platform::WebViewDelegate {
public:
    // initWithFrame: — the two web views, the reply buffer; nothing is requested yet.
    explicit MMGenericAdView(platform::Rect frame);
    ~MMGenericAdView() override;

    // initWithFrame:apid:type:delegate: (after creation): stores the delegate, the type and
    // the placement id, then runs initAd.
    void initWithApidTypeDelegate(const std::optional<std::string>& apid, int type, std::weak_ptr<MMAdDelegate> delegate);
    // Starts the view: activation observers, refresh on, the delegate's request data, the
    // first request and the refresh timer.
    virtual void initAd();
    void awakeFromNib() { initAd(); }

    std::string apid() const { return apid_.value_or(std::string()); }
    // A value replaces the stored one; none keeps it, or takes the Info.plist "APID", or "357".
    void setApid(const std::optional<std::string>& apid);
    void setRequestData(platform::Value parameters) { additionalRequestParameters_ = std::move(parameters); }
    const platform::Value& additionalRequestParameters() const { return additionalRequestParameters_; }
    int adType() const { return adType_; }
    int refreshAdTime() const { return refreshAdTime_; }
    bool isAdRefreshEnabled() const { return enableAdRefresh_; }
    const std::shared_ptr<platform::Timer>& refreshAdTimer() const { return refreshAdTimer_; }
    const std::shared_ptr<platform::WebView>& webView() const { return webView_; }
    const std::shared_ptr<platform::WebView>& transitionWebView() const { return transitionWebView_; }
    const std::shared_ptr<MMAd>& ad() const { return ad_; }
    const std::string& XTransition() const { return XTransition_; }
    bool showingOverlay() const { return showingOverlay_; }
    // The landing page's overlay while one is up.
    const std::shared_ptr<MMOverlayView>& overlayView() const { return overlayView_; }

    void refreshAd() override;
    void enableAdRefresh() override;
    void disableAdRefresh() override;
    void startConversionTrackerWithGoalId(const std::string& goalId) override;

    // Called by the page: below 54 points the view takes 53 and refresh goes on, otherwise
    // refresh goes off; the view and its page grow to the height over 0.6 s.
    void resizeToHeight(double height);
    // An overlay went: refresh on, the page's close poll off, adModalWasDismissed, and the
    // overlay removed and released.
    virtual void overlayClosed();
    // The page's overlay transition (stored as XTransition), or the last header's.
    std::string transition();
    bool isAccelerometerEnabled();
    std::string buildRequestUrl();
    // device_id, device_name, device_type, device_version, device_localized_model,
    // device_model, device_model_number.
    platform::Value UIDeviceValues();

    // Resizes the page on show (not the hidden one), brings it to the front, then the view.
    void setFrame(const platform::Rect& frame) override;

    // WebViewDelegate (both web views)
    bool webViewShouldStartLoadWithRequestNavigationType(platform::WebView& webView, const platform::URLRequest& request,
                                                         platform::WebViewNavigationType navigationType) override;
    void webViewDidFinishLoad(platform::WebView& webView) override;

    std::string kindName() const override { return "MMGenericAdView"; }

protected:
    // A link of the page was tapped: the page's close poll starts and the landing page
    // opens in a new overlay (replacing one still held).
    virtual void showWebViewController(const platform::URLRequest& request);
    // The page asked to open a URL at once: an overlay opens unless one is up.
    virtual void showOverlayForOpenURL(const platform::URLRequest& request);
    // Whether overlays take the page's transition (banners do, full-screen ads do not).
    virtual bool overlaysTakeTransition() const { return true; }

    void setShowingOverlay(bool on) { showingOverlay_ = on; }
    // Sends an event to the delegate, when there is one.
    template <class Event>
    void tellDelegate(Event&& event) {
        if (auto d = delegate()) event(*d);
    }

private:
    class ConnectionListener;
    friend class ConnectionListener;

    void connect(const platform::URLRequest& request);
    void startTimer();
    // Restarts the timer with the period as it stands (the reply header's).
    void restartTimerKeepingPeriod();
    void stopTimer();
    void updateTimerDuration();
    void timerRefreshAd();
    void observeActivation();
    void crossfadeDidEnd1();
    // A modal or full-screen overlay for the page on show, set up and shown with `request`.
    void presentOverlay(const platform::URLRequest& request);
    void releaseOverlay();
    // The whole reply is in: show it as the next page, or report that there is none.
    void showReply();
    // The reply passed the download limit: not read on, the request failed.
    void replyTooLarge(platform::URLConnection& connection);

    void connectionDidReceiveResponse(platform::URLConnection& connection, const platform::URLResponse& response);
    void connectionDidReceiveData(platform::URLConnection& connection, const platform::Data& data);
    void connectionDidFinishLoading(platform::URLConnection& connection);
    void connectionDidFailWithError(platform::URLConnection& connection, const platform::Error& error);

    std::optional<std::string> apid_;  // none until set, or taken from the fallbacks
    bool enableAdRefresh_ = false;
    int refreshAdTime_ = 60;
    platform::Value additionalRequestParameters_;
    std::shared_ptr<platform::Timer> refreshAdTimer_;
    std::shared_ptr<platform::URLConnection> connection_;
    platform::Data adData_;
    std::shared_ptr<platform::URLConnection> adCheckConnection_;
    std::shared_ptr<platform::URLConnection> conversionConnection_;
    std::shared_ptr<platform::WebView> webView_;
    std::shared_ptr<platform::WebView> transitionWebView_;
    std::string XTransition_;
    int adType_ = 1;
    bool showingOverlay_ = false;
    std::shared_ptr<MMAd> ad_;
    std::shared_ptr<MMAd> transitionAd_;
    std::shared_ptr<MMOverlayView> overlayView_;
    bool observingActivation_ = false;
    // The reply in progress has already been reported as failed (by its header).
    bool replyReportedFailure_ = false;
};
