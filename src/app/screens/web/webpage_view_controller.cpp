/*
 * Shows a story's link in a web view, with a back, forward, Safari and reload toolbar and a share
 * button. showWebPageView resolves the entry and loads its address, or a pending form request,
 * once the view is loaded. The web view's delegate calls then drive the toolbar: a load start
 * swaps the reload button out, and loadEnded puts it back and refreshes back and forward. Failures
 * raise at most one alert per page, except for cancelled loads and loads the page itself asked
 * for. The share-sheet answers present Twitter, Facebook or mail screens modally, and toModalView_
 * keeps the page from being blanked while they cover it.
 */
#include "src/app/screens/web/webpage_view_controller.h"

#include <algorithm>
#include <cstddef>

#include "platform/foundation/log.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/strings.h"
#include "platform/net/download_limit.h"
#include "platform/net/stream_errors.h"
#include "platform/ui/application.h"
#include "platform/ui/image.h"
#include "platform/ui/navigation_item.h"
#include "src/app/configuration/global_variables.h"
#include "src/app/model/entry.h"
#include "src/app/model/feed.h"
#include "src/app/screens/entry/content_link.h"
#include "src/app/screens/failure_alert.h"
#include "src/app/screens/screen_context.h"
#include "src/app/views/device_landscape.h"
#include "src/app/views/navigation_bar_background.h"
#include "src/app/views/navigation_bar_position.h"

namespace {

constexpr double kNavigationBarAnimationSeconds = 0.5;
constexpr double kCloseAnimationSeconds = 1.0;
constexpr const char* kPageFailureTitle = "web page error";
// Replaces the error's own text when the browser's download limit stopped the page.
constexpr const char* kPageTooLargeText = "The page is too large to show.";

}  // namespace

// Set here and again in viewDidLoad, so the tab bar is hidden whenever this screen is pushed.
WebpageViewController::WebpageViewController() { setHidesBottomBarWhenPushed(true); }

// Returns this controller as a typed shared pointer, used as the delegate, action target and modal
// presenter.
std::shared_ptr<WebpageViewController> WebpageViewController::self() {
    return platform::pointerCast<WebpageViewController>(selfController());
}

void WebpageViewController::viewDidLoad() {
    platform::Value plist = GlobalVariables::getPlist();
    auto me = self();
    std::weak_ptr<WebpageViewController> weak = me;

    // The web view starts under the 44-point navigation bar area and ends at the toolbar at y=416.
    webpageView_ = std::make_shared<platform::WebView>(platform::Rect(0, 44, 320, 372));
    webpageView_->setDelegate(me);
    webpageView_->setScalesPageToFit(true);
    // A zero or negative setting leaves the web view's own defaults. Only positive values set a
    // page-size limit or a page accounting time.
    if (long long limit = platform::Settings::integerValue(kBrowserPageLimitSetting); limit > 0)
        webpageView_->setPageSizeLimit(std::size_t(limit));
    if (double seconds = platform::Settings::doubleValue(kBrowserPageAccountSetting); seconds > 0)
        webpageView_->setPageAccountSeconds(seconds);
    view()->addSubview(webpageView_);

    toolbar_ = std::make_shared<platform::Toolbar>(platform::Rect(0, 416, 320, 44));
    if (!plist["configuration"].isNull()) toolbar_->setTintColor(configurationColor(plist, "header_bg_"));
    toolbar_->setBarStyle(platform::BarStyle::Default);
    view()->addSubview(toolbar_);

    shareOptions_ = ShareOptions::fromConfiguration(plist);
    // The share button appears unless the plist sets hide_weblink_button. When it is hidden,
    // nothing on this screen calls actionButtonTapped.
    if (!plist["hide_weblink_button"].boolValue()) {
        auto action = std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::Action);
        action->setTargetAction(me, [weak](platform::BarButtonItem&) {
            if (auto s = weak.lock()) s->actionButtonTapped();
        });
        navigationItem()->setRightBarButtonItem(action);
        if (auto navigation = navigationController()) resetBackground(*navigation->navigationBar(), kHeaderImageViewTag);
    }

    // Wraps a member function as a toolbar action that holds the controller weakly, so the buttons
    // never keep the screen alive.
    auto act = [weak](void (WebpageViewController::*method)()) {
        return [weak, method](platform::BarButtonItem&) {
            if (auto s = weak.lock()) ((*s).*method)();
        };
    };
    backButton_ = std::make_shared<platform::BarButtonItem>(platform::Image::imageNamed("back.png"),
                                                            platform::BarButtonItemStyle::Plain);
    backButton_->setTargetAction(me, act(&WebpageViewController::backpageView));
    backButton_->setEnabled(false);
    // This single fixed-space item appears twice in the list below.
    auto space = std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::FixedSpace);
    space->setWidth(20);
    forwardButton_ = std::make_shared<platform::BarButtonItem>(platform::Image::imageNamed("forward.png"),
                                                               platform::BarButtonItemStyle::Plain);
    forwardButton_->setWidth(50);
    forwardButton_->setTargetAction(me, act(&WebpageViewController::forwardpageView));
    forwardButton_->setEnabled(false);
    safariButton_ = std::make_shared<platform::BarButtonItem>("Safari", platform::BarButtonItemStyle::Bordered);
    safariButton_->setTargetAction(me, act(&WebpageViewController::launchSafari));
    auto flexible = std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::FlexibleSpace);
    reloadButton_ = std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::Refresh);
    reloadButton_->setTargetAction(me, act(&WebpageViewController::reloadpageView));

    std::vector<std::shared_ptr<platform::BarButtonItem>> items{backButton_, space,    forwardButton_, space,
                                                                safariButton_, flexible, reloadButton_};
    // Records the full count, 7. A load start drops the last item (reload) when the bar holds at
    // least 7, and loadEnded pushes reloadButton_ back when it holds fewer, so the bar moves
    // between 6 and 7 items.
    toolBarItemCount_ = int(items.size());
    toolbar_->setItems(std::move(items));
    setHidesBottomBarWhenPushed(true);
}

