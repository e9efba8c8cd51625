// MMModalOverlayView: the landing page in a rounded dialog over the key window, with a
// title band and an "X" close button when the page wants a title bar. Its size and place
// come from the banner page ("modalSize()", "modalLocation()": a page without a location
// is centred, one without a size fills the screen less a 10-point margin), its colours
// and border from "titleBarColor()", "modalBorderColor()" and "alphaForModalBorder()".
// It bounces in (0.2 s, 0.15 s, 0.15 s) and fades out (0.3 s); the closing animations
// hold it weakly, so a completion after the ad view has let it go touches nothing.
//
// Made by the ad view when a tapped page's "shouldShowModal()" is true. Main thread only.
#pragma once

#include <memory>

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "src/ads/millennial/mm_overlay_view.h"

class MMModalOverlayView : public MMOverlayView {
public:
    // initWithAd:
    static std::shared_ptr<MMModalOverlayView> create(const std::shared_ptr<MMAd>& ad);
    explicit MMModalOverlayView(const std::shared_ptr<MMAd>& ad) : MMOverlayView(ad) {}

    const std::shared_ptr<platform::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<platform::Button>& closeButton() const { return closeButton_; }
    std::string title() const { return titleLabel_ ? titleLabel_->text() : std::string(); }
    void setTitle(std::string title) {
        if (titleLabel_) titleLabel_->setText(std::move(title));
    }

    void showWithRequest(const platform::URLRequest& request) override;
    void sizeToFitOrientation(bool transform) override;
    void drawRect(const platform::Rect& rect) override;

    // The close control.
    void cancel();
    void dialogDidSucceed();
    void dismissWithSuccessAnimated(bool success, bool animated);
    void dismissWithErrorAnimated(const platform::Error& error, bool animated);

    void webViewDidFinishLoad(platform::WebView& webView) override;
    void webViewDidFailLoadWithError(platform::WebView& webView, const platform::Error& error) override;

    std::string kindName() const override { return "MMModalOverlayView"; }

protected:
    void closeForHandedAwayLink() override { cancel(); }

private:
    void setUp();
    void dismiss(bool animated);
    void postDismissCleanup();
    void dialogWillDisappear();
    void bounce(int step);
    // Four separate segments around `rect`, as wide as the page's "alphaForModalBorder()".
    void strokeLines(const platform::Rect& rect, const platform::Color& color);

    std::shared_ptr<platform::Label> titleLabel_;
    std::shared_ptr<platform::Button> closeButton_;
};
