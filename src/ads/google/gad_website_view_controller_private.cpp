/*
 * Runs the website view. loadURL records the first URL and starts the web view, and loadView lays
 * the web view above a 44-point toolbar. The toolbar buttons and the web view delegate callbacks
 * then drive navigation and dismissal. Dismissal takes two steps: cancelWebViewLoading sets
 * willDismiss_, which turns all four buttons into no-ops, and loads about:blank; when
 * webViewDidFinishLoad sees that page with willDismiss_ set, it calls askToDismiss. The web view
 * refuses links that match the click-to-X prefixes and hands them to the system on a later turn of
 * the main run loop.
 */
#include "src/ads/google/gad_website_view_controller_private.h"

#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/application.h"
#include "platform/ui/reader_tap.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"
#include "src/ads/google/gad_ad_view_controller.h"
#include "src/ads/google/gad_ad_view_controller_private.h"
#include "src/ads/google/gad_utilities.h"
#include "src/ads/google/gad_website_icons.h"
#include "src/ads/google/gad_website_view_controller.h"

namespace {

// Height in points of the bottom toolbar; the web view gets the rest of the view's height.
constexpr double kToolbarHeight = 44;
// The page loaded on dismissal. webViewDidFinishLoad compares the finished URL with this exact
// string to tell that the dismissal load has completed.
constexpr const char* kBlankPage = "about:blank";

}  // namespace

GADWebsiteViewControllerPrivate::GADWebsiteViewControllerPrivate(std::weak_ptr<GADWebsiteViewController> websiteViewController,
                                                                 std::weak_ptr<GADAdViewController> adViewController)
    : websiteViewController_(std::move(websiteViewController)), adViewController_(std::move(adViewController)) {}

// The delegate is cleared before stopping, so a callback fired by stopLoading cannot reach a
// worker that is being destroyed.
GADWebsiteViewControllerPrivate::~GADWebsiteViewControllerPrivate() {
    if (webView_) {
        webView_->setDelegate({});
        webView_->stopLoading();
    }
}

// Called from both loadURL and loadView, whichever comes first, so the guard keeps a single web
// view. A URL loaded before the view exists keeps loading in that same web view.
void GADWebsiteViewControllerPrivate::createWebView() {
    if (webView_) return;
    webView_ = std::make_shared<platform::WebView>();
    // shared_from_this requires the worker itself to be held by a shared_ptr, as the facade's
    // factory does.
    webView_->setDelegate(platform::pointerCast<platform::WebViewDelegate>(shared_from_this()));
    webView_->setScalesPageToFit(true);
    webView_->setAutoresizingMask(platform::ViewAutoresizing::FlexibleWidth | platform::ViewAutoresizing::FlexibleHeight);
    webView_->setContentMode(platform::ViewContentMode::Redraw);
}

void GADWebsiteViewControllerPrivate::loadURL(const platform::URLRequest& request) {
    // Saved so that webViewDidStartLoad can judge the first URL, not the page being loaded at the
    // time.
    initialURL_ = request.url().absoluteString();
    createWebView();
    webView_->loadRequest(request);
}

void GADWebsiteViewControllerPrivate::loadView() {
    auto facade = websiteViewController_.lock();
    if (!facade) return;
    auto view = std::make_shared<platform::View>(platform::Screen::applicationFrame());
    view->setBackgroundColor(platform::Color::whiteColor());
    view->setOpaque(true);
    view->setAlpha(1);
    view->setAutoresizesSubviews(true);
    view->setAutoresizingMask(platform::ViewAutoresizing::FlexibleWidth | platform::ViewAutoresizing::FlexibleHeight);
    facade->setTitle("");

    const platform::Rect bounds = view->bounds();
    // For example, with a view 460 points high, split is 416: the toolbar spans 416 to 460 and the
    // web view spans 0 to 416.
    const double split = bounds.size.height - kToolbarHeight;
    // The toolbar is built before it is positioned. It is built only once, so canBreakOutToSafari_
    // must be set before the first loadView to affect the buttons.
    loadToolbar();
    toolbar_->setFrame({bounds.origin.x, bounds.origin.y + split, bounds.size.width, kToolbarHeight});
    createWebView();
    webView_->setFrame({bounds.origin.x, bounds.origin.y, bounds.size.width, split});
    view->addSubview(webView_);
    view->addSubview(toolbar_);
    facade->setView(view);
}

