// MMHTMLAdViewController: shows an HTML ad in a web view. The ad is either a bundle whose
// main page lies in the ad's cache folder (the bridge's script is written beside it), or an
// HTML text carried in the ad's resources together with images, scripts and other files,
// which are written to a private folder of the controller's own. The page is loaded with
// the ad's URL macros filled, fades in when it has finished, and hands every link to the
// page bridge (MMJSBridge), whose delegate the controller is while its page talks.
//
//   auto controller = std::make_shared<MMHTMLAdViewController>();
//   controller->setAd(ad);
//   adView->setAdVC(controller);        // loads the view, then the page
//
// Resource names from the ad stay inside the private folder. The folder goes with the
// controller. Made by name ("MMHTMLAdViewController") for every ad that is not an image,
// animated or movie ad. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/value.h"
#include "platform/ui/web_view.h"
#include "src/ads/medialets/ads/medialets_ad_view_controller.h"
#include "src/ads/medialets/ads/mm_js_bridge.h"

class MMHTMLAdViewController : public MedialetsAdViewController,
                               public platform::WebViewDelegate,
                               public MMJSBridgeDelegate,
                               public MMJSBridgePageFolders {
public:
    static constexpr const char* kClassName = "MMHTMLAdViewController";
    // Makes the class known to the ad server by its name; idempotent.
    static void registerClass();

    MMHTMLAdViewController();
    // init, then the resources of `dictionary` ("htmlResources", else "otherResources"
    // when they hold "htmlString", else the dictionary itself).
    static std::shared_ptr<MMHTMLAdViewController> initWithResourceDict(const platform::Value& dictionary);
    ~MMHTMLAdViewController() override;

    // ---- Resources
    void loadResourcesFromAd();
    // The HTML text and the files to write with it; null does nothing.
    void loadResourcesFromDict(const platform::Value& dictionary) override;
    // Writes the bridge's script into `folder` (made when missing).
    static bool writeSharedInternalResourceFilesToPath(const std::string& folder);
    void writeResourceFiles();
    void deleteResourceFiles();
    static bool checkDirPath(const std::string& folder);
    const std::string& resourcesPath() const { return resourcesPath_; }
    const std::optional<std::string>& indexPage() const { return indexPage_; }
    const std::optional<std::string>& htmlString() const { return htmlString_; }
    bool lastURLLoadWasMMBridge() const { return lastURLLoadWasMMBridge_; }

    // ---- View
    void loadView() override;
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    void refresh();
    void delayedLoadRequest();
    std::shared_ptr<platform::WebView> getWebView() override { return webView_; }
    const std::shared_ptr<platform::WebView>& webView() const { return webView_; }

    // ---- Commands
    // Interstitials close their page; banners ask their expanded page to go.
    void dismissAd() override;
    void expandAd() override { MedialetsAdViewController::expandAd(); }
    void orientationDidChange();
    void keyboardDidHide();

    // ---- Web view delegate (each makes this controller the bridge's delegate first)
    bool webViewShouldStartLoadWithRequestNavigationType(platform::WebView& webView, const platform::URLRequest& request,
                                                         platform::WebViewNavigationType navigationType) override;
    void webViewDidStartLoad(platform::WebView& webView) override;
    void webViewDidFinishLoad(platform::WebView& webView) override;
    void webViewDidFailLoadWithError(platform::WebView& webView, const platform::Error& error) override;

    // The written resources belong to the ad as much as its folder does.
    std::vector<std::string> bridgePageFolders() const override { return {resourcesPath_}; }

private:
    struct ResourceList {
        platform::Value items;  // array
        platform::Value names;  // array of strings
    };
    void takeBridge();
    std::shared_ptr<MMHTMLAdViewController> selfHTMLController();

    std::shared_ptr<platform::WebView> webView_;
    std::string resourcesPath_;
    std::optional<std::string> indexPage_;
    std::optional<std::string> htmlString_;
    ResourceList localImages_, localJSFiles_, localOtherDataFiles_, localOtherTextFiles_;
    bool lastURLLoadWasMMBridge_ = false;
    std::weak_ptr<MMJSBridge> bridge_;  // the bridge this controller took, let go at its end
    std::shared_ptr<int> observer_ = std::make_shared<int>(0);
};
