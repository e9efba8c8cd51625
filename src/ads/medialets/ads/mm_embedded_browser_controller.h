// MMEmbeddedBrowserController: the in-ad browser. When an ad's click-through opens inside
// the application, this full-screen page slides in over the application's window: a web
// view with a bottom toolbar (back, forward, close), a spinner and a "Loading..." label.
// It sorts every link the page follows: the ad's page bridge gets "mmbridge:" calls, a
// "medialets:launchAd" link loads another ad, store, video, map, mail, SMS and phone links
// leave the application with a click counted on the ad's event (through the page's gate:
// when the page's own work asks, on the reader's tap only), and web links load inside.
// File URLs load only from the ad's own folder; any other local file is refused and logged.
// Every page visited becomes a breadcrumb of the event, closed by "MMEmbeddedBrowserClosed".
//
//   MMEmbeddedBrowserController::sharedInstance()->showURLWithAdIDAdViewEvent(url, adID, adView, event);
//
// Touches: whoever opens the browser has made the application ignore touches (so the page
// cannot be tapped while it slides in); the browser ends that ignoring exactly once per
// opening, on every road: when its page first shows, and when it closes before that
// (close button, failed load, a custom link, termination).
//
// One per process (a platform::Singletons member); each opening rebuilds its views. It
// holds the ad view and the event weakly. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/value.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/application.h"
#include "platform/ui/geometry.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/web_view.h"

class MedialetsAdView;
class MedialetsAdViewController;
class MedialetsEvent;
struct MedialetsAdPages;
namespace platform {
class ActivityIndicatorView;
class Button;
class ImageView;
class Label;
}  // namespace platform

// The breadcrumb that marks the browser's closing.
inline constexpr const char* kMMEmbeddedBrowserClosed = "MMEmbeddedBrowserClosed";

