// Window: the root of a view hierarchy on the screen. A window starts hidden; making it
// visible (makeKeyAndVisible) puts it on screen and sends the appearance calls to the
// controllers whose views are its direct subviews (adding or removing such a view while
// the window is visible does the same). The key window receives the device's rotations.
//
// sendEvent delivers a touch event: touches that have just begun are hit-tested to find
// their view; each view then gets its touches through touchesBegan/Moved/Ended/Cancelled.
// A subclass may override sendEvent to watch every touch and then call the base.
//
// Owned by whoever made it (the application delegate); the application keeps the visible
// ones. Main thread only.
#pragma once

#include "platform/ui/view.h"

namespace platform {

inline constexpr double kWindowLevelNormal = 0;
inline constexpr double kWindowLevelStatusBar = 1000;
inline constexpr double kWindowLevelAlert = 2000;

inline constexpr const char* kWindowDidBecomeHiddenNotification = "UIWindowDidBecomeHiddenNotification";
// Posted with the window that has just become the key window.
inline constexpr const char* kWindowDidBecomeKeyNotification = "UIWindowDidBecomeKeyNotification";

class Window : public View {
public:
    // The whole screen by default.
    explicit Window(Rect frame);
    Window();

    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;
    virtual void becomeKeyWindow() {}
    virtual void resignKeyWindow() {}
    double windowLevel() const { return level_; }
    void setWindowLevel(double level) { level_ = level; }
    void setHidden(bool hidden) override;
    // On screen: shown by makeKeyAndVisible or setHidden(false).
    bool isVisible() const { return !isHidden(); }

    virtual void sendEvent(const Event& event);

    std::shared_ptr<Responder> nextResponder() const override;
    std::string kindName() const override { return "Window"; }

    // Called by View when a direct subview comes and goes.
    void willAddRootView(const std::shared_ptr<View>& view);
    void didAddRootView(const std::shared_ptr<View>& view);
    void willRemoveRootView(const std::shared_ptr<View>& view);
    void didRemoveRootView(const std::shared_ptr<View>& view);

    // While one lives, root views come and go without appearance calls (the controllers
    // that move them send their own).
    struct QuietAppearance {
        QuietAppearance();
        ~QuietAppearance();
    };

private:
    double level_ = kWindowLevelNormal;
};

}  // namespace platform
