// FlurryAdView: the banner that shows one ad of a hook: the ad's icon, the application
// name, a sales line and the advertiser over the hook theme's background, laid out for
// portrait or landscape. It fills itself from the ad parser, refreshes itself while it is
// on screen (a delayed perform on the main run loop, re-armed from the library's
// heartbeat), records what happens to its ad in an impression (0 made, 1 seen, 2 tapped,
// 4 gone on to the store), and on a tap opens the ad's canvas page or, after a
// confirmation, follows the store referral address.
//
//   auto banner = FlurryAdView::create(ad, "home", 0, 380, screen, true, "portrait", "portrait", true);
//
// A banner is hidden until an ad arrives with a complete hook record (theme and images);
// from then on it stays visible, and a refresh that finds nothing keeps its old views.
// The parent is a view or a view controller; its description names the screen in the
// assignment table (a navigation controller is named by its visible page). A banner that
// goes away cancels its scheduled refreshes and observers and frees its ad on that screen.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "platform/ui/alert_view.h"
#include "platform/ui/geometry.h"
#include "platform/ui/view.h"
#include "src/analytics/flurry_util.h"

namespace platform {
class ImageView;
class Label;
class URLConnection;
class ViewController;
}
class FlurryAd;
class FlurryAdDelegate;
class FlurryAdHook;
class FlurryAdImpression;
class FlurryAdTextStyle;
class FlurryAdTheme;

inline constexpr std::int64_t DEFAULT_CLICK_ACTION = 1;

class FlurryAdView : public platform::View, public platform::AlertViewDelegate {
public:
    using Parent = std::variant<std::shared_ptr<platform::View>, std::shared_ptr<platform::ViewController>>;

    // Frame (x, y, 320, 48); shows the ad when the hook's record is complete; added to the
    // parent's view when `attachToView`.
    static std::shared_ptr<FlurryAdView> create(std::shared_ptr<FlurryAd> ad, const std::string& hook, int x, int y,
                                                const Parent& parent, bool attachToView, const std::string& orientation,
                                                const std::string& canvasOrientation, bool autoRefresh);
    ~FlurryAdView() override;

    void updateWithAdHook(std::shared_ptr<FlurryAd> ad, std::shared_ptr<FlurryAdHook> adHook);
    // Frees the ad shown and shows the hook's next ad from this run's parser.
    void refreshWithAd();
    void handleHeartBeat();
    void checkBannerLocation();
    virtual void updateToOrientation();
    virtual void createViewElements();

    void touchesEnded(const platform::TouchSet& touches, const platform::Event* event) override;
    void alertViewClickedButtonAtIndex(platform::AlertView& alertView, long buttonIndex) override;

    platform::Rect portraitFrame() const;
    platform::Rect portraitIconFrame() const;
    platform::Rect portraitAppNameFrame() const;
    platform::Rect portraitSellMessageFrame() const;
    platform::Rect portraitAdvertiserFrame() const;
    platform::Rect landscapeFrame() const;
    platform::Rect landscapeIconFrame() const;
    platform::Rect landscapeAppNameFrame() const;
    platform::Rect landscapeSellMessageFrame() const;
    platform::Rect landscapeAdvertiserFrame() const;

    // The canvas page's address (portrait or landscape by the canvas orientation) or the
    // store referral address, with the ad's and the session's query.
    static std::string webUrlForCanvasHookAdAdImpressionCanvasOrientation(bool canvas, const std::string& hook,
                                                                         const FlurryAd& ad,
                                                                         const FlurryAdImpression& impression,
                                                                         const std::string& canvasOrientation);

