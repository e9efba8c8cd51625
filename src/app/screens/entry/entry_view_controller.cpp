/*
 * Shows one entry of a feed as an HTML page in a web view and decides where each tap on that page
 * leads, through classifyContentLink, to the web page screen, the system, the media player or
 * nowhere. viewDidLoad picks the entry and builds the web view, share button and observers;
 * viewWillAppear, rotation and ad arrival call resize, which lays out frames and reloads the page
 * through resizeWebpage. The navigation bar slides away and back on tap and scroll notifications,
 * but only on the page the SnoopWindow watches, with navBarFrameIsHidden_ and tapped_ carrying
 * that state between calls.
 */
#include "src/app/screens/entry/entry_view_controller.h"

#include "platform/foundation/bundle.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/format.h"
#include "platform/foundation/link_hosts.h"
#include "platform/foundation/log.h"
#include "platform/foundation/log_excerpt.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/strings.h"
#include "platform/foundation/url_escape.h"
#include "platform/ui/application.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/tab_bar_controller.h"
#include "src/app/configuration/configuration_readings.h"
#include "src/app/configuration/global_variables.h"
#include "src/app/launch/varnex_app_delegate.h"
#include "src/app/model/entry.h"
#include "src/app/model/feed.h"
#include "src/app/screens/entry/content_link.h"
#include "src/app/screens/entry/entry_page_html.h"
#include "src/app/screens/entry/has_text.h"
#include "src/app/screens/entry/page_mobilizer.h"
#include "src/app/screens/movie_player_controller.h"
#include "src/app/screens/screen_context.h"
#include "src/app/screens/web/webpage_view_controller.h"
#include "src/app/services/network_check.h"
#include "src/app/views/device_landscape.h"
#include "src/app/views/navigation_bar_background.h"
#include "src/app/views/navigation_bar_position.h"
#include "src/app/views/snoop_window.h"
#include "src/formats/colour_helpers.h"

// Static: the bar's shown top, where every slide back ends; 20.0 until a viewDidLoad records
// shownNavigationBarTop(), and from then on whatever the last loaded page recorded, for all pages.
double EntryViewController::navBarStartPosition_ = 20.0;
// Static and shared by all pages: while false, the next request the web view asks about is taken
// as the page's own load; viewDidLoad clears it and that first request sets it.
bool EntryViewController::isPageLoaded_ = false;

namespace {

constexpr double kBarAnimationSeconds = 0.5;
// resize cancels any pending call under this selector before scheduling another, so several quick
// resizes leave one scroll restore queued, run this many seconds later.
constexpr double kScrollRestoreDelay = 0.1;
constexpr const char* kAdjustScrollSelector = "adjustScrollPosition";
// Run after each finished load when the entry has a media link, revealing the template's play
// button container.
constexpr const char* kPlayButtonScript = "document.getElementById('play-button-container').style.display='block';";

// Returns "" when the resource is missing or unreadable; resizeWebpage logs that case and still
// loads.
std::string bundleResourceText(const char* name, const char* type) {
    auto path = platform::Bundle::mainBundle()->pathForResourceOfType(name, type);
    if (!path) return {};
    return platform::readFileString(*path).value_or("");
}

// Prefers the app delegate's window, falling back to the key window when there is no delegate or
// it has no window.
std::shared_ptr<platform::Window> applicationWindow() {
    if (auto delegate = currentAppDelegate(); delegate && delegate->window()) return delegate->window();
    return platform::Application::sharedApplication()->keyWindow();
}

}  // namespace

// storyIndex is not checked here; viewDidLoad leaves entry_ null when it is out of range.
EntryViewController::EntryViewController(std::shared_ptr<Feed> feed, int storyIndex, bool showMediaPlayer)
    : feed_(std::move(feed)), storyIndex_(storyIndex), showPlayer_(showMediaPlayer) {
    setHidesBottomBarWhenPushed(true);
}

// Drops delayed calls and observers registered with this page, and clears the web view's delegate
// so the web view no longer calls into this page.
EntryViewController::~EntryViewController() {
    platform::RunLoop::main().cancelPerforms(this);
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    // The window must not watch a page that is gone.
    if (auto window = watchingWindow_.lock(); window && webView_ && window->webView() == webView_)
        window->setWebView(nullptr);
    if (webView_) webView_->setDelegate({});
}

