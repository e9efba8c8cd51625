#include "src/ads/admob/admob_single_ad_view.h"

AdMobSingleAdView::AdMobSingleAdView(platform::Rect frame) : platform::View(frame) { setOpaque(true); }
