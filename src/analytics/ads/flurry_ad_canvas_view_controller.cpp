/*
 * Shows an ad canvas page: a web page under a navigation bar with a loading indicator and, once
 * loaded, a drawer of up to five ad rows (three in landscape). The page opens either in a window
 * of its own above the status bar, built by createCanvasWindow with a navigation controller and
 * delegate kept in a launch-wide state, or pushed onto a host's navigation controller. Once the
 * view loads, the page's address is requested, and the load callbacks drive the indicator, the
 * drawer or the unavailable cover. A tap on a store address follows the referral through a
 * connection delegate, and cancel undoes whichever way the page was opened.
 */
#include "src/analytics/ads/flurry_ad_canvas_view_controller.h"

#include <algorithm>
#include <numbers>

#include "platform/foundation/format.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/singletons.h"
#include "platform/foundation/strings.h"
#include "platform/net/url_connection.h"
#include "platform/ui/activity_indicator_view.h"
#include "platform/ui/application.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/responder_description.h"
#include "platform/ui/screen.h"
#include "platform/ui/web_view.h"
#include "platform/ui/window.h"
#include "src/analytics/ads/flurry_ad.h"
#include "src/analytics/ads/flurry_ad_app_store_connection_delegate.h"
#include "src/analytics/ads/flurry_ad_assignment.h"
#include "src/analytics/ads/flurry_ad_canvas_view.h"
#include "src/analytics/ads/flurry_ad_delegate.h"
#include "src/analytics/ads/flurry_ad_list_view.h"
#include "src/analytics/ads/flurry_ad_navigation_delegate.h"
#include "src/analytics/ads/flurry_ad_parser.h"
#include "src/analytics/flurry_ad_impression.h"
#include "src/analytics/flurry_api.h"
#include "src/analytics/flurry_util.h"

namespace {

// Layout sizes: the drawer's tab strip, each ad row, how far the drawer rises over the web view's
// bottom, the space kept free below the web view, and the status bar shift.
constexpr double kTabHeight = 29;
constexpr double kRowHeight = 48;
constexpr double kDrawerOverlap = 40;
constexpr double kFreeBelowWebView = 145;
constexpr double kStatusBarShift = 20;
// The alpha given to the web view and the drawer while a referral is followed.
constexpr double kDimmedAlpha = 0.25;

// The canvas window of this launch and what it keeps alive while open.
struct CanvasWindowState {
    std::shared_ptr<platform::Window> canvasWindow;
    // Held weakly, so the canvas does not keep alive the window it gives focus back to on cancel.
    std::weak_ptr<platform::Window> keyWindow;
    std::shared_ptr<platform::NavigationController> navigationController;
    std::shared_ptr<FlurryAdNavigationDelegate> navigationDelegate;
};

CanvasWindowState& state() {
    // One state per process, made on first use through the singleton registry.
    return *platform::Singletons::instance<CanvasWindowState>([] { return std::make_shared<CanvasWindowState>(); });
}

platform::Color canvasGrey() { return platform::Color::colorWithRedGreenBlueAlpha(200 / 255.0, 202 / 255.0, 204 / 255.0, 1.0); }

}  // namespace

// ---- Making and opening

FlurryAdCanvasViewController::FlurryAdCanvasViewController() { setTitle("Info"); }

std::shared_ptr<FlurryAdCanvasViewController> FlurryAdCanvasViewController::create() {
    return std::shared_ptr<FlurryAdCanvasViewController>(new FlurryAdCanvasViewController());
}

// Cancels a pending store connection and clears the ads recorded under this page's parent name,
// the same name buildDrawer assigns under.
FlurryAdCanvasViewController::~FlurryAdCanvasViewController() {
    runGuarded([&] {
        if (appStoreConnection_) appStoreConnection_->cancel();
        if (auto assignment = FlurryAdAssignment::instance()) assignment->removeAdsOnParentName(platform::responderDescription(*this));
    });
}

std::shared_ptr<platform::Window> FlurryAdCanvasViewController::canvasWindow() { return state().canvasWindow; }

bool FlurryAdCanvasViewController::landscape() const { return FlurryUtil::canvasInLandscape(canvasOrientation_); }

// 32 in landscape and 44 in portrait; the status bar shift and the web view's height build on this
// value.
double FlurryAdCanvasViewController::barHeight() const { return landscape() ? 32 : 44; }

// Non-null only when the navigation controller's delegate is the canvas's own kind, that is, when
// the page sits in the canvas window's stack.
std::shared_ptr<FlurryAdNavigationDelegate> FlurryAdCanvasViewController::navigationDelegate() const {
    auto navigation = navigationController();
    return navigation ? std::dynamic_pointer_cast<FlurryAdNavigationDelegate>(navigation->delegate()) : nullptr;
}