// Every callback below captures a weak pointer made from this, so a page that is gone is skipped
// rather than called.
std::shared_ptr<EntryViewController> EntryViewController::self() {
    return platform::pointerCast<EntryViewController>(selfController());
}

std::string EntryViewController::description() const { return platform::format("<EntryViewController: %p>", static_cast<const void*>(this)); }

// True for the "twitterSearch" type, and for "twitterUserTimeline" only when a thumbnail exists;
// such entries get the thumbnail laid over the page.
bool EntryViewController::isProfileEntry() const {
    if (!entry_ || !entry_->type()) return false;
    return *entry_->type() == "twitterSearch" || (*entry_->type() == "twitterUserTimeline" && entry_->thumbnailImage());
}

// A provisional frame; resize sets the real sizes of the subviews.
void EntryViewController::loadView() { setView(std::make_shared<platform::View>(platform::Rect(0, 0, 320, 368))); }

void EntryViewController::viewDidLoad() {
    navBarStartPosition_ = shownNavigationBarTop();
    isPageLoaded_ = false;
    // A null feed or out-of-range index leaves entry_ null; later methods then return early or
    // skip the entry's parts.
    if (feed_ && storyIndex_ >= 0 && std::size_t(storyIndex_) < feed_->entries().size())
        entry_ = feed_->entries()[std::size_t(storyIndex_)];
    bool hasLinks = entry_ && !entry_->links().empty();

    platform::Value plist = GlobalVariables::getPlist();
    // Without a "configuration" section, shareWeblink_ and shareOptions_ keep their defaults.
    if (!plist["configuration"].isNull()) {
        shareWeblink_ = hasLinks;
        shareOptions_ = ShareOptions::fromConfiguration(plist);
    }

    auto me = self();
    std::weak_ptr<EntryViewController> weak = me;
    webView_ = std::make_shared<platform::WebView>(platform::Rect(0, 0, 320, 460));
    if (isProfileEntry()) {
        profileImageView_ = std::make_shared<platform::ImageView>(entry_->thumbnailImage());
        // Added to the web view's scroll view, so the thumbnail scrolls with the page.
        webView_->scrollView()->addSubview(profileImageView_);
    }
    webView_->setDelegate(me);
    webView_->setScalesPageToFit(true);
    webView_->setDataDetectorTypes(platform::DataDetectorTypes::Link);
    view()->addSubview(webView_);

    auto navigation = navigationController();
    if (hasLinks && !plist["hide_weblink_button"].boolValue()) {
        auto action = std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::Action);
        action->setTargetAction(me, [weak](platform::BarButtonItem&) {
            if (auto s = weak.lock()) s->actionButtonTapped();
        });
        // The button shows only when the first link has text, but the bar background is reset
        // whenever there are links and the button is not hidden by configuration.
        if (hasText(entry_->links().front()->href())) navigationItem()->setRightBarButtonItem(action);
        if (navigation) resetBackground(*navigation->navigationBar(), kHeaderImageViewTag);
    }

    // Only a SnoopWindow can watch a page; remembering it lets isWatchedPage ignore broadcasts
    // meant for the page the window currently watches.
    if (auto window = std::dynamic_pointer_cast<SnoopWindow>(applicationWindow())) {
        window->setWebView(webView_);
        watchingWindow_ = window;
    }
    auto& center = platform::NotificationCenter::defaultCenter();
    // These notifications reach every open page; tapWebView and autoHideNavBar return early unless
    // this page is the watched one.
    center.addObserver(me, kSingleTapNotification, nullptr, [weak](const platform::Notification&) {
        if (auto s = weak.lock()) s->tapWebView();
    });
    center.addObserver(me, kAutoHideNavBarNotification, nullptr, [weak](const platform::Notification&) {
        if (auto s = weak.lock()) s->autoHideNavBar();
    });

    mediaPlayerContainer_ = std::make_shared<platform::View>();
    mediaPlayerContainer_->setAutoresizingMask(platform::ViewAutoresizing::FlexibleWidth);
    view()->addSubview(mediaPlayerContainer_);

    // fromRootView_ true makes the first resize skip the scroll restore, since nothing has been
    // scrolled yet.
    scrollPosition_ = 0;
    navBarFrameIsHidden_ = false;
    didEndDrag_ = false;
    fromRootView_ = true;
    beforeAdLoaded_ = true;
    // The paging control is shared: changePage hands it to the next page, which adds it to the bar
    // again.
    if (navigation && changePageButton_) navigation->navigationBar()->addSubview(changePageButton_);
}

