// AdMobVideoPlayerButton: an interaction button of the video page's overlay: an icon, a
// small label under it, and a highlight picture over the largest centred square while a
// touch is on it. A touch that ends inside presses it: the page records the button's
// analytics page name, then the button's own click action (its opener) runs.
//
// Main thread only; the page is held weakly.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/view.h"

namespace platform {
class Image;
class ImageView;
class Label;
}
class AdMobOpener;
class AdMobVideoViewController;

class AdMobVideoPlayerButton : public platform::View {
public:
    // initWithImage:text:highlight:opener:
    static std::shared_ptr<AdMobVideoPlayerButton> create(std::shared_ptr<platform::Image> icon,
                                                          std::optional<std::string> text,
                                                          std::shared_ptr<platform::Image> highlight,
                                                          std::shared_ptr<AdMobOpener> opener);
    AdMobVideoPlayerButton();

    void setPlayer(std::weak_ptr<AdMobVideoViewController> player) { player_ = std::move(player); }
    const std::shared_ptr<AdMobOpener>& opener() const { return opener_; }
    const std::optional<std::string>& analyticsPageName() const { return analyticsPageName_; }
    void setAnalyticsPageName(std::optional<std::string> name) { analyticsPageName_ = std::move(name); }
    const std::shared_ptr<platform::ImageView>& iconView() const { return iconView_; }
    const std::shared_ptr<platform::ImageView>& highlightView() const { return highlightView_; }
    const std::shared_ptr<platform::Label>& buttonLabel() const { return buttonLabel_; }

    // Records the press with the page, then opens the button's click action.
    void buttonPressed();

    // The first frame lays the icon out at the top and the label below it.
    void setFrame(const platform::Rect& frame) override;
    void touchesBegan(const platform::TouchSet& touches, const platform::Event* event) override;
    void touchesMoved(const platform::TouchSet& touches, const platform::Event* event) override;
    void touchesEnded(const platform::TouchSet& touches, const platform::Event* event) override;
    void touchesCancelled(const platform::TouchSet& touches, const platform::Event* event) override;
    std::string kindName() const override { return "AdMobVideoPlayerButton"; }

private:
    bool isInside(const platform::TouchSet& touches) const;
    void layOut();

    std::weak_ptr<AdMobVideoViewController> player_;
    std::shared_ptr<platform::ImageView> iconView_;
    std::shared_ptr<platform::ImageView> highlightView_;
    std::shared_ptr<platform::Label> buttonLabel_;
    std::shared_ptr<AdMobOpener> opener_;
    std::optional<std::string> analyticsPageName_;
    bool laidOut_ = false;
};
