// Switch: an on/off control, 94 by 27 points. A tap flips it and sends ValueChanged.
//
// Main thread only.
#pragma once

#include "platform/ui/control.h"

namespace platform {

class Switch : public Control {
public:
    explicit Switch(Rect frame = {});

    bool isOn() const { return on_; }
    void setOn(bool on) { setOnAnimated(on, false); }
    void setOnAnimated(bool on, bool animated);

    // The switch keeps its own size.
    void setFrame(const Rect& frame) override;
    void drawRect(const Rect& rect) override;
    std::string kindName() const override { return "Switch"; }
    void describeAttributes(std::vector<std::string>& out) const override;

protected:
    void tappedAt(Point location, const Event* event) override;

private:
    bool on_ = false;
};

}  // namespace platform