void EntryViewController::viewWillAppear(bool animated) {
    platform::Value plist = GlobalVariables::getPlist();
    if (entry_ && entry_->title() && plist["display_details_title"].boolValue()) setTitle(*entry_->title());
    resize();
    if (auto navigation = navigationController()) {
        auto bar = navigation->navigationBar();
        removeBackgroundWithTag(*bar, kHeaderImageViewTag);
        bar->setTranslucent(true);
        navigation->setNavigationBarHidden(false);
    }
    navBarFrameIsHidden_ = false;
    tapped_ = false;
    if (changePageButton_) {
        changePageButton_->setHidden(false);
        std::weak_ptr<EntryViewController> weak = self();
        // Added on each appearance and removed in viewWillDisappear, so only the visible page
        // answers the control.
        changePageButton_->addTargetActionForControlEvents(
            self(),
            [weak](platform::Control&, const platform::Event*) {
                if (auto s = weak.lock()) s->changePage();
            },
            platform::ControlEvent::ValueChanged);
        std::size_t count = feed_ ? feed_->entries().size() : 0;
        // Previous is off on the first story and next on the last: with 5 entries and index 4, 4 +
        // 1 == 5 disables next.
        if (changePageButton_->numberOfSegments() >= 2) {
            changePageButton_->setEnabledForSegmentAtIndex(storyIndex_ != 0, 0);
            changePageButton_->setEnabledForSegmentAtIndex(std::size_t(storyIndex_ + 1) != count, 1);
        }
    }
}

void EntryViewController::viewDidAppear(bool animated) {
    // Asked for on each appearance and released on disappearance; null while the ad part has
    // installed no factory, and resize then lays out as without ads.
    if (adStripWanted(GlobalVariables::getPlist())) adsView_ = AdStripSlot::make("Detail_View", self());
}

void EntryViewController::viewWillDisappear(bool animated) {
    if (changePageButton_) {
        changePageButton_->removeTargetForControlEvents(this, platform::ControlEvent::ValueChanged);
        changePageButton_->setHidden(true);
    }
    if (webView_) webView_->stopLoading();
}

void EntryViewController::viewDidDisappear(bool animated) {
    // Only when ads are wanted; the strip's view leaves its superview before the strip is
    // released.
    if (!adStripWanted(GlobalVariables::getPlist())) return;
    if (adsView_) {
        if (auto strip = adsView_->stripView()) strip->removeFromSuperview();
    }
    adsView_.reset();
}

void EntryViewController::willAnimateRotationToInterfaceOrientationDuration(platform::InterfaceOrientation o, double duration) {
    // A hidden bar is kept fully above the screen at the bar height of the new orientation.
    if (navBarFrameIsHidden_) {
        if (auto navigation = navigationController()) {
            auto bar = navigation->navigationBar();
            setNavigationBarTop(*bar, -bar->frame().size.height);
        }
    }
    resize();
}

// Clearing beforeAdLoaded_ is what lets resize add the strip's view.
void EntryViewController::adReceivedCallback() {
    beforeAdLoaded_ = false;
    resize();
}

