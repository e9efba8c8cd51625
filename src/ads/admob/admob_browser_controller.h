// AdMobBrowserController: the in-app browser (the "url" click action): a web landing page
// between a top bar (Done, and the page's title or a spinner while it loads) and a bottom
// toolbar (back, forward, stop or reload, and an action sheet that leaves for the system
// browser or mails the link). The bars are refreshed whenever a load starts, ends or fails.
//
//   auto browser = AdMobBrowserController::initWithTransparency(false);
//   browser->load("http://ads.example/landing");
//   browser->commandeerScreenFromAdViewAnimationDelegate(banner, 2, wrapper);
//
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/action_sheet.h"
#include "src/ads/admob/admob_web_view_controller.h"

namespace platform {
class NavigationBar;
class NavigationItem;
class Toolbar;
}  // namespace platform

class AdMobBrowserController : public AdMobWebViewController, public platform::ActionSheetDelegate {
public:
    static std::shared_ptr<AdMobBrowserController> initWithTransparency(bool transparent);
    explicit AdMobBrowserController(bool transparent);

    // The image-cache names of the browser's icons, fetched before the first ad request.
    static const std::vector<std::string>& browserIcons();

    const std::shared_ptr<platform::Toolbar>& bottomToolbar() const { return bottomToolbar_; }
    const std::shared_ptr<platform::NavigationBar>& topToolbar() const { return topToolbar_; }
    const std::shared_ptr<platform::NavigationItem>& topNavItem() const { return topNavItem_; }
    // The action button's sheet.
    void systemAction();
    // Leaves the application for the page shown, through the system browser.
    void launchSafari();

    void loadViewWithBounds(const platform::Rect& bounds) override;
    bool webViewDidStartLoad(AdMobWebView& webView) override;
    bool webViewDidFinishLoad(AdMobWebView& webView) override;
    bool webViewDidFailLoadWithError(AdMobWebView& webView, const platform::Error& error) override;
    void actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, long buttonIndex) override;

private:
    void updateBars();
    void updateTopBar();
    void updateBottomToolbar();
    std::string currentURL() const;

    std::shared_ptr<platform::Toolbar> bottomToolbar_;
    std::shared_ptr<platform::NavigationBar> topToolbar_;
    std::shared_ptr<platform::NavigationItem> topNavItem_;
    std::shared_ptr<platform::ActivityIndicatorView> spinner_;
};
