// AdMobShineView: a translucent glossy bar over black at 40 %: the title bar and the control
// bar of the video page's overlay. It redraws whenever its size changes.
//
// Main thread only.
#pragma once

#include "platform/ui/view.h"

class AdMobShineView : public platform::View {
public:
    explicit AdMobShineView(platform::Rect frame);

    void drawRect(const platform::Rect& rect) override;
    std::string kindName() const override { return "AdMobShineView"; }
};