// Returns until the view and web view exist. Portrait gives the page 460 points, or 410 once an ad
// is loaded, putting the 49-point strip at y = 410; landscape uses a fixed 480×300 page.
void EntryViewController::resize() {
    if (!isViewLoaded() || !webView_) return;
    platform::Value plist = GlobalVariables::getPlist();
    double viewWidth = view()->bounds().size.width;
    std::shared_ptr<platform::View> stripView = adsView_ ? adsView_->stripView() : nullptr;
    if (deviceIsLandscape()) {
        webView_->setFrame(platform::Rect(0, 0, 480, 300));
        if (stripView) stripView->setFrame(platform::Rect(0, webView_->frame().size.height, viewWidth, 49));
        if (profileImageView_) profileImageView_->setFrame(platform::Rect(10, 42, 48, 48));
        if (changePageButton_) changePageButton_->setFrame(platform::Rect(190, 2, 100, 28));
    } else {
        double height = adStripWanted(plist) && adsView_ && adsView_->adLoaded() ? 410 : 460;
        webView_->setFrame(platform::Rect(0, 0, 320, height));
        if (stripView) stripView->setFrame(platform::Rect(0, webView_->frame().size.height, viewWidth, 49));
        if (profileImageView_) profileImageView_->setFrame(platform::Rect(10, 53, 48, 48));
        if (changePageButton_) changePageButton_->setFrame(platform::Rect(110, 7, 100, 30));
    }

    auto player = MoviePlayerController::getMoviePlayer();
    // The player sits in an 18-point container at the page's bottom edge, e.g. y = 442 for a
    // 460-point page.
    if (player->isPlayingOrPaused()) {
        mediaPlayerContainer_->setFrame(platform::Rect(0, webView_->frame().size.height - 18, viewWidth, 18));
        auto playerView = player->moviePlayer()->view();
        playerView->setFrame(mediaPlayerContainer_->bounds());
        mediaPlayerContainer_->addSubview(playerView);
    }
    // Before the first ad the strip's view is sized but not added.
    if (!beforeAdLoaded_ && stripView) view()->addSubview(stripView);

    tapped_ = false;
    VNX_LOG("resizing webpage with %@", this);
    // Each resize reloads the whole page, which resets its scroll offset; the delayed
    // adjustScrollPosition puts it back except on the first resize after viewDidLoad.
    resizeWebpage();
    if (!fromRootView_) {
        auto& loop = platform::RunLoop::main();
        loop.cancelPerforms(this, kAdjustScrollSelector);
        std::weak_ptr<EntryViewController> weak = self();
        loop.performAfterDelay(this, kAdjustScrollSelector, kScrollRestoreDelay, [weak] {
            if (auto s = weak.lock()) s->adjustScrollPosition();
        });
    }
    fromRootView_ = false;
}

// Rebuilds the page from the template, the configuration colour and snippets, and the entry, then
// loads it as text; does nothing without an entry or web view.
void EntryViewController::resizeWebpage() {
    if (!entry_ || !webView_) return;
    platform::Value plist = GlobalVariables::getPlist();

    // The snippets of the module on the selected tab. While "More" shows its list, or when
    // the tabs outnumber the modules, no module applies.
    std::string snippets;
    if (auto tabs = tabBarController()) {
        if (const platform::Value* module = moduleAt(plist, tabs->selectedIndex())) {
            const platform::Value& fields = (*module)["fields"];
            if (!fields["js_snippet"].isNull()) snippets += fields["js_snippet"].stringValue();
            if (!fields["css_snippet"].isNull()) snippets += fields["css_snippet"].stringValue();
        }
    }
    // The title colour is the configuration's "row_title_" colour turned into hex for the
    // template.
    std::string colour = hexStringFromColor(configurationColor(plist, "row_title_"));

    std::string templateText = bundleResourceText("entry_view_header", "html");
    if (templateText.empty()) VNX_LOG("the bundle has no entry_view_header.html");
    std::string playButton;
    // Stays "" when the bundle has no play-button.jpg; the template then gets an empty picture
    // address.
    if (auto path = platform::Bundle::mainBundle()->pathForResourceOfType("play-button", "jpg"))
        playButton = platform::URL::fileURLWithPath(*path).absoluteString();

    std::optional<platform::URL> baseURL;
    // The feed's host becomes the base address only when the feed has one and the entry asks for
    // it.
    if (feed_ && hasText(feed_->host()) && entry_->useHost()) baseURL = platform::URL::URLWithString(*feed_->host());
    // The page is made again: a prompt about the last one's stop no longer holds.
    if (!navigationItem()->prompt().empty()) navigationItem()->setPrompt("");
    webView_->loadHTMLStringBaseURL(entryPageHTML(templateText, *entry_, colour, snippets, playButton), baseURL);
}

// Scrolls to scrollPosition_, the last offset autoHideNavBar read; 0 until a scroll notification
// arrives.
void EntryViewController::adjustScrollPosition() {
    if (webView_) webView_->stringByEvaluatingJavaScriptFromString(platform::format("window.scrollTo(0,%d)", scrollPosition_));
}

