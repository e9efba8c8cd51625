// MMIntersticialAdView: a full-screen Millennial ad (ad types 4 and 5); it starts with a
// zero frame. A tap opens the landing page in an overlay without a transition.
//
// Made by MillennialAdView::adWithFrameTypeApidDelegate. Main thread only.
#pragma once

#include "src/ads/millennial/mm_generic_ad_view.h"

class MMIntersticialAdView : public MMGenericAdView {
public:
    using MMGenericAdView::MMGenericAdView;
    std::string kindName() const override { return "MMIntersticialAdView"; }

protected:
    bool overlaysTakeTransition() const override { return false; }
};