class MMEmbeddedBrowserController : public platform::ViewController,
                                    public platform::WebViewDelegate,
                                    public platform::AlertViewDelegate {
public:
    static std::shared_ptr<MMEmbeddedBrowserController> sharedInstance();
    // Makes the ad controllers' browser road (show, dismiss) reach the shared browser.
    static void installPages(MedialetsAdPages& pages);
    MMEmbeddedBrowserController();
    ~MMEmbeddedBrowserController() override;

    // ---- Opening
    void showURLWithAdIDAdViewEvent(const std::string& url, const std::optional<std::string>& adID,
                                    const std::shared_ptr<MedialetsAdView>& adView,
                                    const std::shared_ptr<MedialetsEvent>& event);
    void showURLWithAdIDWithLocationAdViewEvent(const std::string& url, const std::optional<std::string>& adID,
                                                bool withLocation, const std::shared_ptr<MedialetsAdView>& adView,
                                                const std::shared_ptr<MedialetsEvent>& event);
    // The link, or with the flag the link followed by "?lat=…&long=…&alt=…" of the tracking
    // library's current location (zeros without one), even when it has a query already.
    static std::string urlStringWithLocation(const std::string& url, bool withLocation);
    void loadRequest();
    void createUI();
    void rotateViewIfLandscape();
    platform::Size contentViewSizeForCurrentOrientation() const;
    // The first pass after a load began: touches back, toolbar in, the page fades in.
    void showWebView();

    // ---- Closing
    void dismiss();
    void dismissBrowserAnimated(bool animated);
    void appWillTerminate();

    // ---- Toolbar
    void goBack();
    void goForward();
    void updateNavigationButtons();
    void startProgressIndicator();
    void stopProgressIndicator();

    // ---- Platform controller
    void loadView() override {}
    void viewDidLoad() override;
    void viewGotTouchInRect(platform::View& view, const platform::Rect& rect) { updateNavigationButtons(); }
    void alertViewDidDismissWithButtonIndex(platform::AlertView& alertView, long buttonIndex) override;

    // ---- Web view delegate
    bool webViewShouldStartLoadWithRequestNavigationType(platform::WebView& webView, const platform::URLRequest& request,
                                                         platform::WebViewNavigationType navigationType) override;
    void webViewDidStartLoad(platform::WebView& webView) override;
    void webViewDidFinishLoad(platform::WebView& webView) override;
    void webViewDidFailLoadWithError(platform::WebView& webView, const platform::Error& error) override;
    void ensureScrollsToTop(platform::WebView& webView);

    // ---- State, for the pages that ask and for tests
    const std::shared_ptr<platform::WebView>& webView() const { return webView_; }
    const std::shared_ptr<platform::ImageView>& toolbarView() const { return toolbarView_; }
    const std::shared_ptr<platform::View>& transformView() const { return transformView_; }
    const std::shared_ptr<platform::Button>& backButton() const { return backButton_; }
    const std::shared_ptr<platform::Button>& forwardButton() const { return forwardButton_; }
    const std::shared_ptr<platform::Button>& dismissButton() const { return dismissButton_; }
    const std::shared_ptr<platform::ActivityIndicatorView>& activityInd() const { return activityInd_; }
    const std::shared_ptr<platform::Label>& loadingMsg() const { return loadingMsg_; }
    platform::InterfaceOrientation currentOrientation() const { return currentOrientation_; }
    std::shared_ptr<MedialetsAdView> adView() const { return adView_.lock(); }
    std::shared_ptr<MedialetsEvent> event() const { return event_.lock(); }
    const std::string& urlString() const { return urlString_; }
    const std::optional<std::string>& adID() const { return adID_; }
    // {"MMAdUrlString", "MMAdID"} while an ad ID is known; null otherwise.
    const platform::Value& notifyDict() const { return notifyDict_; }
    const std::optional<double>& displayStartTime() const { return displayStartTime_; }
    bool appStatusBarWasHidden() const { return appStatusBarWasHidden_; }
    bool firstPass() const { return firstPass_; }
    bool dismissed() const { return dismissed_; }
    bool redirectPass() const { return redirectPass_; }

private:
    std::shared_ptr<MMEmbeddedBrowserController> self();
    // Ends the ignoring of touches that the openers began and the browser still owes.
    void giveTouchesBack();
    void pageFinished();
    // The ad's folder: where its own pages and files live ("" without an ad view).
    std::string adFolder() const;
    // The modal ad controller of the ad view's controller, told of the browser as the ad view is.
    std::shared_ptr<MedialetsAdViewController> modalAdController() const;
    // The load of `url` that opening makes: no locally cached data, 30 s.
    void loadURLInWebView(const std::string& url);
    void launchAd(const platform::Value& arguments);
    // A link to another application: it leaves through the page's gate, on the reader's tap
    // only (page_message_gate.h), and is counted when it does. Never loads in the browser.
    bool openOutside(platform::WebView& webView, const std::string& url, const char* clickKey);
    void countClick(const char* clickKey);
    void finishDismissal();

    std::shared_ptr<platform::WebView> webView_;
    std::shared_ptr<platform::ImageView> toolbarView_;
    std::shared_ptr<platform::View> transformView_;
    std::shared_ptr<platform::Button> backButton_;
    std::shared_ptr<platform::Button> forwardButton_;
    std::shared_ptr<platform::Button> dismissButton_;
    std::shared_ptr<platform::ActivityIndicatorView> activityInd_;
    std::shared_ptr<platform::Label> loadingMsg_;
    platform::InterfaceOrientation currentOrientation_ = platform::InterfaceOrientation::Portrait;
    std::weak_ptr<MedialetsAdView> adView_;
    std::weak_ptr<MedialetsEvent> event_;
    std::string urlString_;
    std::optional<std::string> adID_;
    platform::Value notifyDict_;
    std::optional<double> displayStartTime_;
    bool appStatusBarWasHidden_ = false;
    std::shared_ptr<platform::AlertView> alert_;
    std::shared_ptr<void> terminationObserver_;
    int touchHoldsOwed_ = 0;
    // Shared by every opening of the one browser.
    bool firstPass_ = false;
    bool dismissed_ = true;
    bool redirectPass_ = false;
};
