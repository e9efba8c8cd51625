// MMBannerAdView: a Millennial banner (ad types 1 to 3) in the frame its host gives. A tap
// opens the landing page in an overlay with the page's transition.
//
// Made by MillennialAdView::adWithFrameTypeApidDelegate. Main thread only.
#pragma once

#include "src/ads/millennial/mm_generic_ad_view.h"

class MMBannerAdView : public MMGenericAdView {
public:
    using MMGenericAdView::MMGenericAdView;
    std::string kindName() const override { return "MMBannerAdView"; }
};