void WebpageViewController::showWebPageView() {
    view();  // loads the screen when it has not been shown yet
    // entry_ stays null when feed_ is missing or storyIndex_ is out of range (for example, index 5
    // in a feed of 3 entries). The share and favorites code below handles a null entry.
    entry_.reset();
    if (feed_ && storyIndex_ >= 0 && std::size_t(storyIndex_) < feed_->entries().size())
        entry_ = feed_->entries()[std::size_t(storyIndex_)];

    std::string address = platform::trimWhitespaceAndNewlines(entryURL_);
    std::optional<platform::URL> url;
    // Only an address classified as a web page is loaded. Any other address is logged and leaves
    // the current page as it is.
    if (classifyContentLink(address) == ContentLinkKind::WebPage) url = platform::URL::URLWithString(address);
    // The pending form request is used at most once: it is taken and cleared here. It is applied
    // only when the entry's address is itself a web address; otherwise it is dropped.
    std::optional<platform::URLRequest> form = std::move(formRequest_);
    formRequest_.reset();
    if (url && form)
        webpageView_->loadRequest(*form);
    else if (url)
        webpageView_->loadRequest(platform::URLRequest(*url));
    else
        VNX_LOG("not a web address, not loaded: %@", entryURL_);

    // Reset for the new story; they are enabled again only after a load ends.
    backButton_->setEnabled(false);
    forwardButton_->setEnabled(false);
    if (auto navigation = navigationController()) navigation->setNavigationBarHidden(false);
}

void WebpageViewController::pushOntoNavigationController(const std::shared_ptr<platform::NavigationController>& navigation,
                                                         bool animated) {
    if (!navigation) return;
    auto me = self();
    auto current = navigationController();
    // Already on top of that stack, so pushing again would put the same controller on it twice.
    if (current == navigation && navigation->topViewController() == me) return;
    // A controller still in a stack is first cut out of it together with everything above it,
    // without animation. For example, [A, this, B] becomes [A] before the push.
    if (current) {
        auto stack = current->viewControllers();
        auto at = std::find(stack.begin(), stack.end(), me);
        if (at != stack.end()) {
            stack.erase(at, stack.end());
            current->setViewControllersAnimated(std::move(stack), false);
        }
    }
    navigation->pushViewControllerAnimated(me, animated);
}

void WebpageViewController::launchSafari() {
    // The address came from a feed: only web addresses go to the system browser.
    if (classifyContentLink(entryURL_) != ContentLinkKind::WebPage) {
        VNX_LOG("not a web address, not opened: %@", entryURL_);
        return;
    }
    // Opens the trimmed form of the address that passed the check above.
    platform::Application::sharedApplication()->openURLFromOwnControl(platform::trimWhitespaceAndNewlines(entryURL_));
}

void WebpageViewController::backpageView() { webpageView_->goBack(); }

void WebpageViewController::forwardpageView() { webpageView_->goForward(); }

void WebpageViewController::reloadpageView() { webpageView_->reload(); }

void WebpageViewController::checkForMovement() {
    backButton_->setEnabled(webpageView_->canGoBack());
    forwardButton_->setEnabled(webpageView_->canGoForward());
}