    const std::string& hook() const { return hook_; }
    const std::shared_ptr<FlurryAd>& ad() const { return ad_; }
    std::shared_ptr<platform::ViewController> parentViewController() const { return parentViewController_.lock(); }
    std::shared_ptr<platform::View> parentView() const { return parentView_.lock(); }
    const std::shared_ptr<FlurryAdImpression>& adImpression() const { return adImpression_; }
    const std::string& orientation() const { return orientation_; }
    void setOrientation(std::string orientation) { orientation_ = std::move(orientation); }
    const std::string& canvasOrientation() const { return canvasOrientation_; }
    const std::optional<std::string>& parentName() const { return parentName_; }
    bool autoRefresh() const { return autoRefresh_; }
    bool refreshTimerPaused() const { return refreshTimerPaused_; }
    const std::shared_ptr<FlurryAdHook>& adHook() const { return adHook_; }
    std::shared_ptr<FlurryAdDelegate> adDelegate() const { return adDelegate_.lock(); }
    void setAdDelegate(const std::shared_ptr<FlurryAdDelegate>& delegate) { adDelegate_ = delegate; }
    const std::string& webUrl() const { return webUrl_; }
    const std::shared_ptr<FlurryAdTheme>& theme() const { return theme_; }

    const std::shared_ptr<platform::ImageView>& icon() const { return icon_; }
    const std::shared_ptr<platform::ImageView>& portraitBackground() const { return portraitBackground_; }
    const std::shared_ptr<platform::ImageView>& landscapeBackground() const { return landscapeBackground_; }
    const std::shared_ptr<platform::Label>& sellMessageLabel() const { return sellMessageLabel_; }
    const std::shared_ptr<platform::Label>& appNameLabel() const { return appNameLabel_; }
    const std::shared_ptr<platform::Label>& advertiserLabel() const { return advertiserLabel_; }

    std::string kindName() const override { return "FlurryAdView"; }

protected:
    FlurryAdView(const std::string& hook, int x, int y, bool autoRefresh);
    template <class Banner>
    static std::shared_ptr<Banner> make(std::shared_ptr<FlurryAd> ad, const std::string& hook, int x, int y,
                                        const Parent& parent, bool attachToView, const std::string& orientation,
                                        const std::string& canvasOrientation, bool autoRefresh);

    // The elements shared by both kinds of banner; the previous ones leave first.
    void removeViewElements();
    std::shared_ptr<platform::ImageView> makeIcon() const;
    std::shared_ptr<platform::Label> makeLabel(const platform::Rect& frame, const std::string& text,
                                               const FlurryAdTextStyle& style) const;
    void makeBackgrounds();
    void applyLandscapeLayout();

    std::shared_ptr<platform::ImageView> icon_, portraitBackground_, landscapeBackground_;
    std::shared_ptr<platform::Label> sellMessageLabel_, appNameLabel_, advertiserLabel_;
    std::shared_ptr<FlurryAd> ad_;
    std::shared_ptr<FlurryAdHook> adHook_;
    std::shared_ptr<FlurryAdTheme> theme_;
    std::string orientation_;

private:
    void setUp(std::shared_ptr<FlurryAd> ad, const Parent& parent, bool attachToView, std::string orientation,
               std::string canvasOrientation);
    void scheduleRefresh();
    void cancelRefreshes();
    void openCanvas();
    void askForStore();

    std::string hook_;
    std::weak_ptr<platform::ViewController> parentViewController_;
    std::weak_ptr<platform::View> parentView_;
    std::shared_ptr<FlurryAdImpression> adImpression_;
    std::string canvasOrientation_;
    std::optional<std::string> parentName_;
    bool autoRefresh_ = false;
    bool refreshTimerPaused_ = false;
    std::weak_ptr<FlurryAdDelegate> adDelegate_;
    std::string webUrl_;
    std::shared_ptr<platform::AlertView> storeConfirmation_;
    std::shared_ptr<platform::URLConnection> appStoreConnection_;  // the referral being followed
};

template <class Banner>
std::shared_ptr<Banner> FlurryAdView::make(std::shared_ptr<FlurryAd> ad, const std::string& hook, int x, int y,
                                           const Parent& parent, bool attachToView, const std::string& orientation,
                                           const std::string& canvasOrientation, bool autoRefresh) {
    std::shared_ptr<Banner> banner(new Banner(hook, x, y, autoRefresh));
    // A failure part way leaves the banner as far as it was built.
    runGuarded([&] { banner->setUp(std::move(ad), parent, attachToView, orientation, canvasOrientation); });
    return banner;
}
