// FlurryPageViewDelegate: counts page views of a navigation or tab bar controller by
// taking its delegate's place. Each of the seven delegate callbacks goes on to the
// controller's earlier delegate, if there was one; a screen shown by the navigation
// controller and a tab selected count a page view on the session current at that moment.
//
//   FlurryPageViewDelegate::createDelegateOnTarget(tabBarController);   // FlurryAPI::countPageViews
//
// The proxy lives for the rest of the launch (the controller holds its delegate weakly, so
// the library keeps it). Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/navigation_controller.h"
#include "platform/ui/tab_bar_controller.h"

class FlurryPageViewDelegate : public platform::NavigationControllerDelegate,
                               public platform::TabBarControllerDelegate {
public:
    // For a navigation or tab bar controller: a proxy holding its present delegate,
    // installed as its delegate. Null (and nothing changed) for any other controller.
    static std::shared_ptr<FlurryPageViewDelegate> createDelegateOnTarget(
        const std::shared_ptr<platform::ViewController>& controller);

    FlurryPageViewDelegate(std::shared_ptr<platform::NavigationControllerDelegate> navigationDelegate,
                           std::shared_ptr<platform::TabBarControllerDelegate> tabBarDelegate);

    bool tabBarControllerShouldSelectViewController(platform::TabBarController& tabs, platform::ViewController& vc) override;
    void tabBarControllerDidSelectViewController(platform::TabBarController& tabs, platform::ViewController& vc) override;
    void tabBarControllerWillBeginCustomizingViewControllers(
        platform::TabBarController& tabs, const std::vector<std::shared_ptr<platform::ViewController>>& vcs) override;
    void tabBarControllerWillEndCustomizingViewControllersChanged(
        platform::TabBarController& tabs, const std::vector<std::shared_ptr<platform::ViewController>>& vcs,
        bool changed) override;
    void tabBarControllerDidEndCustomizingViewControllersChanged(
        platform::TabBarController& tabs, const std::vector<std::shared_ptr<platform::ViewController>>& vcs,
        bool changed) override;
    void navigationControllerWillShowViewControllerAnimated(platform::NavigationController& nav,
                                                            platform::ViewController& vc, bool animated) override;
    void navigationControllerDidShowViewControllerAnimated(platform::NavigationController& nav,
                                                           platform::ViewController& vc, bool animated) override;

    // The controller's delegate before the proxy took its place (null when none).
    const std::shared_ptr<platform::NavigationControllerDelegate>& navigationDelegate() const { return navigationDelegate_; }
    const std::shared_ptr<platform::TabBarControllerDelegate>& tabBarDelegate() const { return tabBarDelegate_; }

private:
    std::shared_ptr<platform::NavigationControllerDelegate> navigationDelegate_;
    std::shared_ptr<platform::TabBarControllerDelegate> tabBarDelegate_;
};
