// GADWebsiteViewControllerPrivate: the worker behind GADWebsiteViewController. It builds
// the view (the web view above a 44-point toolbar), runs the toolbar's buttons, hands
// click-to-X links to the system, and ends by loading "about:blank" and asking the ad
// controller to dismiss the website view once that page has loaded.
//
// The ad controller may be gone by then (its strip goes when the website view covers the
// strip's screen): it hands over what its dismissal needs (the time of the click), and
// the website view then dismisses itself and writes "click_str" as the ad controller would.
//
// Owned by its facade, which it holds weakly, as it holds the ad controller; the delegate
// of its web view. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/activity_indicator_view.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/device_orientation.h"
#include "platform/ui/toolbar.h"
#include "platform/ui/web_view.h"

class GADAdViewController;
class GADWebsiteViewController;

class GADWebsiteViewControllerPrivate : public std::enable_shared_from_this<GADWebsiteViewControllerPrivate>,
                                        public platform::WebViewDelegate {
public:
    GADWebsiteViewControllerPrivate(std::weak_ptr<GADWebsiteViewController> websiteViewController,
                                    std::weak_ptr<GADAdViewController> adViewController);
    ~GADWebsiteViewControllerPrivate() override;
    GADWebsiteViewControllerPrivate(const GADWebsiteViewControllerPrivate&) = delete;
    GADWebsiteViewControllerPrivate& operator=(const GADWebsiteViewControllerPrivate&) = delete;

    // ---- The facade's operations
    void loadView();
    void loadURL(const platform::URLRequest& request);
    void setCanBreakOutToSafari(bool on) { canBreakOutToSafari_ = on; }
    bool canBreakOutToSafari() const { return canBreakOutToSafari_; }
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation);

    // ---- The toolbar's buttons (each does nothing once dismissing)
    void done();
    void goBack();
    void goForward();
    void openInSafari();

    // The ad controller is going while the website view is open: from now on the website
    // view dismisses itself, and writes the time since `clickTime` (when above 0).
    void adViewControllerWillGo(double clickTime);

    // ---- State
    const std::shared_ptr<platform::WebView>& webView() const { return webView_; }
    const std::shared_ptr<platform::Toolbar>& toolbar() const { return toolbar_; }
    const std::shared_ptr<platform::ActivityIndicatorView>& spinner() const { return spinner_; }
    const std::string& initialURL() const { return initialURL_; }
    bool willDismiss() const { return willDismiss_; }

    // ---- Web view delegate
    bool webViewShouldStartLoadWithRequestNavigationType(platform::WebView& webView, const platform::URLRequest& request,
                                                         platform::WebViewNavigationType type) override;
    void webViewDidStartLoad(platform::WebView& webView) override;
    void webViewDidFinishLoad(platform::WebView& webView) override;
    void webViewDidFailLoadWithError(platform::WebView& webView, const platform::Error& error) override;

private:
    void createWebView();
    void loadToolbar();
    void cancelWebViewLoading();
    void askToDismiss();
    void dismissWithoutAdViewController();
    void joinKeyWindow();
    void hideSpinner();
    // The system opens `url` on the next turn of the main run loop, on the current activation.
    static void openWithSystemLater(const std::string& url);

    std::weak_ptr<GADWebsiteViewController> websiteViewController_;
    std::weak_ptr<GADAdViewController> adViewController_;
    std::shared_ptr<platform::WebView> webView_;
    std::shared_ptr<platform::Toolbar> toolbar_;
    std::shared_ptr<platform::BarButtonItem> safariItem_;
    std::shared_ptr<platform::BarButtonItem> forwardItem_;
    std::string initialURL_;
    std::shared_ptr<platform::ActivityIndicatorView> spinner_;
    bool willDismiss_ = false;
    bool canBreakOutToSafari_ = true;
    // Set when the ad controller went before the website view was dismissed.
    std::optional<double> clickTimeOfGoneAdViewController_;
};
