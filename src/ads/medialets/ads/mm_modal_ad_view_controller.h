// MMModalAdViewController: the expanded page of an ad: the ad's expanded HTML file in a web
// view at the bottom of a full-screen view (with a "Done" bar when the ad shows a close
// button), which slides up once the page has loaded and slides down again on dismissal.
// While it is shown it is the page bridge's delegate and tells the bridge the device's
// orientation; it gives the bridge's delegate back when it goes.
//
// The application ignores touches from the moment the ad asks to expand until the page is
// in place, and again while it slides away. The page ends every ignoring it was handed or
// began, on every road: expanded, collapsed (at once when the ad view has no delegate to
// animate for), and a page that fails to load before it is shown, which collapses.
//
//   auto modal = std::make_shared<MMModalAdViewController>();
//   modal->setAdVC(controller);                // the ad's controller (weak)
//   window->addSubview(modal->view());
//   modal->sendViewWillAppear(false);          // loads the expanded file
//
// The ad's controller holds it while it is expanded; the collapse animation holds it until
// it ends. Main thread only.
#pragma once

#include <memory>

#include "platform/ui/navigation_bar.h"
#include "platform/ui/web_view.h"
#include "src/ads/medialets/ads/medialets_ad_view_controller.h"

class MedialetsAdView;

class MMModalAdViewController : public MedialetsAdViewController, public platform::WebViewDelegate {
public:
    // initWithNibName:bundle: remembers the bridge's delegate of the moment.
    MMModalAdViewController();
    ~MMModalAdViewController() override;

    // The new expanded page of `controller`, on the application's first window and loading
    // (the doors' expandModalAd).
    static std::shared_ptr<MedialetsAdViewController> expandForController(MedialetsAdViewController& controller);

    const std::shared_ptr<platform::WebView>& webView() const { return webView_; }
    std::shared_ptr<platform::WebView> getWebView() override { return webView_; }
    std::shared_ptr<MedialetsAdViewController> adVC() const { return adVC_.lock(); }
    void setAdVC(const std::shared_ptr<MedialetsAdViewController>& controller) { adVC_ = controller; }
    const std::weak_ptr<MedialetsAdViewController>& oldBridgeDelegate() const { return oldBridgeDelegate_; }
    bool appStatusBarWasHidden() const { return appStatusBarWasHidden_; }
    const std::shared_ptr<platform::NavigationBar>& navigationBar() const { return navigationBar_; }
    // Ignorings of touches this page will end (0 once it is in place or gone).
    int touchIgnoringsOwed() const { return touchIgnoringsOwed_; }
    // The page takes over ending an ignoring its opener began.
    void takeOverTouchIgnoring() { ++touchIgnoringsOwed_; }

    void loadView() override;
    void viewDidLoad() override {}
    void addNavigationBar();
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    bool webViewShouldStartLoadWithRequestNavigationType(platform::WebView& webView, const platform::URLRequest& request,
                                                         platform::WebViewNavigationType navigationType) override;
    void webViewDidStartLoad(platform::WebView& webView) override;
    void webViewDidFinishLoad(platform::WebView& webView) override;
    void webViewDidFailLoadWithError(platform::WebView& webView, const platform::Error& error) override;

    // Slides the loaded page up (hiding the status bar when the page does not fit under it).
    void displayAd();
    // The end of the "expand" or "collapse" slide.
    void animationDidStop(const std::string& animationID);
    void orientationDidChange();
    // The collapse (also the Done button's).
    void dismissAd() override;
    void doneButtonAction() { dismissAd(); }
    void showClickThroughInMiniBrowser(const std::string& url);
    void willDisplayEmbeddedBrowser();
    void willDismissEmbeddedBrowser();

private:
    std::shared_ptr<MMModalAdViewController> selfModal();
    std::shared_ptr<MedialetsAdView> adView() const;
    void endOwedTouchIgnoring();
    void collapseEnded();

    std::shared_ptr<platform::WebView> webView_;
    std::shared_ptr<platform::NavigationBar> navigationBar_;
    std::weak_ptr<MedialetsAdViewController> adVC_;
    std::weak_ptr<MedialetsAdViewController> oldBridgeDelegate_;
    bool appStatusBarWasHidden_ = false;
    bool displayed_ = false;
    bool collapsing_ = false;
    bool loadingOwnPage_ = false;
    int touchIgnoringsOwed_ = 0;
    std::shared_ptr<int> orientationObserver_ = std::make_shared<int>(0);
};