void FlurryAdCanvasViewController::createCanvasWindow() {
    runGuarded([&] {
        // The ad delegate hears of the canvas before the window is built.
        if (auto delegate = adDelegate(); delegate && adImpression_) delegate->canvasWillDisplay(adImpression_->hook());
        auto& canvas = state();
        // Saved so that cancel can make this window key again.
        canvas.keyWindow = platform::Application::sharedApplication()->keyWindow();

        auto self = platform::pointerCast<FlurryAdCanvasViewController>(shared_from_this());
        auto navigation = std::make_shared<platform::NavigationController>(self);
        auto navigationDelegate = std::make_shared<FlurryAdNavigationDelegate>(navigation);
        navigation->setDelegate(navigationDelegate);
        // The controller's own bar is hidden because the page draws its own navigation bar in
        // createViewElements.
        navigation->setNavigationBarHidden(true);
        auto navigationView = navigation->view();
        navigationView->setFrame({0, 0, 320, 480.1});
        // In landscape the navigation view gets landscape bounds and is rotated 270 degrees for
        // landscape left or 90 degrees otherwise, then translated by -80 or 80 along both axes.
        if (landscape()) {
            navigationView->setFrame({0, 0, 480.1, 320});
            bool left = FlurryUtil::canvasInLandscapeLeft(canvasOrientation_);
            double angle = left ? 3 * std::numbers::pi / 2 : std::numbers::pi / 2;
            double shift = left ? -80 : 80;
            navigationView->setTransform(platform::AffineTransform::makeRotation(angle).translate(shift, shift));
        }

        // The earlier canvas window goes; its page no longer has a window to close.
        if (canvas.canvasWindow) canvas.canvasWindow->setHidden(true);
        // The new window covers the screen and sits one level above the status bar.
        canvas.canvasWindow = std::make_shared<platform::Window>(platform::Screen::bounds());
        canvas.canvasWindow->setWindowLevel(platform::kWindowLevelStatusBar + 1);
        // The state owns the navigation controller and its delegate so they outlive this call;
        // cancel releases them.
        canvas.navigationController = navigation;
        canvas.navigationDelegate = navigationDelegate;
        canvas.canvasWindow->addSubview(navigationView);
        canvas.canvasWindow->makeKeyAndVisible();
    });
}

void FlurryAdCanvasViewController::pushOntoHostNavigationController(
    const std::shared_ptr<platform::NavigationController>& navigation) {
    // A page of the canvas window's own navigation controller piles up there; a host's
    // navigation controller gets a page that keeps to its own navigation item.
    if (!std::dynamic_pointer_cast<FlurryAdNavigationDelegate>(navigation->delegate())) hostNavigation_ = navigation;
    // For the canvas window's own controller hostNavigation_ stays unset, so cancel closes the
    // window instead of popping.
    navigation->pushViewControllerAnimated(platform::pointerCast<FlurryAdCanvasViewController>(shared_from_this()), true);
}

// ---- Closing

void FlurryAdCanvasViewController::cancel() {
    runGuarded([&] {
        auto keepAlive = shared_from_this();  // releasing the navigation controller may release this page
        if (appStoreConnection_) {
            appStoreConnection_->cancel();
            appStoreConnection_.reset();
            // The network indicator is turned off here only when a referral was pending, since
            // followReferral turned it on.
            platform::Application::sharedApplication()->setNetworkActivityIndicatorVisible(false);
        }
        if (auto host = hostNavigation_.lock()) {
            // The page is popped only while it is on top, so a cancel after the reader has moved
            // on leaves the host's stack alone.
            if (host->topViewController().get() == this) host->popViewControllerAnimated(true);
        } else {
            auto& canvas = state();
            // The delegate is released first, then the navigation view leaves its window, then the
            // controller goes; the saved key window becomes key again before the canvas window
            // hides.
            canvas.navigationDelegate.reset();
            if (canvas.navigationController) canvas.navigationController->view()->removeFromSuperview();
            canvas.navigationController.reset();
            if (auto key = canvas.keyWindow.lock()) key->makeKeyAndVisible();
            if (canvas.canvasWindow) canvas.canvasWindow->setHidden(true);
        }
        // The ad delegate hears of the close on both paths.
        if (auto delegate = adDelegate()) delegate->canvasWillClose();
    });
}

// ---- Views

void FlurryAdCanvasViewController::loadView() { runGuarded([&] { createViewElements(); }); }

