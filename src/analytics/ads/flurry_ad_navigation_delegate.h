// FlurryAdNavigationDelegate: keeps the navigation items of the pages on the ad canvas
// window. The canvas hides its navigation controller's own bar and each page draws a bar
// of its own showing this one list, so Back on any page's bar goes through here: it drops
// the last item and pops the top page.
//
// Made by the canvas window with its navigation controller, which it holds weakly; owned
// by the canvas until it closes. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/navigation_item.h"

class FlurryAdNavigationDelegate : public platform::NavigationBarDelegate, public platform::NavigationControllerDelegate {
public:
    explicit FlurryAdNavigationDelegate(const std::shared_ptr<platform::NavigationController>& navigationController);

    bool navigationBarShouldPopItem(platform::NavigationBar& bar, platform::NavigationItem& item) override;

    std::shared_ptr<platform::NavigationController> navigationController() const { return navigationController_.lock(); }
    void setNavigationController(const std::shared_ptr<platform::NavigationController>& controller) {
        navigationController_ = controller;
    }
    std::vector<std::shared_ptr<platform::NavigationItem>>& navItems() { return navItems_; }

private:
    std::weak_ptr<platform::NavigationController> navigationController_;
    std::vector<std::shared_ptr<platform::NavigationItem>> navItems_;
};
