/*
 * Builds and maintains the in-app browser's chrome around the web view inherited from
 * AdMobWebViewController. initWithTransparency constructs the controller and attaches its web
 * view; loadViewWithBounds lays out the top bar, the web view and the bottom toolbar, then calls
 * updateBars. The three load callbacks call updateBars again, so the title, spinner and button
 * states follow the web view's loading state. Every button action captures the browser weakly and
 * does nothing once the browser is gone. The action sheet's delegate is the browser itself, and
 * actionSheetClickedButtonAtIndex maps its two buttons to launchSafari and mailing the link.
 */
#include "src/ads/admob/admob_browser_controller.h"

#include "platform/device/device.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/ui/activity_indicator_view.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/color.h"
#include "platform/ui/image.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/toolbar.h"
#include "src/ads/admob/admob_image_cache.h"
#include "src/ads/admob/admob_localizer.h"
#include "src/ads/admob/admob_util.h"

namespace {

using platform::BarButtonItem;
using platform::BarButtonSystemItem;

std::shared_ptr<BarButtonItem> flexibleSpace() { return std::make_shared<BarButtonItem>(BarButtonSystemItem::FlexibleSpace); }

}  // namespace

// attachWebView runs only after the shared_ptr owns the object, not in the constructor, so
// instances are meant to be made through this function.
std::shared_ptr<AdMobBrowserController> AdMobBrowserController::initWithTransparency(bool transparent) {
    auto browser = std::make_shared<AdMobBrowserController>(transparent);
    browser->attachWebView();
    return browser;
}

AdMobBrowserController::AdMobBrowserController(bool transparent) : AdMobWebViewController(transparent) {
    // Only on iPad does the web view stretch with its superview from the start; on other devices
    // loadViewWithBounds sets the same mask later.
    if (AdMobUtil::userInterfaceIdiomIsPad())
        webView()->setAutoresizingMask(platform::ViewAutoresizing::FlexibleWidth | platform::ViewAutoresizing::FlexibleHeight);
}

const std::vector<std::string>& AdMobBrowserController::browserIcons() {
    // The enabled and disabled images of the back and forward buttons, fetched from the image
    // cache by updateBottomToolbar under exactly these names.
    static const std::vector<std::string> icons{"back", "back_disable", "forward", "forward_disable"};
    return icons;
}

void AdMobBrowserController::loadViewWithBounds(const platform::Rect& bounds) {
    // Full 44-point bars on iPad or on screens taller than 320 points, otherwise 30. For example,
    // a 320 x 480 portrait bounds gives 44, and a 480 x 320 landscape bounds on a phone gives 30.
    double barHeight = AdMobUtil::userInterfaceIdiomIsPad() || bounds.size.height > 320 ? 44 : 30;
    double width = bounds.size.width;

    topToolbar_ = std::make_shared<platform::NavigationBar>(platform::Rect(0, 0, width, barHeight));
    topToolbar_->setTintColor(platform::Color::blackColor());
    topToolbar_->setAutoresizingMask(platform::ViewAutoresizing::FlexibleWidth | platform::ViewAutoresizing::FlexibleBottomMargin);
    topNavItem_ = std::make_shared<platform::NavigationItem>();
    topToolbar_->setItemsAnimated({topNavItem_}, false);

    // The web view fills the space between the two bars: with a height of 480 and bars of 44 it
    // starts at y = 44 and is 480 - 88 = 392 tall.
    webView()->setFrame(platform::Rect(0, barHeight, width, bounds.size.height - 2 * barHeight));
    webView()->setAutoresizingMask(platform::ViewAutoresizing::FlexibleWidth | platform::ViewAutoresizing::FlexibleHeight);

    bottomToolbar_ = std::make_shared<platform::Toolbar>(platform::Rect(0, bounds.size.height - barHeight, width, barHeight));
    bottomToolbar_->setTintColor(platform::Color::blackColor());
    bottomToolbar_->setAutoresizingMask(platform::ViewAutoresizing::FlexibleWidth | platform::ViewAutoresizing::FlexibleTopMargin);

    // The web view is added first, so the bars are drawn above it.
    modalContentView()->addSubview(webView());
    modalContentView()->addSubview(topToolbar_);
    modalContentView()->addSubview(bottomToolbar_);
    updateBars();
}

void AdMobBrowserController::updateBars() {
    // Load callbacks can arrive before loadViewWithBounds has built the bars; until then there is
    // nothing to update.
    if (!topToolbar_) return;  // not built yet
    updateTopBar();
    updateBottomToolbar();
}

void AdMobBrowserController::updateTopBar() {
    // The Done action holds the browser weakly, so the button does not keep the browser alive, and
    // a tap after the browser is gone does nothing.
    auto weak = std::weak_ptr(platform::pointerCast<AdMobBrowserController>(selfController()));
    auto done = std::make_shared<BarButtonItem>(BarButtonSystemItem::Done);
    done->setAction([weak](BarButtonItem&) {
        if (auto browser = weak.lock()) browser->relinquishScreen();
    });
    topNavItem_->setLeftBarButtonItem(done);
    // While loading, the title is cleared and a single spinner is created on first need; later
    // calls during the same load reuse it.
    if (webView()->isLoading()) {
        topNavItem_->setTitle("");
        if (!spinner_) {
            spinner_ = std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorViewStyle::White);
            auto bar = topToolbar_->bounds();
            // Centres the 20 x 20 spinner in the bar: a 320 x 44 bar puts it at (150, 12).
            spinner_->setFrame(platform::Rect((bar.size.width - 20) * 0.5, (bar.size.height - 20) * 0.5, 20, 20));
            spinner_->setAutoresizingMask(kFlexibleMargins);
            topToolbar_->addSubview(spinner_);
            spinner_->startAnimating();
        }
    } else {
        // Once loading stops, the title is the page's own document.title, read through script, and
        // the spinner is stopped, removed and released so the next load creates a fresh one.
        topNavItem_->setTitle(webView()->stringByEvaluatingJavaScriptFromString("document.title"));
        if (spinner_) {
            spinner_->stopAnimating();
            spinner_->removeFromSuperview();
            spinner_.reset();
        }
    }
}

