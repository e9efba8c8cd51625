// CustomAdView: the publisher's own HTML ad, a web view showing the bundle page
// "custom_ad_tag.html". It is its own web-view delegate: every finished load (each frame
// of the page too) tells the strip that an ad is showing; a link tapped or a form sent
// in the ad opens the web slider over the whole window, and the ad page itself stays.
//
//   auto ad = CustomAdView::create(platform::Rect(0, 0, 320, 50), strip);
//   ad->loadRequest(platform::URLRequest(platform::URL::fileURLWithPath(page, false)));
//
// The strip (the proxy delegate) is held weakly. Create with create(). Main thread only.
#pragma once

#include <memory>

#include "platform/ui/web_view.h"
#include "src/app/ads/ad_network_delegate.h"

class CustomAdView : public platform::WebView, public platform::WebViewDelegate {
public:
    // initWithFrame:id: — user interaction on, the view its own delegate.
    static std::shared_ptr<CustomAdView> create(platform::Rect frame, std::weak_ptr<AdNetworkDelegate> proxy);
    explicit CustomAdView(platform::Rect frame);

    std::shared_ptr<AdNetworkDelegate> proxyDelegate() const { return proxy_.lock(); }
    void setProxyDelegate(std::weak_ptr<AdNetworkDelegate> proxy) { proxy_ = std::move(proxy); }

    bool webViewShouldStartLoadWithRequestNavigationType(platform::WebView& webView, const platform::URLRequest& request,
                                                         platform::WebViewNavigationType type) override;
    void webViewDidFinishLoad(platform::WebView& webView) override;

    std::string kindName() const override { return "CustomAdView"; }

private:
    std::weak_ptr<AdNetworkDelegate> proxy_;
};
