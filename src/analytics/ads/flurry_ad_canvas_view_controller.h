// FlurryAdCanvasViewController: one page of the ad canvas: the ad server's page for an ad
// in a web view under a bar of its own (Cancel on the right, Back to earlier pages), with
// the drawer of further ads (flurry_ad_list_view.h) along the bottom. A drawer row that is
// tapped opens its own page on the same navigation controller; a link to the store
// referral address dims the page and leaves through the referral follower.
//
//   auto page = FlurryAdCanvasViewController::create();
//   page->setWebUrl(url);  page->setAdImpression(impression);  page->setAd(ad);
//   page->createCanvasWindow();   // a window of its own above the status bar, made key
//
// One canvas window at a time: opening another replaces it. Cancel closes it and makes the
// window that was key before key again. A page pushed onto a navigation controller of the
// host instead (pushOntoHostNavigationController) shows its own navigation item, and its
// Cancel pops it and leaves the host's windows alone.
//
// The screen is 320 by 480 points (480 by 320 for a landscape canvas). Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/view_controller.h"
#include "platform/ui/web_view.h"

namespace platform {
class ActivityIndicatorView;
class NavigationBar;
class NavigationController;
class URLConnection;
class Window;
}
class FlurryAd;
class FlurryAdDelegate;
class FlurryAdImpression;
class FlurryAdListView;
class FlurryAdNavigationDelegate;

class FlurryAdCanvasViewController : public platform::ViewController, public platform::WebViewDelegate {
public:
    // A page titled "Info".
    static std::shared_ptr<FlurryAdCanvasViewController> create();
    ~FlurryAdCanvasViewController() override;

    void createCanvasWindow();
    void pushOntoHostNavigationController(const std::shared_ptr<platform::NavigationController>& navigation);
    void cancel();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void didReceiveMemoryWarning() override;

    bool webViewShouldStartLoadWithRequestNavigationType(platform::WebView& webView, const platform::URLRequest& request,
                                                         platform::WebViewNavigationType type) override;
    void webViewDidStartLoad(platform::WebView& webView) override;
    void webViewDidFinishLoad(platform::WebView& webView) override;
    void webViewDidFailLoadWithError(platform::WebView& webView, const platform::Error& error) override;

    // Down by the bar's height, then by 20 points.
    void adjustForStatusBar(platform::View& view) const;

    // The canvas window now open (hidden once cancelled), if any.
    static std::shared_ptr<platform::Window> canvasWindow();

    const std::string& webUrl() const { return webUrl_; }
    void setWebUrl(std::string url) { webUrl_ = std::move(url); }
    const std::string& canvasOrientation() const { return canvasOrientation_; }
    void setCanvasOrientation(std::string orientation) { canvasOrientation_ = std::move(orientation); }
    const std::shared_ptr<FlurryAdImpression>& adImpression() const { return adImpression_; }
    void setAdImpression(std::shared_ptr<FlurryAdImpression> impression) { adImpression_ = std::move(impression); }
    const std::shared_ptr<FlurryAd>& ad() const { return ad_; }
    void setAd(std::shared_ptr<FlurryAd> ad) { ad_ = std::move(ad); }
    std::shared_ptr<FlurryAdDelegate> adDelegate() const { return adDelegate_.lock(); }
    void setAdDelegate(const std::shared_ptr<FlurryAdDelegate>& delegate) { adDelegate_ = delegate; }
    const std::shared_ptr<platform::ActivityIndicatorView>& loadingView() const { return loadingView_; }
    const std::shared_ptr<platform::WebView>& webView() const { return webView_; }
    const std::shared_ptr<FlurryAdListView>& adListView() const { return adListView_; }
    const std::shared_ptr<platform::URLConnection>& appStoreConnection() const { return appStoreConnection_; }
    const std::shared_ptr<platform::NavigationBar>& navBar() const { return navBar_; }

private:
    // Dims the canvas and follows the store's referral, which opens the store at its end.
    void followReferral(const platform::URL& referral);
    FlurryAdCanvasViewController();
    void createViewElements();
    bool landscape() const;
    double barHeight() const;
    // The canvas window's navigation delegate; null on a host's navigation controller.
    std::shared_ptr<FlurryAdNavigationDelegate> navigationDelegate() const;
    void buildDrawer();
    void showUnavailable();
    void takeDownViews();

    std::string webUrl_;
    std::string canvasOrientation_;
    std::shared_ptr<FlurryAdImpression> adImpression_;
    std::shared_ptr<platform::ActivityIndicatorView> loadingView_;
    std::shared_ptr<platform::WebView> webView_;
    std::shared_ptr<FlurryAdListView> adListView_;
    bool loaded_ = false;
    std::shared_ptr<FlurryAd> ad_;
    std::shared_ptr<platform::URLConnection> appStoreConnection_;
    std::shared_ptr<platform::NavigationBar> navBar_;
    std::weak_ptr<FlurryAdDelegate> adDelegate_;
    bool hidden_ = true;
    std::shared_ptr<platform::View> backView_;
    std::weak_ptr<platform::NavigationController> hostNavigation_;
};
