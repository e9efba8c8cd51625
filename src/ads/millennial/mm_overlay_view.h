// MMOverlayView: the landing page of a tapped Millennial ad, laid over the key window. The
// two kinds, a rounded modal dialog (MMModalOverlayView) and a full-screen view
// (MMFullscreenOverlayView), share what is here: the landing web view and its spinner,
// the link rules, the landing page's close poll and accelerometer samples, and turning
// with the device.
//
// Link rules, in order, on the text of every address the landing page goes to:
//   1. the network's click handler (<millennial_network_domain>/handleClick.php5): loads
//      inside;
//   2. the map service's host (maps_host): "http://" becomes "maps://", the system opens
//      it, the delegate hears applicationWillTerminateFromAd and the overlay closes;
//   3. "itms://" or a store host (app_store_host, music_store_host): the same, the address
//      unchanged;
//   4. anything else loads inside.
//
// An overlay tells its ad view it has closed exactly once (overlayClosed, which removes
// and releases it), however it closes; its close poll stops then and when it goes, and it
// gives up the shared accelerometer whenever it holds it. The ad view owns the overlay;
// the overlay holds the ad view and its page weakly. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/device/accelerometer.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/timer.h"
#include "platform/ui/activity_indicator_view.h"
#include "platform/ui/device_orientation.h"
#include "platform/ui/web_view.h"

class MMAd;
class MMGenericAdView;
class MMOverlayView;

// The ad network's domain in its click-handler addresses.
inline constexpr platform::Setting kMillennialNetworkDomainSetting{"millennial_network_domain", "ads.millennial.example"};

// Told by a modal overlay how it ended, when someone sets it (nothing in the client does).
class MMOverlayDelegate {
public:
    virtual ~MMOverlayDelegate() = default;
    virtual void overlayDidFailWithError(MMOverlayView& overlay, const platform::Error& error) {}
    virtual void overlayDidSucceed(MMOverlayView& overlay) {}
    virtual void overlayDidCancel(MMOverlayView& overlay) {}
};

class MMOverlayView : public platform::View, public platform::WebViewDelegate, public platform::AccelerometerDelegate {
public:
    ~MMOverlayView() override;

    std::shared_ptr<MMAd> ad() const { return ad_.lock(); }
    std::shared_ptr<MMOverlayDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<MMOverlayDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<MMGenericAdView> adView() const { return adView_.lock(); }
    void setAdView(const std::shared_ptr<MMGenericAdView>& adView) { adView_ = adView; }
    const std::string& transition() const { return transition_; }
    void setTransition(std::string transition) { transition_ = std::move(transition); }
    const std::shared_ptr<platform::WebView>& webView() const { return webView_; }
    const std::shared_ptr<platform::ActivityIndicatorView>& spinner() const { return spinner_; }
    const std::shared_ptr<platform::Timer>& shouldCloseOverlayTimer() const { return shouldCloseOverlayTimer_; }
    // The interface orientation last laid out for (none before the first layout).
    std::optional<platform::InterfaceOrientation> orientation() const { return orientation_; }

    virtual void showWithRequest(const platform::URLRequest& request) {}
    virtual void loadWithRequest(const platform::URLRequest& request);
    virtual void sizeToFitOrientation(bool transform) {}

    void startCloseOverlayTimer();
    void stopCloseOverlayTimer();
    // The landing page's "shouldAccelerate()", kept once YES; NO without a web view.
    bool shouldAccelerate();
    virtual void loadingDone();

    bool shouldRotateToOrientation(platform::InterfaceOrientation orientation) const;
    // For the status bar's orientation: 1.5 pi landscape left, 0.5 pi landscape right,
    // minus pi upside down.
    static platform::AffineTransform transformForOrientation();
    void updateWebOrientation();
    void deviceOrientationDidChange();

    void accelerometerDidAccelerate(platform::Accelerometer& accelerometer,
                                    const platform::Acceleration& acceleration) override;
    void didAccelerate(const platform::Acceleration& acceleration);

    bool webViewShouldStartLoadWithRequestNavigationType(platform::WebView& webView, const platform::URLRequest& request,
                                                         platform::WebViewNavigationType navigationType) override;

protected:
    explicit MMOverlayView(const std::shared_ptr<MMAd>& ad);
    // The landing web view and the spinner, in that order (after the subclass's own views).
    void addLandingViews();
    void setOrientation(platform::InterfaceOrientation o) { orientation_ = o; }
    // The ad view's delegate, when there is one.
    void tellAdViewDelegate(const std::function<void(class MMAdDelegate&)>& event);
    bool adViewWantsAccelerometer();
    void takeAccelerometer(double interval);
    void observeOrientation();
    void stopObservingOrientation();
    // The window the overlay goes on: the key window, else the first.
    static std::shared_ptr<platform::Window> hostWindow();
    // Tells the ad view the overlay is gone (once): the poll stops, the accelerometer and
    // orientation changes are given up.
    void reportClosed();
    // A link was handed to the system: the overlay closes.
    virtual void closeForHandedAwayLink() = 0;
    // Before the link rules run (the full-screen overlay shows its spinner).
    virtual void willDecideOnLink() {}

    std::shared_ptr<platform::WebView> webView_;
    std::shared_ptr<platform::ActivityIndicatorView> spinner_;
    std::optional<platform::URL> loadingURL_;

private:
    void shouldCloseOverlay();

    std::weak_ptr<MMAd> ad_;
    std::weak_ptr<MMOverlayDelegate> delegate_;
    std::weak_ptr<MMGenericAdView> adView_;
    std::optional<platform::InterfaceOrientation> orientation_;
    std::string transition_;
    std::shared_ptr<platform::Timer> shouldCloseOverlayTimer_;
    bool shouldAccelerate_ = false;
    double accelX_ = 0, accelY_ = 0, accelZ_ = 0;
    std::string lastURL_;
    bool observingOrientation_ = false;
    bool closeReported_ = false;
};
