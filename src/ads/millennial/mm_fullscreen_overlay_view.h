// MMFullscreenOverlayView: the landing page over the whole application frame, under a
// toolbar (the page's title between two flexible spaces, and a stop item that closes it)
// when the page wants a title bar. It comes in with the page's transition: the four
// slides start it one screen away and move it back, the other names turn the window with
// the view transition MMAd::transitionFromHeader gives (curl down for an unknown one),
// all under the animation "ShowAdOverlayView" (0.5 s).
//
// Made by the ad view when a tapped page's "shouldShowModal()" is false. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/color.h"
#include "platform/ui/label.h"
#include "platform/ui/toolbar.h"
#include "src/ads/millennial/mm_overlay_view.h"

class MMFullscreenOverlayView : public MMOverlayView {
public:
    // initWithAd:
    static std::shared_ptr<MMFullscreenOverlayView> create(const std::shared_ptr<MMAd>& ad);
    explicit MMFullscreenOverlayView(const std::shared_ptr<MMAd>& ad) : MMOverlayView(ad) {}

    const std::string& headerTitle() const { return headerTitle_; }
    const std::optional<platform::Color>& titlebarColor() const { return titlebarColor_; }
    bool showTitlebar() const { return showTitlebar_; }
    const std::shared_ptr<platform::Toolbar>& toolbar() const { return toolbar_; }

    void showWithRequest(const platform::URLRequest& request) override;
    void sizeToFitOrientation(bool transform) override;
    // The stop item.
    void closeButtonClicked();

    void webViewDidFinishLoad(platform::WebView& webView) override;
    void webViewDidFailLoadWithError(platform::WebView& webView, const platform::Error& error) override;

    std::string kindName() const override { return "MMFullscreenOverlayView"; }

protected:
    void closeForHandedAwayLink() override { closeButtonClicked(); }
    void willDecideOnLink() override;

private:
    void setUp();
    void destroyView();
    // Where the transition starts the overlay, from where it will rest.
    platform::Point slideOffset() const;

    std::shared_ptr<platform::Label> loadingLabel_;  // kept for its slot; never shown
    std::string headerTitle_;
    std::optional<platform::Color> titlebarColor_;
    bool showTitlebar_ = false;
    std::shared_ptr<platform::Toolbar> toolbar_;
};