// Order matters: the first request after viewDidLoad is let through as the page's own load, link
// taps are routed by followLink and cancelled, forms are handled below, and any other request
// loads in place.
bool EntryViewController::webViewShouldStartLoadWithRequestNavigationType(platform::WebView& webView,
                                                                          const platform::URLRequest& request,
                                                                          platform::WebViewNavigationType type) {
    if (!isPageLoaded_) {
        platform::Application::sharedApplication()->setNetworkActivityIndicatorVisible(true);
        isPageLoaded_ = true;
        return true;
    }
    if (type == platform::WebViewNavigationType::LinkClicked) {
        followLink(request.url().absoluteString());
        return false;
    }
    // A form of the story leads to another page, as its links do: the result opens in the
    // browser, never in the story's place under its title.
    if (type == platform::WebViewNavigationType::FormSubmitted) {
        std::string address = request.url().absoluteString();
        if (classifyContentLink(address) == ContentLinkKind::WebPage) gotoWebpageView(address, true, request);
        else VNX_LOG("form refused: %@", address);
        return false;
    }
    return true;
}

void EntryViewController::followLink(const std::string& url) {
    if (platform::containsString(url, "play://")) {
        VNX_LOG("here!");
        playMedia();
    } else if (platform::containsString(url, "browser://")) {
        std::string address = platform::replaceOccurrences(url, "browser://", "http://");
        if (classifyContentLink(address) == ContentLinkKind::WebPage) openOutside(address, true);
        else VNX_LOG("not a web address, not opened: %@", address);
    } else {
        switch (classifyContentLink(url)) {
            case ContentLinkKind::WebPage: gotoWebpageView(url, true); break;
            case ContentLinkKind::System: openOutside(url, true); break;
            case ContentLinkKind::Refused: VNX_LOG("link refused: %@", url); break;
        }
    }
}

// Story links leave through the web view's message gate, which is given the open as a callback;
// without a web view a story link is not opened. Other links open through openURLFromOwnControl.
void EntryViewController::openOutside(const std::string& url, bool storyLink) {
    auto application = platform::Application::sharedApplication();
    if (!storyLink) {
        application->openURLFromOwnControl(url);
        return;
    }
    if (webView_) webView_->messageGate()->leaveApp(url, [&] { application->openURL(url); });
}

// Nothing happens when there is no entry or it has no media link.
void EntryViewController::playMedia() {
    auto link = entry_ ? entry_->getMediaLink() : nullptr;
    if (!link) return;
    // The player shows over the third view up from the page (the screen's frame); a page
    // not that deep in a hierarchy uses the highest view it has.
    std::shared_ptr<platform::View> videoView = view();
    for (int i = 0; i < 3; ++i) {
        auto up = videoView->superview();
        if (!up) break;
        videoView = up;
    }
    MoviePlayerController::getMoviePlayer()->playVideoWithLinkVideoView(link, videoView);
}

// Turns off the indicator that the first request turned on.
void EntryViewController::webViewDidFinishLoad(platform::WebView& webView) {
    platform::Application::sharedApplication()->setNetworkActivityIndicatorVisible(false);
    if (entry_ && entry_->getMediaLink()) webView.stringByEvaluatingJavaScriptFromString(kPlayButtonScript);
}

void EntryViewController::webViewDidFailLoadWithError(platform::WebView& webView, const platform::Error& error) {
    // A page load that ends unfinished (stopped as the page goes) must not leave the
    // activity indicator on.
    platform::Application::sharedApplication()->setNetworkActivityIndicatorVisible(false);
}

void EntryViewController::webViewDidStopPage(platform::WebView& webView) {
    // The page is made from text, so the web view's own line names it by its base address
    // (about:blank unless the feed's host is used); this one names the story, by its link.
    std::string story;
    // Falls back to the entry's title when it has no links.
    if (entry_) story = !entry_->links().empty() ? entry_->links().front()->href().value_or("") : entry_->title().value_or("");
    VNX_LOG("the page of the story %@ was stopped", platform::logExcerpt(story));
    navigationItem()->setPrompt(WebpageViewController::kPageStoppedText);
    // Where the reader looks: a bar hidden by a tap or a scroll comes back with the prompt.
    if (!navBarFrameIsHidden_) return;
    if (auto navigation = navigationController()) {
        navBarFrameIsHidden_ = false;
        animateNavigationBarTop(*navigation->navigationBar(), navBarStartPosition_, kBarAnimationSeconds);
    }
}

