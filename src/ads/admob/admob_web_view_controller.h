// AdMobWebViewController: the full-screen web landing page (the "screen" click action):
// an AdMobWebView, optionally a close button, and a spinner until the first load ends.
// The page listens to its web view and tells the page's HTML about its life
// ("landingPageWillAppear" ... "landingPageDidDisappear"); when it goes, a "done" visit
// is recorded with its analytics.
//
//   auto page = AdMobWebViewController::initWithTransparency(false);
//   page->setShowCloseButton(true);
//   page->setCloseButtonOrigin({280, 10});
//   page->load("http://ads.example/landing");       // "…#sdk_close": the page hides its own close link
//   page->commandeerScreenFromAdViewAnimationDelegate(banner, 2, wrapper);
//
// A page may load before it is shown (the click's "pf"): if it then comes up with other
// bounds than the screen's, it reloads hidden and animates in once that load ends.
//
// Made with initWithTransparency (the web view holds the page weakly). Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/view.h"
#include "src/ads/admob/admob_modal_view_controller.h"
#include "src/ads/admob/admob_web_view.h"

namespace platform {
class ActivityIndicatorView;
class Button;
}  // namespace platform

class AdMobWebViewController : public AdMobModalViewController, public AdMobWebViewListener {
public:
    // The page with a web view of the main screen's bounds, transparent when asked.
    static std::shared_ptr<AdMobWebViewController> initWithTransparency(bool transparent);
    explicit AdMobWebViewController(bool transparent);

    // Loads `url` in the web view, "#sdk_close" appended when the close button shows.
    void load(const std::string& url);
    // The close button's action: gives the screen back.
    void closeThis() { relinquishScreen(); }

    void setAnalytics(std::shared_ptr<AdMobAnalyticsData> analytics) override;
    void setPubDelegate(std::weak_ptr<AdMobDelegateWrapper> delegate) override;

    const std::shared_ptr<AdMobWebView>& webView() const { return webView_; }
    const std::shared_ptr<platform::Button>& closeButton() const { return closeButton_; }
    const std::shared_ptr<platform::ActivityIndicatorView>& loadingSpinner() const { return loadingSpinner_; }
    // The first load has ended.
    bool loaded() const { return loaded_; }
    platform::Rect initialFrame() const { return initialFrame_; }

    // ---- The landing page
    void loadViewWithBounds(const platform::Rect& bounds) override;
    void landingPageWillAppear() override;
    void landingPageDidAppear() override;
    void landingPageWillDisappear() override;
    void landingPageDidDisappear() override;
    void willRotateToInterfaceOrientationDuration(platform::InterfaceOrientation orientation, double duration) override;
    void didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) override;

    // ---- The web view's events
    bool webViewDidFinishLoad(AdMobWebView& webView) override;
    bool webViewDidFailLoadWithError(AdMobWebView& webView, const platform::Error& error) override;

protected:
    // Keeps a view of a fixed size centred in its superview: every margin stretches.
    static constexpr unsigned kFlexibleMargins =
        platform::ViewAutoresizing::FlexibleLeftMargin | platform::ViewAutoresizing::FlexibleRightMargin |
        platform::ViewAutoresizing::FlexibleTopMargin | platform::ViewAutoresizing::FlexibleBottomMargin;

    // Makes the web view report to the page; every factory calls it once.
    void attachWebView();
    // Ends the wait of a page that reloaded for its new bounds, and the spinner of a first load.
    void firstLoadOrReloadDidEnd();

private:
    // On a tablet form sheet, a close button placed outside the sheet lives in the window.
    bool closeButtonMayLeaveSheet() const;
    void moveCloseButtonOutOfSheetIfNeeded();
    void moveCloseButtonBackIntoSheet();

    std::shared_ptr<AdMobWebView> webView_;
    std::shared_ptr<platform::Button> closeButton_;
    bool loaded_ = false;
    platform::Rect initialFrame_;
    std::shared_ptr<platform::ActivityIndicatorView> loadingSpinner_;
    bool firstShow_ = true;
    bool waitingForReload_ = false;
};
