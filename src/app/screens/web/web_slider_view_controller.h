// WebSliderViewController: the browser that slides up over the whole window when the reader
// taps a link in the custom HTML ad. There is one for the run, made on the first such tap and
// reused: popOutForView adds its view to the given view (the window), loads the request and
// slides the view up to just under the status bar; its toolbar's "Close" slides it down
// below the screen again, takes it out of the window once it has slid away, and blanks
// the page a second later.
//
//   WebSliderViewController::popOutForView(platform::URLRequest(*url), window);
//
// Toolbar: back, forward, "Close", reload, with a spinner while a page loads.
//
// The instance lives in a process-wide slot (a platform::Singletons member). Main thread only.
#pragma once

#include <memory>

#include "platform/net/url_request.h"
#include "platform/ui/activity_indicator_view.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/toolbar.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/web_view.h"

class WebSliderViewController : public platform::ViewController, public platform::WebViewDelegate {
public:
    // popOut:forView: — makes the one instance when there is none.
    static void popOutForView(const platform::URLRequest& request, const std::shared_ptr<platform::View>& view);
    // The one instance, or null before the first pop-out.
    static std::shared_ptr<WebSliderViewController> sharedInstance();

    WebSliderViewController();
    ~WebSliderViewController() override;

    void closeView();
    // Blanks the page (run one second after closing).
    void clearWebpageView();
    void backpageView();
    void forwardpageView();
    void reloadpageView();
    void checkForMovement();

    const std::shared_ptr<platform::WebView>& webpageView() const { return webpageView_; }
    const std::shared_ptr<platform::ActivityIndicatorView>& spinner() const { return spinner_; }
    const std::shared_ptr<platform::Toolbar>& toolbar() const { return toolbar_; }
    const std::shared_ptr<platform::BarButtonItem>& backButton() const { return backButton_; }
    const std::shared_ptr<platform::BarButtonItem>& forwardButton() const { return forwardButton_; }

    void viewDidLoad() override;
    void webViewDidStartLoad(platform::WebView& webView) override;
    void webViewDidFinishLoad(platform::WebView& webView) override;
    void webViewDidFailLoadWithError(platform::WebView& webView, const platform::Error& error) override;

private:
    std::shared_ptr<platform::WebView> webpageView_;
    std::shared_ptr<platform::ActivityIndicatorView> spinner_;
    std::shared_ptr<platform::BarButtonItem> backButton_, forwardButton_;
    std::shared_ptr<platform::Toolbar> toolbar_;
};
