/*
 * Pops a canvas page when Back is tapped on a page's own bar, dropping the shared list's last item
 * with it.
 */
#include "src/analytics/ads/flurry_ad_navigation_delegate.h"

FlurryAdNavigationDelegate::FlurryAdNavigationDelegate(const std::shared_ptr<platform::NavigationController>& navigationController)
    : navigationController_(navigationController) {
    navItems_.reserve(1);
}

bool FlurryAdNavigationDelegate::navigationBarShouldPopItem(platform::NavigationBar&, platform::NavigationItem&) {
    if (!navItems_.empty()) navItems_.pop_back();
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
    // The bar is always allowed to pop its item.
    return true;
}
