// AdMobCanvasController: the canvas (the "canvas" click action): a fixed page of the ad
// server's static host ("/static/iphone/canvas.html"), 320 x 295 points in the middle of
// the screen, over a grey-masked picture of the screen behind it, that is told by script
// which URL and title to show: once it has loaded it gets "cb('<url>#sdk', '<title>')".
// A page that fails to load, or that does not define `admob`, closes at once.
//
//   auto canvas = AdMobCanvasController::initWithTransparency(true);
//   canvas->presentCanvasFromViewUrlTitleDelegate(banner, "http://ads.example/offer", "Offer", wrapper);
//
// Both values are written as single-quoted script literals, so no URL or title from the ad
// reply can end its literal and run as script.
//
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "src/ads/admob/admob_web_view_controller.h"

class AdMobCanvasController : public AdMobWebViewController {
public:
    static std::shared_ptr<AdMobCanvasController> initWithTransparency(bool transparent);
    explicit AdMobCanvasController(bool transparent);

    // Loads the canvas page and takes the screen over, grown from `adView` (animation 1).
    void presentCanvasFromViewUrlTitleDelegate(const std::shared_ptr<AdMobView>& adView, const std::string& url,
                                               std::optional<std::string> title,
                                               std::weak_ptr<AdMobDelegateWrapper> delegate);

    const std::string& canvasUrl() const { return canvasUrl_; }
    const std::optional<std::string>& canvasTitle() const { return canvasTitle_; }
    // The canvas page's address on the static server.
    static std::string canvasPageURL();

    // Without orientation changes the canvas stays in the orientation of the screen's picture.
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override;
    void loadViewWithBounds(const platform::Rect& bounds) override;
    bool webViewDidFinishLoad(AdMobWebView& webView) override;
    bool webViewDidFailLoadWithError(AdMobWebView& webView, const platform::Error& error) override;

private:
    std::string canvasUrl_;
    std::optional<std::string> canvasTitle_;
};
