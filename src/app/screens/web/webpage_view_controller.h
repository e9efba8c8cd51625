// WebpageViewController: the application's one in-app browser screen. The launch creates it
// (the delegate's webpageController) and every entry page and feed list reuses it to show
// a link: they set the feed, the entry's index, the address and where they opened it
// from ("desc": an entry page, "root": a feed list), push it, then call showWebPageView:
//
//   auto web = std::dynamic_pointer_cast<WebpageViewController>(delegate->webpageController());
//   web->setFeed(feed); web->setStoryIndex(row); web->setEntryURL(url); web->setParentController("root");
//   web->pushOntoNavigationController(navigationController(), true);
//   web->showWebPageView();
//
// Under the page sits a toolbar: back, forward, "Safari" (opens the address in the system
// browser) and reload, which gives its place to a spinner while a page loads. A page that
// fails to load says so in an alert ("web page error", failure_alert.h); a load cancelled
// for another, a frame of the page that fails, or a load the page's own work asked for (its
// timer setting the location) does not: that one is a line of the page's log. The pages are the ones the
// reader chose, so their size has a bound of its own (the setting browser_page_limit_bytes,
// 64 MB), far above real pages, not the download limit for bodies an ad peer chooses; a page
// past it says that it is too large to show. Their account grows with it
// (browser_page_account_seconds); a page stopped for taking more than its share of the main
// thread says so above it, in the navigation bar's prompt, until the next page starts. The navigation
// bar's action button offers the same sharing sheet as the entry page, without "View in
// Browser". Leaving the screen blanks the page, unless it left for a share or mail sheet.
//
// Lives for the whole run. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/settings.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/activity_indicator_view.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/mail_compose_view_controller.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/toolbar.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/web_view.h"
#include "src/app/screens/share/share_sheet.h"

class Entry;
class Feed;

// The bound on each page, script and frame body of the app's browser. Story pages with all
// their inline styles and scripts stay under 10 MB; the bound is only there so that a server
// sending without end cannot fill the memory.
inline constexpr platform::Setting kBrowserPageLimitSetting{"browser_page_limit_bytes", "67108864"};
// The most thread CPU seconds a page of the app's browser may take of the main thread at once
// (its account, platform/ui/page_account.h; a step at a time, the reader served between). A page's account (1 s) is sized for the
// largest body an ad peer may send (4 MB); the browser accepts 16 times that, and its pages
// get 16 times the account, so that the largest real pages are read on a slower device while
// a page that spins is still stopped. The refill is that of every page.
inline constexpr platform::Setting kBrowserPageAccountSetting{"browser_page_account_seconds", "16"};

