// MMAdOverlayWebViewController: a view-controller form of a Millennial landing page that
// curls up over the key window, below the status bar, with either a title toolbar (the
// title between two flexible spaces and a stop item) or a small close button in the
// corner. Both close controls take it down again (destroyView, which curls it away).
// While a page loads, a spinner and an empty loading label show over it; they go 2.0 s
// after each load starts, or when a load fails.
//
//   auto controller = MMAdOverlayWebViewController::initWithTitle("Offer");
//   controller->setShowTitlebar(true);
//   controller->overlayViewForAdView();           // needs a key window
//   controller->viewWillAppear(false);
//   controller->adWebView()->loadRequest(request);
//
// Nothing in the ad view's own flow uses it. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/activity_indicator_view.h"
#include "platform/ui/button.h"
#include "platform/ui/color.h"
#include "platform/ui/label.h"
#include "platform/ui/toolbar.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/web_view.h"
#include "src/ads/millennial/millennial_ad_view.h"

class MMAdOverlayWebViewController : public platform::ViewController, public platform::WebViewDelegate {
public:
    static std::shared_ptr<MMAdOverlayWebViewController> initWithTitle(const std::string& title);
    MMAdOverlayWebViewController() = default;
    ~MMAdOverlayWebViewController() override;

    const std::shared_ptr<platform::WebView>& adWebView() const { return adWebView_; }
    void setAdWebView(std::shared_ptr<platform::WebView> webView) { adWebView_ = std::move(webView); }
    const std::shared_ptr<platform::ActivityIndicatorView>& spinner() const { return spinner_; }
    const std::shared_ptr<platform::Label>& loadingLabel() const { return loadingLabel_; }
    void setLoadingLabel(std::shared_ptr<platform::Label> label) { loadingLabel_ = std::move(label); }
    const std::string& headerTitle() const { return headerTitle_; }
    void setHeaderTitle(std::string title) { headerTitle_ = std::move(title); }
    const std::optional<platform::Color>& titlebarColor() const { return titlebarColor_; }
    void setTitlebarColor(std::optional<platform::Color> color) { titlebarColor_ = std::move(color); }
    bool showTitlebar() const { return showTitlebar_; }
    void setShowTitlebar(bool on) { showTitlebar_ = on; }
    const std::string& transition() const { return transition_; }
    void setTransition(std::string transition) { transition_ = std::move(transition); }
    const std::shared_ptr<MillennialAdView>& origAdView() const { return origAdView_; }
    void setOrigAdView(std::shared_ptr<MillennialAdView> view) { origAdView_ = std::move(view); }
    // The close control that viewWillAppear made: the stop item's toolbar, or the button.
    const std::shared_ptr<platform::Toolbar>& toolbar() const { return toolbar_; }
    const std::shared_ptr<platform::Button>& closeButton() const { return closeButton_; }

    // Curls a new view up over the key window (nothing without a key window).
    void overlayViewForAdView();
    void viewWillAppear(bool animated) override;
    // Curls the view away; a loadingDone still waiting is cancelled.
    void destroyView();
    void loadingDone();

    bool webViewShouldStartLoadWithRequestNavigationType(platform::WebView& webView, const platform::URLRequest& request,
                                                         platform::WebViewNavigationType navigationType) override;
    void webViewDidFailLoadWithError(platform::WebView& webView, const platform::Error& error) override;

private:
    std::shared_ptr<platform::WebView> adWebView_;
    std::shared_ptr<platform::ActivityIndicatorView> spinner_;
    std::shared_ptr<platform::Label> loadingLabel_;
    std::string headerTitle_;
    std::optional<platform::Color> titlebarColor_;
    bool showTitlebar_ = false;
    std::string transition_;
    std::shared_ptr<MillennialAdView> origAdView_;
    std::shared_ptr<platform::Toolbar> toolbar_;
    std::shared_ptr<platform::Button> closeButton_;
};
