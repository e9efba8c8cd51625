// FlurryAdCanvasView: one row of the drawer at the bottom of an ad canvas page: a banner
// with a smaller layout (icon, application name and advertiser over the backgrounds, no
// sales line). It lays itself out for landscape when its orientation says so and leaves
// the portrait layout as it was built otherwise.
//
// Made by the canvas page with the page's navigation controller as parent, not attached
// and without auto-refresh. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "src/analytics/ads/flurry_ad_view.h"

class FlurryAdCanvasView : public FlurryAdView {
public:
    static std::shared_ptr<FlurryAdCanvasView> create(std::shared_ptr<FlurryAd> ad, const std::string& hook, int x, int y,
                                                      const Parent& parent, bool attachToView, const std::string& orientation,
                                                      const std::string& canvasOrientation, bool autoRefresh);

    void createViewElements() override;
    void updateToOrientation() override;
    std::string kindName() const override { return "FlurryAdCanvasView"; }

private:
    friend class FlurryAdView;
    using FlurryAdView::FlurryAdView;
};
