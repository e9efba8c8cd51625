// MedialetsAdPages: the doors from an ad controller to the pages it opens over the
// application, which live in classes of their own: the shared in-ad browser, the expanded
// (modal) ad, the full-screen movie player, and the page bridge that hears of expansion.
// Those classes install their hooks here when they are built into the program; the
// controller base and the ad view call only through them.
//
//   MedialetsAdPages::installed().showEmbeddedBrowser = [](const auto& url, ...) { ... };
//
// A road whose hook is missing does nothing; in particular it leaves the application
// taking touches, since nothing would end the ignoring it began. Hooks are code, not state:
// they survive a relaunch. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

class MedialetsAdView;
class MedialetsAdViewController;
class MedialetsEvent;
namespace platform {
class WebView;
}

// What the ad view tells an expandable ad's page bridge.
enum class MedialetsBridgeNotice { ExpandStart, ExpandComplete, CollapseStart, CollapseComplete };

struct MedialetsAdPages {
    // showURL:withAdID:adView:event: of the shared browser; true when it took the page, in
    // which case it ends the application's ignoring of touches once it is on screen.
    std::function<bool(const std::string& url, const std::optional<std::string>& adID,
                       const std::shared_ptr<MedialetsAdView>& adView, const std::shared_ptr<MedialetsEvent>& event)>
        showEmbeddedBrowser;
    // dismiss: of the shared browser, for the controller.
    std::function<void(MedialetsAdViewController& controller)> dismissEmbeddedBrowser;
    // A new modal controller for `controller` (its adVC and event given, its view on the
    // application's first window), or null. A modal controller ends the ignoring of touches.
    std::function<std::shared_ptr<MedialetsAdViewController>(MedialetsAdViewController& controller)> expandModalAd;
    // createAndPlayVideo: of the controller (installed: its playEmbeddedVideo).
    std::function<void(MedialetsAdViewController& controller, const std::string& url)> createAndPlayVideo;
    // The page bridge's setOnExpandStart: and its kin, with the controller's web view.
    std::function<void(platform::WebView& webView, MedialetsBridgeNotice notice)> tellBridge;

    static MedialetsAdPages& installed();
};