// Uses the delegate's single web page screen; feed, index and address are set before the
// store-host check, so they stay set even when the address opens outside instead.
void EntryViewController::gotoWebpageView(const std::string& url, bool storyLink,
                                          std::optional<platform::URLRequest> form) {
    auto delegate = currentAppDelegate();
    auto web = std::dynamic_pointer_cast<WebpageViewController>(delegate ? delegate->webpageController() : nullptr);
    if (!web) {
        VNX_LOG("no web page screen to show %@", url);
        return;
    }
    web->setFeed(feed_);
    web->setStoryIndex(storyIndex_);
    web->setEntryURL(url);

    if (platform::containsString(url, platform::Settings::value(platform::kAppStoreHostSetting))) {
        openOutside(url, storyLink);
        return;
    }

    platform::Value plist = GlobalVariables::getPlist();
    if (auto tabs = tabBarController()) {
        std::size_t selected = tabs->selectedIndex();
        // Tabs past the third are looked up one module lower, e.g. selected index 4 reads module
        // 3.
        std::size_t index = selected > 2 ? selected - 1 : selected;
        const platform::Value* module = moduleAt(plist, index);
        // A form's answer comes from its own server: a mobilizer fetches pages, it sends no forms.
        if (module && (*module)["use_google_mobilizer"].boolValue() && !form) web->setEntryURL(mobilizedURL(url));
    }
    web->setFormRequest(std::move(form));

    web->setParentController("desc");
    if (entry_ && entry_->title() && plist["display_details_title"].boolValue()) web->setTitle(*entry_->title());

    // The bar is brought back before the push, since this page may have slid it away.
    if (auto navigation = navigationController()) {
        auto bar = navigation->navigationBar();
        bar->setHidden(false);
        animateNavigationBarTop(*bar, navBarStartPosition_, kBarAnimationSeconds);
        navBarFrameIsHidden_ = false;
        web->pushOntoNavigationController(navigation, true);
    }
    web->showWebPageView();
}

// Does nothing without a connection, an entry or a link; the first link is trimmed, and a system
// link opens as the app's own action rather than a story link.
void EntryViewController::webLinkPressed() {
    if (!NetworkCheck::hasInternet() || !entry_ || entry_->links().empty()) return;
    std::string href = platform::trimWhitespaceAndNewlines(entry_->links().front()->href().value_or(""));
    switch (classifyContentLink(href)) {
        case ContentLinkKind::WebPage: gotoWebpageView(href); break;
        case ContentLinkKind::System: openOutside(href, false); break;
        case ContentLinkKind::Refused: VNX_LOG("link refused: %@", href); break;
    }
}

// Only an enabled segment moves the page: index 2 with segment 1 opens index 3. This page is
// replaced without animation by a new one for that entry, and the paging control is handed over.
void EntryViewController::changePage() {
    if (!changePageButton_) return;
    long segment = changePageButton_->selectedSegmentIndex();
    int delta = 0;
    if (segment == 0 && changePageButton_->isEnabledForSegmentAtIndex(0)) delta = -1;
    else if (segment == 1 && changePageButton_->isEnabledForSegmentAtIndex(1)) delta = 1;
    if (delta == 0 || !feed_) return;
    int next = storyIndex_ + delta;
    if (next < 0 || std::size_t(next) >= feed_->entries().size()) return;
    auto navigation = navigationController();
    if (!navigation) return;

    auto page = std::make_shared<EntryViewController>(feed_, next, showPlayer_);
    page->setChangePageButton(changePageButton_);
    auto keep = self();  // this page stays alive until the control's action returns
    navigation->popViewControllerAnimated(false);
    navigation->pushViewControllerAnimated(page, false);
}

// The sheet's items follow shareWeblink_, shareOptions_ and whether the entry is saved.
void EntryViewController::actionButtonTapped() {
    bool saved = entry_ && entry_->isSaved();
    auto sheet = std::make_shared<platform::ActionSheet>("", self(), std::string(kShareSheetCancel), std::nullopt,
                                                         shareSheetItems(shareWeblink_, shareOptions_, saved));
    // Shown in the page's own view: every system this runs on is 3.0 or later.
    sheet->showInView(view());
}