void FlurryAdCanvasViewController::adjustForStatusBar(platform::View& view) const {
    platform::Rect moved = view.frame();
    // Moves the view down by the bar height plus 20, which is 64 in portrait and 52 in landscape.
    moved.origin.y += barHeight() + kStatusBarShift;
    view.setFrame(moved);
}

void FlurryAdCanvasViewController::createViewElements() {
    platform::Rect screen = FlurryUtil::screenBounds(canvasOrientation_);
    auto page = std::make_shared<platform::View>(screen);
    setView(page);
    backView_ = std::make_shared<platform::View>(screen);
    backView_->setBackgroundColor(canvasGrey());
    page->addSubview(backView_);

    // Actions hold the page weakly, so neither the bar button nor the cover button keeps the page
    // alive.
    std::weak_ptr<FlurryAdCanvasViewController> weak = platform::pointerCast<FlurryAdCanvasViewController>(shared_from_this());
    auto cancelItem = std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::Cancel);
    cancelItem->setAction([weak](platform::BarButtonItem&) {
        if (auto self = weak.lock()) self->cancel();
    });
    navigationItem()->setRightBarButtonItem(cancelItem);
    navigationItem()->setBackBarButtonItem(std::make_shared<platform::BarButtonItem>("Back", platform::BarButtonItemStyle::Bordered));

    navBar_ = std::make_shared<platform::NavigationBar>(platform::Rect(screen.origin.x, screen.origin.y, screen.size.width, barHeight()));
    if (auto navigation = navigationDelegate()) {
        // The page's item joins the shared stack of items only on the first build; a view rebuilt
        // after a memory warning reuses the stack as it is.
        if (!loaded_) navigation->navItems().push_back(navigationItem());
        navBar_->setItemsAnimated(navigation->navItems(), false);
        navBar_->setDelegate(navigation);
    } else {
        // Outside the canvas window the bar shows only this page's item.
        navBar_->setItemsAnimated({navigationItem()}, false);
    }

    loadingView_ = std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorViewStyle::Gray);
    // A centred 30 by 30 indicator: on a screen 320 by 480 its origin is 145,225 before the status
    // bar shift.
    loadingView_->setFrame({screen.size.width * 0.5 - 15, screen.size.height * 0.5 - 15, 30, 30});
    adjustForStatusBar(*loadingView_);
    loadingView_->setBackgroundColor(platform::Color::grayColor());
    loadingView_->setHidesWhenStopped(true);
    loadingView_->setAutoresizingMask(platform::ViewAutoresizing::FlexibleLeftMargin | platform::ViewAutoresizing::FlexibleRightMargin |
                                      platform::ViewAutoresizing::FlexibleTopMargin |
                                      platform::ViewAutoresizing::FlexibleBottomMargin);

    // The web view starts 20 above the screen's top and is as tall as the screen plus 20, less the
    // bar and 145. In portrait on a screen 480 high that is 480 + 20 - 189 = 311, and the shift
    // then moves its top to y 44.
    webView_ = std::make_shared<platform::WebView>(platform::Rect(
        screen.origin.x, screen.origin.y - kStatusBarShift, screen.size.width,
        screen.size.height + kStatusBarShift - (barHeight() + kFreeBelowWebView)));
    adjustForStatusBar(*webView_);
    webView_->setBackgroundColor(platform::Color::grayColor());
    webView_->setScalesPageToFit(false);
    // The web view stays invisible until the page finishes loading.
    webView_->setAlpha(0);
    webView_->setAutoresizingMask(platform::ViewAutoresizing::FlexibleWidth | platform::ViewAutoresizing::FlexibleHeight);
    webView_->setDelegate(weak);

    backView_->addSubview(webView_);
    backView_->addSubview(loadingView_);
    backView_->addSubview(navBar_);
}

void FlurryAdCanvasViewController::viewDidLoad() {
    runGuarded([&] {
        // An address that does not parse loads nothing.
        if (auto url = platform::URL::URLWithString(webUrl_)) webView_->loadRequest(platform::URLRequest(*url));
        if (adImpression_) adImpression_->updateWithResult(platform::Value(3));
        // loaded_ keeps createViewElements from pushing the navigation item again when the views
        // are rebuilt.
        loaded_ = true;
    });
}

