/*
 * Builds the view the host asks for: a full-screen view for types 4 and 5, otherwise a banner in
 * the given frame, and then hands it the ad id, the type and the delegate.
 */
#include "src/ads/millennial/millennial_ad_view.h"

#include "platform/foundation/exception.h"
#include "src/ads/millennial/mm_banner_ad_view.h"
#include "src/ads/millennial/mm_intersticial_ad_view.h"
#include "src/ads/millennial/mm_request_url.h"

std::string MillennialAdView::version() { return kMillennialSDKVersion; }

std::shared_ptr<MillennialAdView> MillennialAdView::adWithFrameTypeApidDelegate(
    const platform::Rect& frame, int type, const std::string& apid, const std::shared_ptr<MMAdDelegate>& delegate) {
    if (!delegate) throw platform::Exception("Invalid delegate", "delegate must not be nil");
    std::shared_ptr<MMGenericAdView> view;
    if (type == 4 || type == 5) {
        view = std::make_shared<MMIntersticialAdView>(platform::Rect{0, 0, 0, 0});
    } else {
        // An unknown type, such as 0 or 9, becomes 1 before the view receives it.
        if (type < 1 || type > 3) type = 1;
        view = std::make_shared<MMBannerAdView>(frame);
    }
    view->initWithApidTypeDelegate(apid, type, delegate);
    return view;
}