class WebpageViewController : public platform::ViewController,
                              public platform::WebViewDelegate,
                              public platform::ActionSheetDelegate,
                              public platform::MailComposeViewControllerDelegate {
public:
    // Shown above a page the web view stopped (the story page says the same).
    static constexpr const char* kPageStoppedText = "This page was stopped because it was slowing down the app.";

    WebpageViewController();

    const std::shared_ptr<Feed>& feed() const { return feed_; }
    void setFeed(std::shared_ptr<Feed> feed) { feed_ = std::move(feed); }
    int storyIndex() const { return storyIndex_; }
    void setStoryIndex(int index) { storyIndex_ = index; }
    const std::string& entryURL() const { return entryURL_; }
    void setEntryURL(std::string url) { entryURL_ = std::move(url); }
    // A form's submission (its method and body) that the next showWebPageView sends to the
    // entry address instead of fetching it plainly: a form of a story opens here as a link does.
    void setFormRequest(std::optional<platform::URLRequest> request) { formRequest_ = std::move(request); }
    // "desc" (from an entry page) or "root" (from a feed list).
    const std::string& parentController() const { return parentController_; }
    void setParentController(std::string parent) { parentController_ = std::move(parent); }
    // The entry shown, taken by showWebPageView (null when the index is out of the feed).
    const std::shared_ptr<Entry>& entry() const { return entry_; }

    const std::shared_ptr<platform::WebView>& webpageView() const { return webpageView_; }
    const std::shared_ptr<platform::ActivityIndicatorView>& progressView() const { return progressView_; }
    const std::shared_ptr<platform::Toolbar>& toolbar() const { return toolbar_; }
    const std::shared_ptr<platform::BarButtonItem>& backButton() const { return backButton_; }
    const std::shared_ptr<platform::BarButtonItem>& forwardButton() const { return forwardButton_; }
    const std::shared_ptr<platform::BarButtonItem>& safariButton() const { return safariButton_; }
    const std::shared_ptr<platform::BarButtonItem>& reloadButton() const { return reloadButton_; }
    // The number of toolbar items with the reload button in place (7 once loaded).
    int toolBarItemCount() const { return toolBarItemCount_; }
    // A share or mail sheet is being presented over the screen.
    bool toModalView() const { return toModalView_; }

    // Takes the entry, loads entryURL, disables back and forward and shows the navigation bar.
    // An address that is not a web address (http or https) is not loaded.
    void showWebPageView();
    // Pushes the screen, first taking it off the stack of another tab that still shows it
    // (the one screen cannot sit on two stacks).
    void pushOntoNavigationController(const std::shared_ptr<platform::NavigationController>& navigation, bool animated);

    void launchSafari();
    void backpageView();
    void forwardpageView();
    void reloadpageView();
    void checkForMovement();
    void resize();
    void closeView();
    void actionButtonTapped();
    void emailAction();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) override { return true; }
    void willAnimateRotationToInterfaceOrientationDuration(platform::InterfaceOrientation o, double duration) override;

    // Every load goes ahead, but for a reader's tap on a mail, phone or text-message link,
    // which is handed to the system (as the story page does) instead of failing as an
    // unsupported address, and on a script link, which does nothing.
    bool webViewShouldStartLoadWithRequestNavigationType(platform::WebView& webView, const platform::URLRequest& request,
                                                         platform::WebViewNavigationType type) override;
    void webViewDidStartLoad(platform::WebView& webView) override;
    void webViewDidFinishLoad(platform::WebView& webView) override;
    void webViewDidFailLoadWithError(platform::WebView& webView, const platform::Error& error) override;
    // Said above the page, in the navigation bar's prompt, until the next page starts.
    void webViewDidStopPage(platform::WebView& webView) override;

    void actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, long buttonIndex) override;
    void mailComposeControllerDidFinishWithResultError(platform::MailComposeViewController& controller,
                                                       platform::MailComposeResult result, const platform::Error* error) override;

private:
    std::shared_ptr<WebpageViewController> self();
    // Both ends of a load put the toolbar back: the spinner stops and reload returns.
    void loadEnded();

    std::shared_ptr<Feed> feed_;
    std::shared_ptr<Entry> entry_;
    int storyIndex_ = 0;
    std::string entryURL_;
    std::optional<platform::URLRequest> formRequest_;
    std::shared_ptr<platform::WebView> webpageView_;
    std::shared_ptr<platform::ActivityIndicatorView> progressView_;
    std::shared_ptr<platform::BarButtonItem> backButton_, forwardButton_, safariButton_, reloadButton_;
    std::shared_ptr<platform::Toolbar> toolbar_;
    std::string parentController_;
    std::shared_ptr<platform::ViewController> twitterShareController_, facebookShareController_;
    // The page each share screen was made for: the screen shows one page after another, and
    // a share screen kept from an earlier page would post that page's link.
    std::string twitterSharePage_, facebookSharePage_;
    ShareOptions shareOptions_;
    bool toModalView_ = false;
    int toolBarItemCount_ = 0;
    // The page (not a frame of it) has ended since its load started: a failure after that is
    // a frame's.
    bool pageEnded_ = true;
};