void FlurryAdCanvasViewController::viewWillAppear(bool) {
    hidden_ = false;
    auto navigation = navigationDelegate();
    if (!navigation || !navBar_) return;
    auto& items = navigation->navItems();
    // Each rebuilt item is titled Info and takes its bar buttons from the given item, if there is
    // one.
    auto makeInfo = [](const std::shared_ptr<platform::NavigationItem>& from) {
        auto info = std::make_shared<platform::NavigationItem>("Info");
        if (from) {
            info->setRightBarButtonItem(from->rightBarButtonItem());
            info->setBackBarButtonItem(from->backBarButtonItem());
        }
        return info;
    };
    // An empty stack gets one slot for this page's item.
    if (items.empty()) items.push_back(nullptr);
    items.back() = makeInfo(navigationItem());
    // The item beneath, when there is one, is rebuilt from the bar's back item, so it is titled
    // Info as well.
    if (items.size() > 1) items[items.size() - 2] = makeInfo(navBar_->backItem());
    navBar_->setItemsAnimated(items, false);
}

void FlurryAdCanvasViewController::viewWillDisappear(bool) { hidden_ = true; }

void FlurryAdCanvasViewController::takeDownViews() {
    if (view()) view()->removeFromSuperview();
    setView(nullptr);
    loadingView_.reset();
    webView_.reset();
    navBar_.reset();
    backView_.reset();
    adListView_.reset();
}

void FlurryAdCanvasViewController::didReceiveMemoryWarning() {
    // Views are dropped only while the page is hidden and loaded; they are built again the next
    // time the view is needed.
    if (hidden_ && isViewLoaded()) takeDownViews();
    platform::ViewController::didReceiveMemoryWarning();
}

// ---- The page

void FlurryAdCanvasViewController::webViewDidStartLoad(platform::WebView&) {
    loadingView_->setHidden(false);
    loadingView_->startAnimating();
    platform::Application::sharedApplication()->setNetworkActivityIndicatorVisible(true);
}

void FlurryAdCanvasViewController::webViewDidFinishLoad(platform::WebView&) {
    runGuarded([&] {
        webView_->setAlpha(1);
        loadingView_->stopAnimating();
        loadingView_->setHidden(true);
        platform::Application::sharedApplication()->setNetworkActivityIndicatorVisible(false);
        // The drawer is built anew on every finished load.
        buildDrawer();
    });
}

void FlurryAdCanvasViewController::buildDrawer() {
    int slots = landscape() ? 3 : 5;
    std::string rowOrientation = landscape() ? "landscape" : "portrait";
    platform::Rect screen = FlurryUtil::screenBounds(canvasOrientation_);

    // A page that loads again (a link followed in place) gets a fresh drawer, not a second one.
    if (adListView_) adListView_->removeFromSuperview();
    // The drawer is placed 40 above the web view's bottom and is tall enough for every slot plus
    // the tab: 5 × 48 + 29 = 269 in portrait.
    adListView_ = std::make_shared<FlurryAdListView>(platform::Rect(
        0, webView_->frame().size.height - kDrawerOverlap, screen.size.width, slots * kRowHeight + kTabHeight));
    adjustForStatusBar(*adListView_);
    // The lower limit leaves only the tab on screen, and the upper limit is that less all the
    // slots: on a screen 480 high, 480 - 29 = 451 and 451 - 240 = 211.
    adListView_->setLowerLocationLimit(std::int32_t(screen.size.height - kTabHeight));
    adListView_->setUpperLocationLimit(adListView_->lowerLocationLimit() - std::int32_t(slots * kRowHeight));
    adListView_->setBackgroundColor(platform::Color::clearColor());
    adListView_->setWebView(webView_);

    std::string parentName = platform::responderDescription(*this);
    // The canvas's own ad is recorded under this page's parent name before the rows ask for
    // theirs.
    if (auto assignment = FlurryAdAssignment::instance(); assignment && ad_) assignment->assignAdParentName(ad_, parentName);

    auto tabImage = FlurryAdParser::fastImageWithCode(1);
    auto tab = std::make_shared<platform::ImageView>(tabImage);
    tab->setFrame({0, 0, tab->frame().size.width, tab->frame().size.height});

    int rows = 0;
    // Rows fill hooks 1, 2 and onward in order and stop at the first hook without an ad, so a gap
    // ends the drawer.
    for (int k = 1; k <= slots; ++k) {
        std::string hook = platform::format("Flurry_Canvas_Hook_%d", k);
        auto ad = FlurryAdParser::fastAdWithHookParentName(hook, parentName);
        if (!ad) break;
        auto row = FlurryAdCanvasView::create(ad, hook, 0, int(kTabHeight + kRowHeight * (k - 1)), navigationController(), false,
                                              rowOrientation, canvasOrientation_, false);
        adListView_->addSubview(row);
        row->setAdDelegate(adDelegate());
        ++rows;
    }

    if (rows >= 1 && tabImage) {
        // The upper limit moves down by one row height for each empty slot: 2 rows filled out of 5
        // move it by 3 × 48 = 144.
        adListView_->setUpperLocationLimit(adListView_->upperLocationLimit() + std::int32_t((slots - rows) * kRowHeight));
        // In landscape the drawer opens to show two rows when more than two are filled, and all of
        // them otherwise; in portrait it stays where it was placed.
        if (landscape() && rows > 2)
            adListView_->dragToYPosition(adListView_->lowerLocationLimit() - 2 * kRowHeight);
        else if (landscape())
            adListView_->dragToYPosition(adListView_->upperLocationLimit());
    } else {
        // With no rows or no tab image the drawer is hidden, moved 500 down and made unresponsive
        // to touch.
        adListView_->setHidden(true);
        adListView_->dragByYDisplacement(500);
        adListView_->setUserInteractionEnabled(false);
    }
    // The tab is added last, so it sits above the rows.
    adListView_->addSubview(tab);
    backView_->addSubview(adListView_);
}

