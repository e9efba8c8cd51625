// GADAdView: the view of a Google ad controller, which the host places in its layout. The
// ad page is shown inside it; the controller's spinner and test watermark sit on it.
//
// Main thread only.
#pragma once

#include <string>

#include "platform/ui/view.h"

class GADAdView : public platform::View {
public:
    explicit GADAdView(const platform::Rect& frame = {}) : View(frame) {}
    std::string kindName() const override { return "GADAdView"; }
};
