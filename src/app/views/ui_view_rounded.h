// UIViewRounded: a view that paints itself as a green rounded rectangle filling its bounds
// (corner radius 10, less for a view too small for that), with a one-point clear outline.
// Used as a badge-like backdrop behind small labels.
//
//   auto badge = std::make_shared<UIViewRounded>(platform::Rect{250, 10, 60, 24});
//   badge->setOpaque(false);
//
// Main thread only.
#pragma once

#include "platform/ui/view.h"

class UIViewRounded : public platform::View {
public:
    using platform::View::View;

    void drawRect(const platform::Rect& rect) override;
    std::string kindName() const override { return "UIViewRounded"; }

    // The corner radius drawn for a rectangle of that size: 10, or half the width when the
    // width is below 10, and never more than half the height.
    static double cornerRadiusFor(platform::Size size);
};
