// MMJSBridgeSeam: the door from the ad pages to the one page bridge of the process (the
// script bridge of ad pages). The pages here hand the bridge's delegate over, tell it the
// device's orientation and that an ad went, and pass it the expanded page's loads and links;
// the bridge installs these hooks when it is built into the program.
//
//   MMJSBridgeSeam::installed().adDismissed = [](MedialetsAdView& adView) { ... };
//
// A missing hook does nothing (without a link decision the page may follow the link; a
// missing delegate reads as none). Hooks are code, not state: they survive a relaunch. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/web_view.h"

class MedialetsAdView;
class MedialetsAdViewController;

struct MMJSBridgeSeam {
    // The bridge's delegate (held weakly by the bridge), and its replacement.
    std::function<std::weak_ptr<MedialetsAdViewController>()> delegate;
    std::function<void(std::weak_ptr<MedialetsAdViewController>)> setDelegate;
    // adDismissed: the ad on show went (sounds and observers of the ad end).
    std::function<void(MedialetsAdView& adView)> adDismissed;
    // getOrientation:angle: with the page's web view.
    std::function<void(platform::WebView& webView, int angle)> getOrientation;
    std::function<void(platform::WebView& webView)> webViewDidStartLoad;
    std::function<void(platform::WebView& webView)> webViewDidFinishLoad;
    // webView:shouldStartLoadWithRequest:navigationType:adView:basePath: - whether the page may load it.
    std::function<bool(platform::WebView& webView, const platform::URLRequest& request,
                       platform::WebViewNavigationType navigationType, MedialetsAdView& adView,
                       const std::string& basePath)>
        shouldStartLoad;

    static MMJSBridgeSeam& installed();
};