void WebpageViewController::resize() {
    // Frames apply only to a loaded view; viewWillAppear calls this again once the view is loaded.
    if (!isViewLoaded()) return;
    bool landscape = deviceIsLandscape();
    // The desc layout keeps room for the navigation bar at the top and root starts at y=0. Any
    // other parent value leaves the web view and toolbar frames as they are.
    if (parentController_ == "desc") {
        webpageView_->setFrame(landscape ? platform::Rect(0, 32, 480, 236) : platform::Rect(0, 44, 320, 372));
        toolbar_->setFrame(landscape ? platform::Rect(0, 268, 480, 32) : platform::Rect(0, 416, 320, 44));
    } else if (parentController_ == "root") {
        webpageView_->setFrame(landscape ? platform::Rect(0, 0, 480, 236) : platform::Rect(0, 0, 320, 372));
        toolbar_->setFrame(landscape ? platform::Rect(0, 236, 480, 32) : platform::Rect(0, 372, 320, 44));
    }
    // Puts the spinner at the toolbar's right end: x=448 on the 480-wide landscape bar, x=287 on
    // the 320-wide portrait bar.
    if (progressView_)
        progressView_->setFrame(landscape ? platform::Rect(448, 5, 25, 25) : platform::Rect(287, 10, 25, 25));
}

void WebpageViewController::closeView() {
    platform::View::beginAnimationsContext("", nullptr);
    platform::View::setAnimationDuration(kCloseAnimationSeconds);
    // Slides the view below a 480-point screen; it stays in its superview.
    view()->setFrame(platform::Rect(0, 485, 320, 480));
    platform::View::commitAnimations();
}

void WebpageViewController::actionButtonTapped() {
    // Without an entry the sheet offers Add to Favorites. The false argument leaves out View in
    // Browser.
    bool saved = entry_ && entry_->isSaved();
    auto sheet = std::make_shared<platform::ActionSheet>("", self(), std::string(kShareSheetCancel), std::nullopt,
                                                         shareSheetItems(false, shareOptions_, saved));
    // Shown in the screen's own view: every system this runs on is 3.0 or later.
    sheet->showInView(view());
}

void WebpageViewController::emailAction() {
    // Opens the system mail handler with fixed subject and body texts that do not depend on the
    // story.
    platform::Application::sharedApplication()->openURLFromOwnControl("mailto:?subject=subject&body=body");
}

void WebpageViewController::viewWillAppear(bool animated) {
    // Cleared on each appearance and set again only when a share answer presents a modal screen.
    toModalView_ = false;
    // A new spinner is made for each appearance because viewWillDisappear drops it. It starts at
    // once, and resize places it.
    if (!progressView_) {
        progressView_ = std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorViewStyle::WhiteLarge);
        progressView_->startAnimating();
        toolbar_->addSubview(progressView_);
    }
    resize();
}

void WebpageViewController::viewWillDisappear(bool animated) {
    if (progressView_) progressView_->removeFromSuperview();
    progressView_.reset();
}

void WebpageViewController::viewDidDisappear(bool animated) {
    // Blanks the page when the screen has really gone. The page is kept when a modal share screen
    // covered it.
    if (!toModalView_) webpageView_->loadHTMLStringBaseURL("<html></html>", std::nullopt);
}

void WebpageViewController::willAnimateRotationToInterfaceOrientationDuration(platform::InterfaceOrientation o,
                                                                              double duration) {
    resize();
}

bool WebpageViewController::webViewShouldStartLoadWithRequestNavigationType(platform::WebView& webView,
                                                                            const platform::URLRequest& request,
                                                                            platform::WebViewNavigationType type) {
    // Only link taps are filtered; form posts, reloads, history moves and page-driven loads go
    // through unchanged.
    if (type != platform::WebViewNavigationType::LinkClicked) return true;
    std::string address = request.url().absoluteString();
    // A script link ("javascript:void(0)") is the page's own business, not a page to load:
    // the engine runs no script addresses, so the tap does nothing rather than fail.
    if (contentLinkScheme(address) == "javascript") return false;
    // Web pages and every other link kind except system links load in place.
    if (classifyContentLink(address) != ContentLinkKind::System) return true;
    // System links are handed to the web view's message gate, with a callback that opens the
    // address through the application. Returning false keeps the web view from loading them
    // itself.
    webView.messageGate()->leaveApp(address, [&] { platform::Application::sharedApplication()->openURL(address); });
    return false;
}

void WebpageViewController::webViewDidStartLoad(platform::WebView& webView) {
    // Only a page load resets pageEnded_ and clears the prompt that webViewDidStopPage set.
    if (webView.isLoadingPage()) {
        pageEnded_ = false;
        if (!navigationItem()->prompt().empty()) navigationItem()->setPrompt("");
    }
    // Every load start brings the navigation bar back to its shown position over half a second.
    if (auto navigation = navigationController())
        animateNavigationBarTop(*navigation->navigationBar(), shownNavigationBarTop(), kNavigationBarAnimationSeconds);
    webView.setScalesPageToFit(true);
    if (progressView_) progressView_->startAnimating();
    auto items = toolbar_->items();
    // The size check keeps repeated starts from removing more than the reload button: a second
    // start sees 6 items and leaves the bar alone.
    if (int(items.size()) >= toolBarItemCount_ && !items.empty()) {
        items.pop_back();
        toolbar_->setItems(std::move(items));
    }
}

