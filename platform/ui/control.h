// Control: a view that turns touches into control events (touch down, up inside, value
// changed...) and sends each event's actions to their targets, in the order they were
// added. A target is held weakly: once it is gone its actions are skipped; an action
// added without a target always runs.
//
//   button->addTargetActionForControlEvents(self, [](platform::Control& sender, const platform::Event*) { ... },
//                                            platform::ControlEvent::TouchUpInside);
//   button->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);  // as a tap would
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/view.h"

namespace platform {

namespace ControlEvent {
enum : unsigned {
    TouchDown = 1u << 0,
    TouchDownRepeat = 1u << 1,
    TouchDragInside = 1u << 2,
    TouchDragOutside = 1u << 3,
    TouchDragEnter = 1u << 4,
    TouchDragExit = 1u << 5,
    TouchUpInside = 1u << 6,
    TouchUpOutside = 1u << 7,
    TouchCancel = 1u << 8,
    ValueChanged = 1u << 12,
    EditingDidBegin = 1u << 16,
    EditingChanged = 1u << 17,
    EditingDidEnd = 1u << 18,
    EditingDidEndOnExit = 1u << 19,
    AllTouchEvents = 0x00000FFFu,
    AllEditingEvents = 0x000F0000u,
    AllEvents = 0xFFFFFFFFu,
};
}

namespace ControlState {
enum : unsigned { Normal = 0, Highlighted = 1u << 0, Disabled = 1u << 1, Selected = 1u << 2 };
}

enum class ControlContentHorizontalAlignment { Center = 0, Left = 1, Right = 2, Fill = 3 };
enum class ControlContentVerticalAlignment { Center = 0, Top = 1, Bottom = 2, Fill = 3 };

class Control : public View {
public:
    using Action = std::function<void(Control& sender, const Event* event)>;

    explicit Control(Rect frame = {});

    void addTargetActionForControlEvents(const std::shared_ptr<void>& target, Action action, unsigned events);
    // Removes the actions of `target` (all targets when null) for the events.
    void removeTargetForControlEvents(const void* target, unsigned events);
    // Runs the actions of the events now (also the way to drive a control by hand).
    void sendActionsForControlEvents(unsigned events, const Event* event = nullptr);
    unsigned allControlEvents() const;

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool on);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool on);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool on);
    unsigned state() const;
    ControlContentHorizontalAlignment contentHorizontalAlignment() const { return hAlign_; }
    void setContentHorizontalAlignment(ControlContentHorizontalAlignment a) { hAlign_ = a; setNeedsLayout(); }
    ControlContentVerticalAlignment contentVerticalAlignment() const { return vAlign_; }
    void setContentVerticalAlignment(ControlContentVerticalAlignment a) { vAlign_ = a; setNeedsLayout(); }
    bool isTracking() const { return tracking_; }
    bool isTouchInside() const { return touchInside_; }

    void touchesBegan(const TouchSet& touches, const Event* event) override;
    void touchesMoved(const TouchSet& touches, const Event* event) override;
    void touchesEnded(const TouchSet& touches, const Event* event) override;
    void touchesCancelled(const TouchSet& touches, const Event* event) override;

    std::string kindName() const override { return "Control"; }

protected:
    // A completed tap inside the control (just before TouchUpInside is sent); controls that act
    // on a tap (switches, segments, page controls) override this.
    virtual void tappedAt(Point location, const Event* event) {}

private:
    struct Target {
        std::weak_ptr<void> target;
        const void* identity;
        bool hasTarget;
        Action action;
        unsigned events;
    };
    std::vector<Target> targets_;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    bool tracking_ = false;
    bool touchInside_ = false;
    ControlContentHorizontalAlignment hAlign_ = ControlContentHorizontalAlignment::Center;
    ControlContentVerticalAlignment vAlign_ = ControlContentVerticalAlignment::Center;
};

}  // namespace platform
