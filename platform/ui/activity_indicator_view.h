// ActivityIndicatorView: the spinner. Started and stopped by its owner; hidden while stopped
// unless told otherwise. Headless it does not spin; it shows its spokes.
//
// Main thread only.
#pragma once

#include "platform/ui/view.h"

namespace platform {

enum class ActivityIndicatorViewStyle { WhiteLarge = 0, White = 1, Gray = 2 };

class ActivityIndicatorView : public View {
public:
    // 37 points square for the large style, 20 for the others.
    explicit ActivityIndicatorView(ActivityIndicatorViewStyle style = ActivityIndicatorViewStyle::White);

    ActivityIndicatorViewStyle activityIndicatorViewStyle() const { return style_; }
    void setActivityIndicatorViewStyle(ActivityIndicatorViewStyle s) { style_ = s; setNeedsDisplay(); }
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool on);

    void drawRect(const Rect& rect) override;
    std::string kindName() const override { return "ActivityIndicatorView"; }
    void describeAttributes(std::vector<std::string>& out) const override;

private:
    ActivityIndicatorViewStyle style_;
    bool animating_ = false;
    bool hidesWhenStopped_ = true;
};

}  // namespace platform