void WebpageViewController::loadEnded() {
    checkForMovement();
    if (progressView_) progressView_->stopAnimating();
    auto items = toolbar_->items();
    if (int(items.size()) < toolBarItemCount_) {
        items.push_back(reloadButton_);
        toolbar_->setItems(std::move(items));
    }
}

void WebpageViewController::webViewDidFinishLoad(platform::WebView& webView) {
    // A finish while a page load is still under way leaves pageEnded_ as it was.
    if (!webView.isLoadingPage()) pageEnded_ = true;
    loadEnded();
}

void WebpageViewController::webViewDidFailLoadWithError(platform::WebView& webView, const platform::Error& error) {
    // Only the first failure after a page start, with no page load still running, counts. Later
    // failures of the same page find pageEnded_ set and raise no alert.
    bool pageFailed = !pageEnded_ && !webView.isLoadingPage();
    if (pageFailed) pageEnded_ = true;
    // A failed page must not leave the spinner in the reload button's place for good.
    loadEnded();
    // Without a word the reader would look at a blank page. A cancelled load is no failure:
    // another one took its place (a link, leaving the screen).
    bool cancelled = error.domain == platform::kURLErrorDomain && error.code == platform::url_error::kCancelled;
    if (!pageFailed || cancelled) return;
    // A load the page's own work asked for (a timer setting the location, again and again)
    // is the page's affair: a line on its allowance of log lines (this runs on its account),
    // never an alert, so no page can hold the screen under them. The reader hears only of
    // what they asked for: the story's page, a link they tapped, reload, back and forward.
    if (webView.loadAskedByPage()) {
        VNX_LOG("web page's own load failed: %@", error.localizedDescription());
        return;
    }
    // A page stopped at the browser's bound is no network fault: the reader (and the log)
    // is told what happened rather than sent to check a connection that works.
    platform::Error shown = platform::isDownloadLimitError(error)
                                ? platform::Error::withDescription(error.domain, error.code, kPageTooLargeText)
                                : error;
    VNX_LOG("web page not loaded: %@", shown.localizedDescription());
    showFailureAlert(kPageFailureTitle, shown);
}

// The prompt stays until the next page load starts.
void WebpageViewController::webViewDidStopPage(platform::WebView& webView) { navigationItem()->setPrompt(kPageStoppedText); }

void WebpageViewController::actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, long buttonIndex) {
    std::string title = sheet.buttonTitleAtIndex(buttonIndex);
    if (title == kShareOnTwitterItem) {
        toModalView_ = true;
        auto request = twitterShareRequest(entry_.get(), entryURL_);
        // The screen is cached per title-and-URL pair and rebuilt only when the pair changes. If
        // the factory returns null, the controller stays null, so the next tap tries again.
        if (!twitterShareController_ || twitterSharePage_ != request.title + "\n" + request.url) {
            twitterShareController_ = ShareScreens::make(request);
            twitterSharePage_ = request.title + "\n" + request.url;
        }
        // Nothing is presented when no screen was built.
        if (twitterShareController_) presentModalViewControllerAnimated(twitterShareController_, true);
    } else if (title == kShareOnFacebookItem) {
        toModalView_ = true;
        auto request = facebookShareRequest(entry_.get(), entryURL_);
        if (!facebookShareController_ || facebookSharePage_ != request.title + "\n" + request.url) {
            // This is null whenever the installed factory builds no Facebook screen, and then
            // nothing is presented.
            facebookShareController_ = ShareScreens::make(request);
            facebookSharePage_ = request.title + "\n" + request.url;
        }
        if (facebookShareController_) presentModalViewControllerAnimated(facebookShareController_, true);
    } else if (title == kSendInEmailItem) {
        toModalView_ = true;
        // The title is empty when there is no entry or the entry has none. The mail sheet reports
        // back to this screen.
        std::string entryTitle = entry_ && entry_->title() ? *entry_->title() : std::string();
        presentModalViewControllerAnimated(makeShareMailSheet(entryTitle, entryURL_, self()), true);
    }
}

void WebpageViewController::mailComposeControllerDidFinishWithResultError(platform::MailComposeViewController& controller,
                                                                          platform::MailComposeResult result,
                                                                          const platform::Error* error) {
    // The sheet is dismissed whatever the result; neither the result nor the error is examined.
    becomeFirstResponder();
    dismissModalViewControllerAnimated(true);
}