void GADWebsiteViewControllerPrivate::loadToolbar() {
    if (toolbar_) return;
    toolbar_ = std::make_shared<platform::Toolbar>();
    toolbar_->setBarStyle(platform::BarStyle::BlackTranslucent);
    toolbar_->setAutoresizingMask(platform::ViewAutoresizing::FlexibleWidth | platform::ViewAutoresizing::FlexibleTopMargin);

    // The button actions hold the worker weakly, so the toolbar, which the worker owns, does not
    // keep the worker alive; a tap after the worker is gone does nothing.
    std::weak_ptr<GADWebsiteViewControllerPrivate> weak = weak_from_this();
    auto button = [&weak](std::shared_ptr<platform::BarButtonItem> item, double width,
                          void (GADWebsiteViewControllerPrivate::*action)()) {
        // A width of 0 keeps the item's default width; Back is 40 points, and Forward and the
        // browser button are 54.
        if (width > 0) item->setWidth(width);
        item->setAction([weak, action](platform::BarButtonItem&) {
            if (auto self = weak.lock()) ((*self).*action)();
        });
        return item;
    };
    auto done = button(std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::Done), 0,
                       &GADWebsiteViewControllerPrivate::done);
    done->setStyle(platform::BarButtonItemStyle::Done);
    auto back = button(std::make_shared<platform::BarButtonItem>(websiteBackIcon(), platform::BarButtonItemStyle::Plain), 40,
                       &GADWebsiteViewControllerPrivate::goBack);
    forwardItem_ = button(std::make_shared<platform::BarButtonItem>(websiteForwardIcon(), platform::BarButtonItemStyle::Plain),
                          54, &GADWebsiteViewControllerPrivate::goForward);
    // Forward starts disabled; webViewDidFinishLoad enables it when the history allows it.
    forwardItem_->setEnabled(false);
    std::vector<std::shared_ptr<platform::BarButtonItem>> items = {
        done, back, forwardItem_, std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::FlexibleSpace)};
    if (canBreakOutToSafari_) {
        safariItem_ = button(std::make_shared<platform::BarButtonItem>(websiteBrowserIcon(), platform::BarButtonItemStyle::Plain),
                             54, &GADWebsiteViewControllerPrivate::openInSafari);
        // Enabled after the first page finishes loading, because openInSafari needs the web view's
        // current request.
        safariItem_->setEnabled(false);
        items.push_back(safariItem_);
    }
    toolbar_->setItems(std::move(items));
}

// On system major version 3 or later every orientation is allowed. Before that, the controller
// returned by the delegate's viewControllerForModalPresentation decides. If there is none, only
// portrait is allowed.
bool GADWebsiteViewControllerPrivate::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) {
    int major = 0;
    GADUtilities::getOSMajorMinorBugFix(&major, nullptr, nullptr);
    if (major >= 3) return true;
    // Older systems ask the controller the website view is presented over.
    if (auto ad = adViewController_.lock())
        if (auto delegate = ad->delegate())
            if (auto presenter = delegate->viewControllerForModalPresentation(*ad); presenter && *presenter)
                return (*presenter)->shouldAutorotateToInterfaceOrientation(orientation);
    return orientation == platform::InterfaceOrientation::Portrait;
}

// ---- Buttons

void GADWebsiteViewControllerPrivate::done() {
    // Dismissal starts only once; further taps while about:blank loads do nothing.
    if (!willDismiss_) cancelWebViewLoading();
}

void GADWebsiteViewControllerPrivate::goBack() {
    if (willDismiss_ || !webView_) return;
    // Back on the first page has no history to return to, so it starts dismissal just as Done
    // does.
    if (webView_->canGoBack()) webView_->goBack();
    else cancelWebViewLoading();
}

void GADWebsiteViewControllerPrivate::goForward() {
    if (!willDismiss_ && webView_) webView_->goForward();
}

void GADWebsiteViewControllerPrivate::openInSafari() {
    if (willDismiss_ || !webView_) return;
    // With no current request nothing opens. The URL is copied into the posted task, so the later
    // call does not depend on the web view.
    if (auto request = webView_->request()) {
        // The toolbar's own button, which the reader pressed.
        platform::RunLoop::main().post(
            [url = request->url().absoluteString()] { platform::Application::sharedApplication()->openURLFromOwnControl(url); });
    }
}

// The activation that is current now is captured and restored by the Scope around openURL, so the
// system call still runs under the tap that let the link out, even though it runs on a later turn.
void GADWebsiteViewControllerPrivate::openWithSystemLater(const std::string& url) {
    // Still on the activation of the tap that let the link out.
    platform::RunLoop::main().post([url, activation = platform::ReaderActivation::current()] {
        platform::ReaderActivation::Scope tap(activation);
        platform::Application::sharedApplication()->openURL(url);
    });
}

void GADWebsiteViewControllerPrivate::cancelWebViewLoading() {
    // Set before anything else, so every button handler ignores taps from here on, even when
    // dismissal happens at once below.
    willDismiss_ = true;
    if (!webView_) {
        // A web view that was never created has no about:blank load to wait for, so dismissal is
        // requested directly.
        askToDismiss();
        return;
    }
    webView_->stopLoading();
    // The matching askToDismiss happens in webViewDidFinishLoad once this page has loaded. If the
    // load fails instead, only the spinner is hidden.
    webView_->loadRequest(platform::URLRequest(*platform::URL::URLWithString(kBlankPage)));
}

// ---- Dismissal