void AdMobBrowserController::updateBottomToolbar() {
    auto weak = std::weak_ptr(platform::pointerCast<AdMobBrowserController>(selfController()));
    auto cache = AdMobImageCache::sharedCache();
    // Builds a back or forward button: `step` is a WebView member such as goBack, called on the
    // live browser's web view when the button is tapped.
    auto imageButton = [&](bool enabled, const char* enabledImage, const char* disabledImage,
                           void (platform::WebView::*step)()) {
        // Named for the reader who cannot see it by what it does, whichever image shows.
        auto image = cache->fetchImageNamed(enabled ? enabledImage : disabledImage);
        auto item = std::make_shared<BarButtonItem>(image ? image->withAccessibilityLabel(enabledImage) : nullptr,
                                                    platform::BarButtonItemStyle::Plain);
        item->setEnabled(enabled);
        item->setAction([weak, step](BarButtonItem&) {
            // The step runs on the web view current when the button is tapped, not on the one that
            // existed when the button was built.
            if (auto browser = weak.lock()) ((*browser->webView()).*step)();
        });
        return item;
    };
    bool loading = webView()->isLoading();
    // The button's kind and action use `loading` as it was when the toolbar was built; every load
    // start, finish or failure rebuilds the toolbar, so a Stop button appears only while a load is
    // in progress.
    auto stopOrReload = std::make_shared<BarButtonItem>(loading ? BarButtonSystemItem::Stop : BarButtonSystemItem::Refresh);
    stopOrReload->setAction([weak, loading](BarButtonItem&) {
        auto browser = weak.lock();
        if (!browser) return;
        if (loading)
            browser->webView()->stopLoading();
        else
            browser->webView()->reload();
    });
    auto action = std::make_shared<BarButtonItem>(BarButtonSystemItem::Action);
    action->setAction([weak](BarButtonItem&) {
        if (auto browser = weak.lock()) browser->systemAction();
    });
    // Items are laid out left to right as back, forward, stop or reload, and action, with flexible
    // spaces between them that spread the buttons across the toolbar.
    bottomToolbar_->setItems({imageButton(webView()->canGoBack(), "back", "back_disable", &platform::WebView::goBack),
                              flexibleSpace(),
                              imageButton(webView()->canGoForward(), "forward", "forward_disable", &platform::WebView::goForward),
                              flexibleSpace(), stopOrReload, flexibleSpace(), action});
}

bool AdMobBrowserController::webViewDidStartLoad(AdMobWebView& webView) {
    // Each callback lets the base class handle the event first, then refreshes both bars to match
    // the web view's new loading state.
    AdMobWebViewController::webViewDidStartLoad(webView);
    updateBars();
    return true;
}

bool AdMobBrowserController::webViewDidFinishLoad(AdMobWebView& webView) {
    AdMobWebViewController::webViewDidFinishLoad(webView);
    updateBars();
    return true;
}

bool AdMobBrowserController::webViewDidFailLoadWithError(AdMobWebView& webView, const platform::Error& error) {
    AdMobWebViewController::webViewDidFailLoadWithError(webView, error);
    updateBars();
    return true;
}

void AdMobBrowserController::systemAction() {
    auto localizer = AdMobLocalizer::sharedLocalizer();
    // The delegate is the browser itself. The other buttons are listed in the order that
    // actionSheetClickedButtonAtIndex relies on: "Launch Safari" first, "Email link" second.
    auto sheet = std::make_shared<platform::ActionSheet>(
        "", platform::pointerCast<platform::ActionSheetDelegate>(platform::pointerCast<AdMobBrowserController>(selfController())),
        localizer->localizedStringForKey("Cancel"), std::nullopt,
        std::vector<std::string>{localizer->localizedStringForKey("Launch Safari"), localizer->localizedStringForKey("Email link")});
    sheet->showFromToolbar(bottomToolbar_);
}

std::string AdMobBrowserController::currentURL() const {
    auto request = webView()->request();
    // Empty when the web view has no request, for example before any page has been loaded.
    return request ? request->url().absoluteString() : std::string();
}

void AdMobBrowserController::launchSafari() {
    auto url = currentURL();
    // With no current URL nothing is launched.
    if (!url.empty()) webView()->launchApplicationThroughOpener(url);
}

void AdMobBrowserController::actionSheetClickedButtonAtIndex(platform::ActionSheet&, long buttonIndex) {
    // Index 0 opens the page outside the application and index 1 mails the page's title and URL;
    // any other index does nothing.
    if (buttonIndex == 0)
        launchSafari();
    else if (buttonIndex == 1)
        webView()->mailWithSubjectBody(webView()->stringByEvaluatingJavaScriptFromString("document.title"), currentURL());
}
