// TabBar: the 49-point bar of tabs at the bottom of a tab bar controller: one item per tab
// (title, image, badge), one of them selected. Tapping an item tells the delegate (the tab
// bar controller, which decides whether to select it).
//
// Driver: tapItemAtIndex(). Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/view.h"

namespace platform {

class TabBar;
class TabBarItem;

class TabBarDelegate {
public:
    virtual ~TabBarDelegate() = default;
    virtual void tabBarDidSelectItem(TabBar& tabBar, TabBarItem& item) {}
};

class TabBar : public View {
public:
    explicit TabBar(Rect frame = Rect(0, 431, 320, 49));

    const std::vector<std::shared_ptr<TabBarItem>>& items() const { return items_; }
    void setItemsAnimated(std::vector<std::shared_ptr<TabBarItem>> items, bool animated);
    std::shared_ptr<TabBarItem> selectedItem() const { return selected_; }
    void setSelectedItem(std::shared_ptr<TabBarItem> item);
    std::shared_ptr<TabBarDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TabBarDelegate> d) { delegate_ = std::move(d); }

    // The user's tap on the item at `index` (as shown, left to right); false when there is none.
    bool tapItemAtIndex(std::size_t index);
    Rect itemFrameAtIndex(std::size_t index) const;

    void drawRect(const Rect& rect) override;
    void touchesEnded(const TouchSet& touches, const Event* event) override;
    std::string kindName() const override { return "TabBar"; }
    void describeAttributes(std::vector<std::string>& out) const override;
    std::vector<std::shared_ptr<View>> describedSubviews() const override { return {}; }

private:
    std::vector<std::shared_ptr<TabBarItem>> items_;
    std::shared_ptr<TabBarItem> selected_;
    std::weak_ptr<TabBarDelegate> delegate_;
};

}  // namespace platform