void GADWebsiteViewControllerPrivate::adViewControllerWillGo(double clickTime) { clickTimeOfGoneAdViewController_ = clickTime; }

// While the ad controller lives, it dismisses the website view. Otherwise the view dismisses
// itself.
void GADWebsiteViewControllerPrivate::askToDismiss() {
    if (auto ad = adViewController_.lock()) {
        ad->dismissWebsiteView();
        return;
    }
    // The ad controller went with its strip: nobody else can take this view away.
    dismissWithoutAdViewController();
}

void GADWebsiteViewControllerPrivate::dismissWithoutAdViewController() {
    if (auto facade = websiteViewController_.lock()) {
        // A presented controller dismisses itself modally. Otherwise, if the view was only
        // attached to the key window by joinKeyWindow, it is removed from there.
        if (facade->parentViewController()) facade->dismissModalViewControllerAnimated(true);
        else if (facade->isViewLoaded()) facade->view()->removeFromSuperview();
    }
    // Only a positive time is written. The reset makes a second dismissal write nothing.
    if (clickTimeOfGoneAdViewController_ && *clickTimeOfGoneAdViewController_ > 0)
        GADAdViewControllerPrivate::storeTimeSinceClick(*clickTimeOfGoneAdViewController_);
    clickTimeOfGoneAdViewController_.reset();
}

void GADWebsiteViewControllerPrivate::joinKeyWindow() {
    auto facade = websiteViewController_.lock();
    if (!facade) return;
    auto view = facade->view();
    // A view that already has a superview, whether presented or joined earlier, is left in place,
    // so repeated calls add it only once.
    if (view->superview()) return;
    if (auto window = platform::Application::sharedApplication()->keyWindow()) window->addSubview(view);
}

void GADWebsiteViewControllerPrivate::hideSpinner() {
    // The spinner is kept, not released, so webViewDidStartLoad reuses it on the next load.
    if (!spinner_) return;
    spinner_->stopAnimating();
    spinner_->removeFromSuperview();
}

// ---- Web view delegate

bool GADWebsiteViewControllerPrivate::webViewShouldStartLoadWithRequestNavigationType(platform::WebView& web,
                                                                                     const platform::URLRequest& request,
                                                                                     platform::WebViewNavigationType) {
    const std::string& url = request.url().absoluteString();
    // Only a URL that begins with a click-to-X prefix is diverted; every other request loads in
    // the web view.
    if (!GADWebsiteViewController::isClickToXURL(url, true)) return true;
    // Out of the application: through the page's gate, on the reader's tap only.
    web.messageGate()->leaveApp(url, [&] { openWithSystemLater(url); });
    // False keeps the web view from loading the link itself; the system is asked to open it
    // through the callback instead.
    return false;
}

// The initial URL is tested in substring mode and for media extensions. If it matches, the view is
// not joined to the key window at load start, though webViewDidFinishLoad joins it later.
void GADWebsiteViewControllerPrivate::webViewDidStartLoad(platform::WebView&) {
    // A link the system takes over leaves nothing to show here.
    if (!GADWebsiteViewController::isClickToXURL(initialURL_, false) && !GADWebsiteViewController::hasClickToXExtension(initialURL_))
        joinKeyWindow();
    auto facade = websiteViewController_.lock();
    if (!facade) return;
    // Created once and then reused. The four flexible margins keep it centred when the view
    // resizes.
    if (!spinner_) {
        spinner_ = std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorViewStyle::Gray);
        spinner_->setAutoresizingMask(platform::ViewAutoresizing::FlexibleLeftMargin | platform::ViewAutoresizing::FlexibleRightMargin |
                                      platform::ViewAutoresizing::FlexibleTopMargin | platform::ViewAutoresizing::FlexibleBottomMargin);
    }
    auto view = facade->view();
    const platform::Rect bounds = view->bounds();
    // Placed at the middle of the whole view, toolbar included; for example, a 320 by 460 view
    // puts it at (160, 230).
    spinner_->setCenter({bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2});
    view->addSubview(spinner_);
    spinner_->startAnimating();
}

void GADWebsiteViewControllerPrivate::webViewDidFinishLoad(platform::WebView& web) {
    // The spinner is hidden first, so it is gone even when this load ends in dismissal.
    hideSpinner();
    auto request = web.request();
    // Only about:blank loaded after cancelWebViewLoading ends the view. An about:blank reached by
    // other means, while willDismiss_ is unset, is shown like any other page.
    if (willDismiss_ && request && request->url().absoluteString() == kBlankPage) {
        askToDismiss();
        return;
    }
    // The browser button stays disabled until a page has finished loading at least once.
    if (safariItem_) safariItem_->setEnabled(true);
    if (forwardItem_) forwardItem_->setEnabled(web.canGoForward());
    joinKeyWindow();
}

// A failed load hides the spinner and leaves the buttons unchanged.
void GADWebsiteViewControllerPrivate::webViewDidFailLoadWithError(platform::WebView&, const platform::Error&) { hideSpinner(); }
