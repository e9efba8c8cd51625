// ProgressView: a bar filled to its progress (0..1), in the default or the bar style.
//
// Main thread only.
#pragma once

#include "platform/ui/view.h"

namespace platform {

enum class ProgressViewStyle { Default = 0, Bar = 1 };

class ProgressView : public View {
public:
    explicit ProgressView(ProgressViewStyle style = ProgressViewStyle::Default);

    ProgressViewStyle progressViewStyle() const { return style_; }
    void setProgressViewStyle(ProgressViewStyle s) { style_ = s; setNeedsDisplay(); }
    double progress() const { return progress_; }
    void setProgress(double p);

    void drawRect(const Rect& rect) override;
    std::string kindName() const override { return "ProgressView"; }
    void describeAttributes(std::vector<std::string>& out) const override;

private:
    ProgressViewStyle style_;
    double progress_ = 0;
};

}  // namespace platform
