// EntryViewController: one entry of a feed as a story page. The page is the bundle template
// "entry_view_header.html" filled with the entry (title, author, date, body) and shown in a
// web view. The reader steps to the previous or next entry with the two-segment control the
// list hands over, taps to show or hide the navigation bar (the touch-watching window tells
// the page), plays the entry's media from the page's "play://" link, follows links into the
// shared web page screen, and shares the entry from the action sheet.
//
//   auto page = std::make_shared<EntryViewController>(feed, row, playerStripShown);
//   page->setChangePageButton(changePageButton);       // the list's previous/next control
//   navigationController->pushViewControllerAnimated(page, true);
//
// Links on the page: "play://" plays the entry's media in the shared player; "browser://"
// opens the address (as http) in the system browser; web addresses open in the web page
// screen; e-mail, telephone and text-message links go to the system; anything else is
// refused. A form of the page sends its submission to the web page screen too, as a link.
//
// Text from the feed is escaped where it goes into the page as text (title, author, date);
// the body is the feed's HTML and the page shows it as such.
//
// Owned by its navigation controller. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/action_sheet.h"
#include "platform/ui/image_view.h"
#include "platform/ui/mail_compose_view_controller.h"
#include "platform/ui/segmented_control.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/web_view.h"
#include "platform/foundation/settings.h"
#include "src/app/screens/ad_strip_slot.h"
#include "src/app/screens/share/share_sheet.h"

class Entry;
class Feed;
class SnoopWindow;

class EntryViewController : public platform::ViewController,
                            public platform::WebViewDelegate,
                            public platform::ActionSheetDelegate,
                            public platform::MailComposeViewControllerDelegate,
                            public AdStripOwner {
public:
    // initWithFeed:storyIndex:showMediaPlayer: — `showMediaPlayer` is only handed on to the
    // neighbouring pages.
    EntryViewController(std::shared_ptr<Feed> feed, int storyIndex, bool showMediaPlayer);
    ~EntryViewController() override;

    const std::shared_ptr<Feed>& feed() const { return feed_; }
    // feed.entries[storyIndex], taken when the view loads (null when the index is outside the feed).
    const std::shared_ptr<Entry>& entry() const { return entry_; }
    int storyIndex() const { return storyIndex_; }
    bool showPlayer() const { return showPlayer_; }

    const std::shared_ptr<platform::WebView>& webView() const { return webView_; }
    void setWebView(std::shared_ptr<platform::WebView> webView) { webView_ = std::move(webView); }
    const std::shared_ptr<AdStrip>& adsView() const { return adsView_; }
    void setAdsView(std::shared_ptr<AdStrip> strip) { adsView_ = std::move(strip); }
    const std::shared_ptr<platform::SegmentedControl>& changePageButton() const { return changePageButton_; }
    void setChangePageButton(std::shared_ptr<platform::SegmentedControl> control) { changePageButton_ = std::move(control); }
    const std::shared_ptr<platform::View>& mediaPlayerContainer() const { return mediaPlayerContainer_; }
    const std::shared_ptr<platform::ImageView>& profileImageView() const { return profileImageView_; }

    int scrollPosition() const { return scrollPosition_; }
    bool navBarFrameIsHidden() const { return navBarFrameIsHidden_; }
    bool tapped() const { return tapped_; }
    bool didEndDrag() const { return didEndDrag_; }
    bool beforeAdLoaded() const { return beforeAdLoaded_; }
    const ShareOptions& shareOptions() const { return shareOptions_; }
    bool shareWeblink() const { return shareWeblink_; }

    // Shared by every entry page of the process: the shown navigation bar's top (0 when an
    // ad hid the status bar, else 20; set as each page loads) and whether the page's own
    // template load has been let through.
    static double navBarStartPosition() { return navBarStartPosition_; }
    static bool isPageLoaded() { return isPageLoaded_; }

    // The ad strip has an ad: make room for it.
    void adReceivedCallback() override;
    // Shows `url` in the app's browser (a store address leaves for the store): a link of the
    // story's page when `storyLink`, else the address of the screen's own button; with `form`, that
    // form's submission is sent there.
    void gotoWebpageView(const std::string& url, bool storyLink = false,
                         std::optional<platform::URLRequest> form = std::nullopt);
    void webLinkPressed();
    void actionButtonTapped();
    void changePage();
    void resize();
    void resizeWebpage();
    void adjustScrollPosition();
    // "SingleTap": show or hide the navigation bar.
    void tapWebView();
    // "AutoHideNavBar": hide the bar while reading, show it at the top and the bottom.
    void autoHideNavBar();

    // Ad network callbacks the page answers itself.
    void adRequestSucceeded();
    void adRequestFailed();
    void adWasTapped();
    void adWillOpenApp();
    std::string publisherId() const;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) override { return true; }
    void willAnimateRotationToInterfaceOrientationDuration(platform::InterfaceOrientation o, double duration) override;

    bool webViewShouldStartLoadWithRequestNavigationType(platform::WebView& webView, const platform::URLRequest& request,
                                                         platform::WebViewNavigationType type) override;
    void webViewDidFinishLoad(platform::WebView& webView) override;
    void webViewDidFailLoadWithError(platform::WebView& webView, const platform::Error& error) override;
    // Says so in the navigation bar's prompt, as the browser does, showing the bar.
    void webViewDidStopPage(platform::WebView& webView) override;
    void actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, long buttonIndex) override;
    void mailComposeControllerDidFinishWithResultError(platform::MailComposeViewController& controller,
                                                       platform::MailComposeResult result, const platform::Error* error) override;

    std::string description() const;

private:
    std::shared_ptr<EntryViewController> self();
    bool isProfileEntry() const;
    // The link a tap on the page asked for.
    void followLink(const std::string& url);
    // Leaves the app for `url`: a story page's link through its page's gate, on the reader's
    // tap; the screen's own button's address as its own control.
    void openOutside(const std::string& url, bool storyLink);
    void playMedia();
    // The touch-watching window watches this page's web view: its notifications are for
    // this page (pages in other tabs stay as they are).
    bool isWatchedPage() const;

    static double navBarStartPosition_;
    static bool isPageLoaded_;

    std::shared_ptr<Feed> feed_;
    std::shared_ptr<Entry> entry_;
    int storyIndex_;
    std::shared_ptr<AdStrip> adsView_;
    std::shared_ptr<platform::WebView> webView_;
    // The window that watches the web view (the page hands it back when it goes).
    std::weak_ptr<SnoopWindow> watchingWindow_;
    std::shared_ptr<platform::View> mediaPlayerContainer_;
    std::shared_ptr<platform::ImageView> profileImageView_;
    std::shared_ptr<platform::SegmentedControl> changePageButton_;
    int scrollPosition_ = 0;
    bool navBarFrameIsHidden_ = false;
    bool tapped_ = false;
    bool didEndDrag_ = false;
    std::shared_ptr<platform::ViewController> twitterShareController_, facebookShareController_;
    bool shareWeblink_ = false;
    ShareOptions shareOptions_;
    bool showPlayer_;
    bool fromRootView_ = false;
    bool beforeAdLoaded_ = false;
};
