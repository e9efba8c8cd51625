#include "src/ads/admob/admob_single_ad_view.h"

#include "platform/ui/label.h"
#include "src/ads/admob/admob_ad.h"

AdMobSingleAdView::AdMobSingleAdView(platform::Rect frame) : platform::View(frame) { setOpaque(true); }

void AdMobOldSchoolSingleAdView::describeAttributes(std::vector<std::string>& out) const {
    auto shown = ad();
    if (!shown) return;
    if (auto text = shown->text() ? shown->text() : shown->userString()) out.push_back("text=" + platform::quoted(*text));
}