void FlurryAdCanvasViewController::webViewDidFailLoadWithError(platform::WebView&, const platform::Error& error) {
    runGuarded([&] {
        FlurryUtil::handleException(error);
        loadingView_->stopAnimating();
        loadingView_->setHidden(true);
        platform::Application::sharedApplication()->setNetworkActivityIndicatorVisible(false);
        showUnavailable();
    });
}

void FlurryAdCanvasViewController::showUnavailable() {
    platform::Rect screen = FlurryUtil::screenBounds(canvasOrientation_);
    auto cover = std::make_shared<platform::View>(screen);
    cover->setBackgroundColor(canvasGrey());
    platform::Point centre{screen.midX(), screen.midY()};

    // A 200 by 50 label sits just above the centre with the button below it; both are shifted for
    // the status bar like the rest of the page.
    auto label = std::make_shared<platform::Label>(platform::Rect(centre.x - 100, centre.y - 50, 200, 50));
    adjustForStatusBar(*label);
    label->setText("Internet unavailable");
    label->setTextAlignment(platform::TextAlignment::Center);
    label->setTextColor(platform::Color::blackColor());
    label->setAdjustsFontSizeToFitWidth(true);
    label->setBackgroundColor(platform::Color::clearColor());

    auto button = platform::Button::buttonWithType(platform::ButtonType::RoundedRect);
    button->setFrame({centre.x - 50, centre.y, 100, 50});
    adjustForStatusBar(*button);
    button->setTitleForState("Cancel", platform::ControlState::Normal);
    std::weak_ptr<FlurryAdCanvasViewController> weak = platform::pointerCast<FlurryAdCanvasViewController>(shared_from_this());
    button->addTargetActionForControlEvents(
        shared_from_this(),
        [weak](platform::Control&, const platform::Event*) {
            if (auto self = weak.lock()) self->cancel();
        },
        platform::ControlEvent::TouchUpInside);

    cover->addSubview(label);
    cover->addSubview(button);
    // The cover goes into backView_ above the web view and drawer, hiding them.
    backView_->addSubview(cover);
}

bool FlurryAdCanvasViewController::webViewShouldStartLoadWithRequestNavigationType(platform::WebView& web,
                                                                                   const platform::URLRequest& request,
                                                                                   platform::WebViewNavigationType) {
    return runGuarded([&] {
        // Only addresses that start with the store address are held back; all others load in the
        // web view.
        const std::string& address = request.url().absoluteString();
        if (!platform::hasPrefix(address, FlurryAPI::appStoreURL())) return true;
        // The referral ends in the store, out of the application: through the page's gate,
        // on the reader's tap only, whatever the page's script asks.
        web.messageGate()->leaveApp(address, [&] { followReferral(request.url()); });
        // The web view never loads the store address itself, whether or not the gate runs
        // followReferral.
        return false;
    });
}

void FlurryAdCanvasViewController::followReferral(const platform::URL& referral) {
    loadingView_->setHidden(false);
    loadingView_->startAnimating();
    platform::Application::sharedApplication()->setNetworkActivityIndicatorVisible(true);
    // Either view may be absent; the drawer, for one, does not exist before the first finished
    // load.
    for (platform::View* dimmed : {static_cast<platform::View*>(webView_.get()), static_cast<platform::View*>(adListView_.get())}) {
        if (!dimmed) continue;
        dimmed->setAlpha(kDimmedAlpha);
        dimmed->setUserInteractionEnabled(false);
    }
    if (adImpression_) adImpression_->updateWithResult(platform::Value(4));
    // The connection keeps the follower alive; holding the connection here lets cancel and the
    // destructor stop it.
    appStoreConnection_ = FlurryAdAppStoreConnectionDelegate::create()->openReferralURL(referral);
}
