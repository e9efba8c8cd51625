// AdMobVideoPlayerOverlayView: the controls the video page draws over its video (control
// mode 2): an "Ads by AdMob" title bar with the video's title at the top, and a bar at the
// bottom with the interaction buttons laid from the left and the done (or skip) button at
// the right edge.
//
// It shows and hides as a whole: show() puts every subview at alpha 1, hide() fades them to
// 0 in 0.5 s. alwaysShow 0 shows it for a while on a touch (showFor: 3 s), 1 keeps it shown
// (a touch on a showing overlay still hides it), 2 keeps it shown and ignores touches. A
// timed show is ended by a hide check on the clock, which looks again every 0.4 s while
// more than 0.05 s remain. A subview added to the overlay starts hidden (alpha 0).
//
// Main thread only; the page is held weakly, and a scheduled hide check keeps the overlay
// alive until it runs.
#pragma once

#include <memory>
#include <optional>

#include "platform/ui/view.h"

namespace platform {
class Button;
}
class AdMobShineView;
class AdMobVideoInfo;
class AdMobVideoViewController;

class AdMobVideoPlayerOverlayView : public platform::View {
public:
    // initWithFrame:info:controller:
    static std::shared_ptr<AdMobVideoPlayerOverlayView> create(platform::Rect frame, std::shared_ptr<AdMobVideoInfo> info,
                                                               std::weak_ptr<AdMobVideoViewController> controller);
    explicit AdMobVideoPlayerOverlayView(platform::Rect frame);

    void show();
    void hide();
    void showFor(double seconds);
    bool showing() const { return showing_; }
    int alwaysShow() const { return alwaysShow_; }
    void setAlwaysShow(int mode) { alwaysShow_ = mode; }
    // Clock time the timed show ends, if one runs.
    const std::optional<double>& showUntil() const { return showUntil_; }

    // The done button: "Skip" when the info asks for it, else "Done"; white on the done
    // pictures when both are there, else red (orange while pressed).
    static std::shared_ptr<platform::Button> createSkipButton(const AdMobVideoInfo& info);
    static void changeSkipButtonToText(platform::Button& button, bool saysSkip);

    const std::shared_ptr<AdMobShineView>& titleBar() const { return titleBar_; }
    const std::shared_ptr<AdMobShineView>& controlBar() const { return controlBar_; }
    const std::shared_ptr<platform::Button>& doneButton() const { return doneButton_; }

    void didAddSubview(platform::View* subview) override;
    void touchesBegan(const platform::TouchSet& touches, const platform::Event* event) override;
    std::string kindName() const override { return "AdMobVideoPlayerOverlayView"; }

private:
    void addTitleBar(const AdMobVideoInfo& info);
    void addControls(const std::shared_ptr<AdMobVideoInfo>& info, const std::weak_ptr<AdMobVideoViewController>& controller);
    void scheduleHideCheck(double after);
    void checkHide();

    std::optional<double> showUntil_;
    bool showing_ = false;
    int alwaysShow_ = 0;
    bool selectorRunning_ = false;
    std::shared_ptr<AdMobShineView> titleBar_;
    std::shared_ptr<AdMobShineView> controlBar_;
    std::shared_ptr<platform::Button> doneButton_;
};