// Buttons are matched by title, not index; each share screen is made once and presented again on
// later taps.
void EntryViewController::actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, long buttonIndex) {
    if (!entry_ || entry_->links().empty()) return;
    std::string href = entry_->links().front()->href().value_or("");
    std::string title = sheet.buttonTitleAtIndex(buttonIndex);
    if (title == kViewInBrowserItem) {
        webLinkPressed();
    } else if (title == kShareOnTwitterItem) {
        if (!twitterShareController_) twitterShareController_ = ShareScreens::make(twitterShareRequest(entry_.get(), href));
        if (twitterShareController_) presentModalViewControllerAnimated(twitterShareController_, true);
    } else if (title == kShareOnFacebookItem) {
        if (!facebookShareController_) facebookShareController_ = ShareScreens::make(facebookShareRequest(entry_.get(), href));
        if (facebookShareController_) presentModalViewControllerAnimated(facebookShareController_, true);
    } else if (title == kSendInEmailItem) {
        presentModalViewControllerAnimated(makeShareMailSheet(entry_->title().value_or(""), href, self()), true);
    }
}

// Dismisses the mail sheet whatever its result, and takes back first responder.
void EntryViewController::mailComposeControllerDidFinishWithResultError(platform::MailComposeViewController& controller,
                                                                        platform::MailComposeResult result,
                                                                        const platform::Error* error) {
    becomeFirstResponder();
    dismissModalViewControllerAnimated(true);
}

bool EntryViewController::isWatchedPage() const {
    auto window = watchingWindow_.lock();
    return window && webView_ && window->webView() == webView_;
}

// Toggles the bar; showing it sets tapped_, which keeps autoHideNavBar from hiding it mid-page
// until a page end, resize or reappearance clears tapped_.
void EntryViewController::tapWebView() {
    if (!isWatchedPage()) return;
    auto navigation = navigationController();
    if (!navigation) return;
    auto bar = navigation->navigationBar();
    if (navBarFrameIsHidden_) {
        navBarFrameIsHidden_ = false;
        tapped_ = true;
        animateNavigationBarTop(*bar, navBarStartPosition_, kBarAnimationSeconds);
    } else {
        navBarFrameIsHidden_ = true;
        animateNavigationBarTop(*bar, -bar->frame().size.height, kBarAnimationSeconds);
    }
}

// Records the offset for later restores. Near the top or bottom the bar shows: with a 2000-point
// body and 460-point page, offsets below 1 or above 1539 show it; mid-page it hides unless tapped_
// is set.
void EntryViewController::autoHideNavBar() {
    if (!isWatchedPage()) return;
    int bodyHeight = platform::Value(webView_->stringByEvaluatingJavaScriptFromString("document.body.offsetHeight")).intValue();
    int offset = platform::Value(webView_->stringByEvaluatingJavaScriptFromString("window.pageYOffset")).intValue();
    scrollPosition_ = offset;
    auto navigation = navigationController();
    double webHeight = webView_->frame().size.height;
    if (offset < 1 || offset > bodyHeight - webHeight - 1) {
        VNX_LOG("Tapped");
        tapped_ = false;
        navBarFrameIsHidden_ = false;
        if (navigation) animateNavigationBarTop(*navigation->navigationBar(), navBarStartPosition_, kBarAnimationSeconds);
    } else if (!tapped_) {
        navBarFrameIsHidden_ = true;
        didEndDrag_ = true;
        if (navigation) {
            auto bar = navigation->navigationBar();
            animateNavigationBarTop(*bar, -bar->frame().size.height, kBarAnimationSeconds);
        }
    }
}

// Does what adReceivedCallback does, and logs it.
void EntryViewController::adRequestSucceeded() {
    VNX_LOG("Millennial ad request succeeded");
    beforeAdLoaded_ = false;
    resize();
}

void EntryViewController::adRequestFailed() { VNX_LOG("Millennial ad request failed"); }

void EntryViewController::adWasTapped() { VNX_LOG("millennial ad was tapped"); }

void EntryViewController::adWillOpenApp() { VNX_LOG("millennial will open app"); }

std::string EntryViewController::publisherId() const { return GlobalVariables::getPlist()["ads"]["ad_tag"].stringValue(); }
