/*
 * Builds a drawer row's subviews from its ad and theme and switches the row to landscape when
 * asked. createViewElements first clears any earlier elements, then makes the icon, the two labels
 * in their portrait frames and both backgrounds, with the landscape background hidden.
 * updateToOrientation applies the base class's landscape layout only when a theme is set and the
 * orientation names landscape.
 */
#include "src/analytics/ads/flurry_ad_canvas_view.h"

#include "platform/foundation/strings.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "src/analytics/ads/flurry_ad.h"
#include "src/analytics/ads/flurry_ad_theme.h"
#include "src/analytics/flurry_util.h"

std::shared_ptr<FlurryAdCanvasView> FlurryAdCanvasView::create(std::shared_ptr<FlurryAd> ad, const std::string& hook, int x,
                                                               int y, const Parent& parent, bool attachToView,
                                                               const std::string& orientation,
                                                               const std::string& canvasOrientation, bool autoRefresh) {
    return make<FlurryAdCanvasView>(std::move(ad), hook, x, y, parent, attachToView, orientation, canvasOrientation,
                                    autoRefresh);
}

void FlurryAdCanvasView::createViewElements() {
    removeViewElements();
    icon_ = makeIcon();
    appNameLabel_ = makeLabel(portraitAppNameFrame(), ad_->adText, theme_->portraitAppNameTextStyle);
    advertiserLabel_ = makeLabel(portraitAdvertiserFrame(), ad_->advertiser, theme_->portraitAdvertiserTextStyle);
    makeBackgrounds();
    // Portrait is the layout as built, so the landscape background starts hidden.
    landscapeBackground_->setHidden(true);
    // The order of addition sets the stacking: the icon lowest, the backgrounds next, and the
    // labels on top.
    for (const std::shared_ptr<platform::View>& element :
         {std::shared_ptr<platform::View>(icon_), std::shared_ptr<platform::View>(landscapeBackground_),
          std::shared_ptr<platform::View>(portraitBackground_), std::shared_ptr<platform::View>(appNameLabel_),
          std::shared_ptr<platform::View>(advertiserLabel_)})
        addSubview(element);
    setBackgroundColor(platform::Color::grayColor());
}

void FlurryAdCanvasView::updateToOrientation() {
    runGuarded([&] {
        // The comparison ignores case, so "Landscape" also qualifies; any other value keeps the
        // portrait layout.
        if (theme_ && platform::equalsIgnoringCase(orientation_, "landscape")) applyLandscapeLayout();
    });
}
