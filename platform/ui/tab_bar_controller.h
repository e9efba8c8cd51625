// TabBarController: screens side by side behind a tab bar. With more than five, the bar
// shows the first four and a "More" tab whose navigation controller lists the rest; a
// screen picked there is shown inside it. The user's tap on a tab asks the delegate
// (shouldSelect) and then tells it (didSelect); tapping the selected tab again takes its
// navigation stack back to the root. Switching tabs sends the appearance calls to the
// screens going and coming when the tab bar controller is on screen.
//
// Drivers: tapTabAtIndex() (by position on the bar), customizeViewControllers() (the
// user's reordering on the "More" screen's edit page).
//
//   auto tabs = std::make_shared<platform::TabBarController>();
//   tabs->setViewControllers({newsNav, photosNav, messageNav});
//   window->addSubview(tabs->view());
//
// Owns its screens. Main thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/tab_bar.h"
#include "platform/ui/view_controller.h"

namespace platform {

class NavigationController;
class TabBarController;
class TabBarItem;

class TabBarControllerDelegate {
public:
    virtual ~TabBarControllerDelegate() = default;
    virtual bool tabBarControllerShouldSelectViewController(TabBarController& tabs, ViewController& vc) { return true; }
    virtual void tabBarControllerDidSelectViewController(TabBarController& tabs, ViewController& vc) {}
    virtual void tabBarControllerWillBeginCustomizingViewControllers(TabBarController& tabs,
                                                                      const std::vector<std::shared_ptr<ViewController>>& vcs) {}
    virtual void tabBarControllerWillEndCustomizingViewControllersChanged(TabBarController& tabs,
                                                                          const std::vector<std::shared_ptr<ViewController>>& vcs,
                                                                          bool changed) {}
    virtual void tabBarControllerDidEndCustomizingViewControllersChanged(TabBarController& tabs,
                                                                         const std::vector<std::shared_ptr<ViewController>>& vcs,
                                                                         bool changed) {}
};

class TabBarController : public ViewController {
public:
    static constexpr std::size_t kNoSelection = static_cast<std::size_t>(-1);

    TabBarController();
    ~TabBarController() override;

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return vcs_; }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);
    // All screens unless set.
    std::vector<std::shared_ptr<ViewController>> customizableViewControllers() const;
    void setCustomizableViewControllers(std::vector<std::shared_ptr<ViewController>> controllers);

    // The selected screen (the "More" navigation controller while its list shows).
    std::shared_ptr<ViewController> selectedViewController() const { return selected_; }
    void setSelectedViewController(const std::shared_ptr<ViewController>& controller);
    // kNoSelection while the "More" list shows.
    std::size_t selectedIndex() const;
    void setSelectedIndex(std::size_t index);

    std::shared_ptr<NavigationController> moreNavigationController();
    std::shared_ptr<TabBar> tabBar() const { return tabBar_; }
    std::shared_ptr<TabBarControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TabBarControllerDelegate> d) { delegate_ = std::move(d); }

    // The user's tap on the bar's item at `index`; false when there is none or the
    // delegate refused.
    bool tapTabAtIndex(std::size_t index);
    // The user's new order of the screens (a reordering of viewControllers() in which only
    // customizable screens move); false when it is not such a reordering.
    bool customizeViewControllers(const std::vector<std::shared_ptr<ViewController>>& newOrder);

    void loadView() override;
    void didReceiveMemoryWarning() override;
    std::vector<std::shared_ptr<ViewController>> visibleChildViewControllers() const override;
    bool canAutorotateToInterfaceOrientation(InterfaceOrientation o) override;

    // Used by the screens: re-lay the content (a pushed screen may hide the bar) and
    // re-read the tab bar items.
    void layoutContent();
    void tabBarItemsChanged();

private:
    class Delegates;
    friend class Delegates;
    class MoreList;
    bool needsMore() const;
    std::shared_ptr<ViewController> displayed() const;
    void show(const std::shared_ptr<ViewController>& controller);
    void placeInMore(const std::shared_ptr<ViewController>& controller);
    void releaseFromMore();
    void moreListSelected(std::size_t row);
    void moreShowedList();

    std::vector<std::shared_ptr<ViewController>> vcs_;
    std::optional<std::vector<std::shared_ptr<ViewController>>> customizable_;
    std::shared_ptr<ViewController> selected_;
    std::shared_ptr<TabBar> tabBar_;
    std::shared_ptr<NavigationController> more_;
    std::shared_ptr<ViewController> moreList_;
    std::shared_ptr<TabBarItem> moreItem_;
    std::shared_ptr<ViewController> inMore_;   // the overflow screen shown inside "More"
    std::shared_ptr<Delegates> delegates_;
    std::weak_ptr<View> placed_;
    std::weak_ptr<TabBarControllerDelegate> delegate_;
};

}  // namespace platform
