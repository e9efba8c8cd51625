// Slider: a value between a minimum and a maximum, set by dragging its thumb. A continuous
// slider sends ValueChanged while the finger moves, any slider when it lifts.
//
// Main thread only.
#pragma once

#include "platform/ui/control.h"

namespace platform {

class Slider : public Control {
public:
    explicit Slider(Rect frame = {});

    double value() const { return value_; }
    void setValue(double v) { setValueAnimated(v, false); }
    void setValueAnimated(double v, bool animated);
    double minimumValue() const { return min_; }
    void setMinimumValue(double v);
    double maximumValue() const { return max_; }
    void setMaximumValue(double v);
    bool isContinuous() const { return continuous_; }
    void setContinuous(bool on) { continuous_ = on; }

    void touchesBegan(const TouchSet& touches, const Event* event) override;
    void touchesMoved(const TouchSet& touches, const Event* event) override;
    void touchesEnded(const TouchSet& touches, const Event* event) override;
    void drawRect(const Rect& rect) override;
    std::string kindName() const override { return "Slider"; }
    void describeAttributes(std::vector<std::string>& out) const override;

private:
    void track(const TouchSet& touches, const Event* event, bool final);

    double value_ = 0;
    double min_ = 0;
    double max_ = 1;
    bool continuous_ = true;
};

}  // namespace platform
