// NavigationBar: the 44-point bar at the top of a navigation controller's screens. It
// shows a stack of navigation items: the top item's title (or title view) in the middle,
// its left and right buttons, and, unless the top item has a left button or hides it, a
// back button titled after the item below; the screen dump writes the top item's prompt
// with them. Tapping a button runs its item's action; tapping the back button asks the
// delegate (the navigation controller) to pop.
//
// Drivers: tapBackButton(); item buttons are tapped with BarButtonItem::sendAction() or by
// touches on the bar.
//
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/view.h"

namespace platform {

class BarButtonItem;
class NavigationBar;
class NavigationItem;

enum class BarStyle { Default = 0, Black = 1, BlackTranslucent = 2 };

class NavigationBarDelegate {
public:
    virtual ~NavigationBarDelegate() = default;
    virtual bool navigationBarShouldPushItem(NavigationBar& bar, NavigationItem& item) { return true; }
    virtual void navigationBarDidPushItem(NavigationBar& bar, NavigationItem& item) {}
    virtual bool navigationBarShouldPopItem(NavigationBar& bar, NavigationItem& item) { return true; }
    virtual void navigationBarDidPopItem(NavigationBar& bar, NavigationItem& item) {}
};

class NavigationBar : public View {
public:
    explicit NavigationBar(Rect frame = Rect(0, 0, 320, 44));

    const std::vector<std::shared_ptr<NavigationItem>>& items() const { return items_; }
    void setItemsAnimated(std::vector<std::shared_ptr<NavigationItem>> items, bool animated);
    void pushNavigationItemAnimated(std::shared_ptr<NavigationItem> item, bool animated);
    std::shared_ptr<NavigationItem> popNavigationItemAnimated(bool animated);
    std::shared_ptr<NavigationItem> topItem() const;
    std::shared_ptr<NavigationItem> backItem() const;

    BarStyle barStyle() const { return barStyle_; }
    void setBarStyle(BarStyle s) { barStyle_ = s; setNeedsDisplay(); }
    const std::optional<Color>& tintColor() const { return tint_; }
    void setTintColor(std::optional<Color> c) { tint_ = std::move(c); setNeedsDisplay(); }
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool on) { translucent_ = on; setNeedsDisplay(); }
    std::shared_ptr<NavigationBarDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<NavigationBarDelegate> d) { delegate_ = std::move(d); }

    // The back button's title, or empty when none is shown.
    std::string backButtonTitle() const;
    // The driver of the back button.
    void tapBackButton();

    // Where the buttons sit (after layout).
    Rect backButtonFrame() const { return backFrame_; }
    Rect leftButtonFrame() const { return leftFrame_; }
    Rect rightButtonFrame() const { return rightFrame_; }

    void layoutSubviews() override;
    void drawRect(const Rect& rect) override;
    void touchesEnded(const TouchSet& touches, const Event* event) override;
    Size sizeThatFits(Size size) const override { return {size.width, 44}; }
    std::string kindName() const override { return "NavigationBar"; }
    void describeAttributes(std::vector<std::string>& out) const override;

private:
    void watchItems();
    void itemChanged();
    // Sets the frames of the top item's parts and lists its views in placedViews_.
    void placeTopItem();
    Rect placeButton(const std::shared_ptr<BarButtonItem>& item, double x, bool alignRight);

    std::vector<std::shared_ptr<NavigationItem>> items_;
    BarStyle barStyle_ = BarStyle::Default;
    std::optional<Color> tint_;
    bool translucent_ = false;
    std::weak_ptr<NavigationBarDelegate> delegate_;
    Rect backFrame_, leftFrame_, rightFrame_, titleFrame_;
    std::vector<std::shared_ptr<View>> placedViews_;  // the items' own views the last layout placed
};

// Width of a bar button showing `title` (shared by navigation bars and toolbars).
double barButtonWidth(const std::string& title);
// Paints a bar's gradient in `tint` (or the default blue-grey / black).
void paintBarBackground(const Rect& bounds, const std::optional<Color>& tint, BarStyle style);
// Paints one bordered bar button with its title.
void paintBarButton(const Rect& frame, const std::string& title, const std::optional<Color>& tint, bool enabled, bool backArrow);

}  // namespace platform
