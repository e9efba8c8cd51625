/*
 * Implements the custom HTML ad as a web view that is its own delegate: a tapped link or a sent
 * form is turned into a full-window slider, any other navigation loads in place, and each finished
 * load is reported to the weakly held strip.
 */
#include "src/app/ads/custom_ad_view.h"

#include "src/app/screens/screen_context.h"
#include "src/app/screens/web/web_slider_view_controller.h"
#include "src/app/launch/varnex_app_delegate.h"

std::shared_ptr<CustomAdView> CustomAdView::create(platform::Rect frame, std::weak_ptr<AdNetworkDelegate> proxy) {
    auto view = std::make_shared<CustomAdView>(frame);
    view->setProxyDelegate(std::move(proxy));
    view->setDelegate(view);
    return view;
}

CustomAdView::CustomAdView(platform::Rect frame) : platform::WebView(frame) { setUserInteractionEnabled(true); }

bool CustomAdView::webViewShouldStartLoadWithRequestNavigationType(platform::WebView& webView,
                                                                   const platform::URLRequest& request,
                                                                   platform::WebViewNavigationType type) {
    // Only these two user navigation types are diverted; every other type returns true and loads
    // in the ad view.
    if (type != platform::WebViewNavigationType::LinkClicked && type != platform::WebViewNavigationType::FormSubmitted)
        return true;
    // The ad stays as it is; what it leads to opens over the whole window.
    auto delegate = currentAppDelegate();
    // Without an app delegate or a window the click is dropped, and false is returned either way
    // so the ad page never navigates.
    if (delegate && delegate->window())
        WebSliderViewController::popOutForView(platform::URLRequest(request.url()), delegate->window());
    return false;
}

void CustomAdView::webViewDidFinishLoad(platform::WebView& webView) {
    if (auto proxy = proxyDelegate()) proxy->customAdReceivedCallback();
}
