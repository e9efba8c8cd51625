/*
 * Manages screens behind a tab bar. vcs_ is the ordered list of screens. With more than five, the
 * bar shows the first four plus the "More" navigation controller's item, and screens from index
 * four on are reached through the More list and pushed onto the More stack as inMore_. selected_
 * is the chosen screen, while displayed() gives what actually shows: an overflow screen maps to
 * the More stack. show() is the one switching path: it moves screens into or out of More, lays
 * out, refreshes the bar items and sends will/did appearance calls around the swap.
 */
#include "platform/ui/tab_bar_controller.h"

#include <algorithm>

#include "platform/foundation/pointer_cast.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/screen.h"
#include "platform/ui/tab_bar_item.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view.h"

namespace platform {

namespace {
// The bar holds at most five items. When there are more screens, it shows four of them plus More.
constexpr std::size_t kMaxTabs = 5;
constexpr double kTabBarHeight = 49;
}  // namespace

// The tab bar's taps and the "More" stack's changes come back to the controller here.
class TabBarController::Delegates : public TabBarDelegate, public NavigationControllerDelegate {
public:
    explicit Delegates(TabBarController& tabs) : tabs_(tabs) {}
    // Finds the tapped item's position on the bar by pointer. tapTabAtIndex reads the last
    // position as More when the screens overflow.
    void tabBarDidSelectItem(TabBar& bar, TabBarItem& item) override {
        auto& items = bar.items();
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].get() == &item) tabs_.tapTabAtIndex(i);
    }
    // Fires when the More stack shows its list again, so the controller takes the overflow screen
    // back.
    void navigationControllerDidShowViewControllerAnimated(NavigationController&, ViewController& vc, bool) override {
        if (&vc == tabs_.moreList_.get()) tabs_.moreShowedList();
    }

private:
    TabBarController& tabs_;
};

// The "More" list: one row per screen that did not fit on the bar.
class TabBarController::MoreList : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    explicit MoreList(TabBarController& tabs) : tabs_(tabs) { setTitle("More"); }

    void loadView() override {
        table_ = std::make_shared<TableView>(Screen::applicationFrame(), TableViewStyle::Plain);
        table_->setAutoresizingMask(ViewAutoresizing::FlexibleWidth | ViewAutoresizing::FlexibleHeight);
        setView(table_);
        auto self = platform::pointerCast<MoreList>(selfController());
        table_->setDataSource(platform::pointerCast<TableViewDataSource>(self));
        table_->setDelegate(platform::pointerCast<TableViewDelegate>(self));
    }
    void viewWillAppear(bool) override {
        if (table_) table_->reloadData();
    }
    long tableViewNumberOfRowsInSection(TableView&, long) override {
        // Worked example: 7 screens give 7 minus 4 = 3 rows, for indices 4 to 6. Five or fewer
        // screens give no rows.
        return tabs_.vcs_.size() > kMaxTabs ? long(tabs_.vcs_.size() - (kMaxTabs - 1)) : 0;
    }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& table, const IndexPath& path) override {
        auto cell = table.dequeueReusableCellWithIdentifier("MoreCell");
        if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "MoreCell");
        // Row r maps to vcs_[4 + r].
        auto& vc = tabs_.vcs_[kMaxTabs - 1 + std::size_t(path.row)];
        cell->textLabel()->setText(vc->tabBarItem()->title());
        cell->imageView()->setImage(vc->tabBarItem()->image());
        cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
        return cell;
    }
    void tableViewDidSelectRowAtIndexPath(TableView& table, const IndexPath& path) override {
        table.deselectRowAtIndexPathAnimated(path, true);
        tabs_.moreListSelected(std::size_t(path.row));
    }
    const std::shared_ptr<TableView>& table() const { return table_; }

private:
    TabBarController& tabs_;
    std::shared_ptr<TableView> table_;
};

// The bar only holds a weak pointer to delegates_, so this shared pointer is what keeps the
// Delegates object alive. layoutContent later replaces the bar's starting frame.
TabBarController::TabBarController()
    : tabBar_(std::make_shared<TabBar>(Rect(0, 411, 320, kTabBarHeight))), delegates_(std::make_shared<Delegates>(*this)) {
    tabBar_->setDelegate(delegates_);
}

TabBarController::~TabBarController() = default;

bool TabBarController::needsMore() const { return vcs_.size() > kMaxTabs; }

// The More stack is built once, on first use, and reused after that. moreItem_ caches its item so
// the bar can highlight it. The parent is set again whenever it differs and a shared pointer owns
// this controller.
std::shared_ptr<NavigationController> TabBarController::moreNavigationController() {
    if (!more_) {
        moreList_ = std::make_shared<MoreList>(*this);
        more_ = std::make_shared<NavigationController>(moreList_);
        more_->setTabBarItem(std::make_shared<TabBarItem>(TabBarSystemItem::More, 0));
        more_->setDelegate(delegates_);
        moreItem_ = more_->tabBarItem();
    }
    if (auto self = selfController(); self && more_->parentViewController() != self) more_->setParentViewController(self);
    return more_;
}

std::vector<std::shared_ptr<ViewController>> TabBarController::customizableViewControllers() const {
    // Returns a copy, which is all the screens when none were set.
    return customizable_ ? *customizable_ : vcs_;
}

void TabBarController::setCustomizableViewControllers(std::vector<std::shared_ptr<ViewController>> controllers) {
    customizable_ = std::move(controllers);
}

// Worked example with 7 screens: selecting vcs_[5] shows the More stack, because index 5 is at
// least 4. Selecting vcs_[3] shows that screen itself.
std::shared_ptr<ViewController> TabBarController::displayed() const {
    if (!selected_) return nullptr;
    if (selected_ == more_) return more_;
    auto it = std::find(vcs_.begin(), vcs_.end(), selected_);
    if (needsMore() && it != vcs_.end() && std::size_t(it - vcs_.begin()) >= kMaxTabs - 1) return more_;
    return selected_;
}

std::size_t TabBarController::selectedIndex() const {
    auto it = std::find(vcs_.begin(), vcs_.end(), selected_);
    // The More stack itself is never in vcs_, so while its list is selected this gives
    // kNoSelection.
    return it == vcs_.end() ? kNoSelection : std::size_t(it - vcs_.begin());
}

void TabBarController::setSelectedIndex(std::size_t index) {
    if (index < vcs_.size()) setSelectedViewController(vcs_[index]);
}

void TabBarController::tabBarItemsChanged() {
    std::vector<std::shared_ptr<TabBarItem>> items;
    // Worked example: 7 screens give the items of vcs_[0] to vcs_[3] plus the More item. 3 screens
    // give three items.
    std::size_t shown = needsMore() ? kMaxTabs - 1 : vcs_.size();
    for (std::size_t i = 0; i < shown; ++i) items.push_back(vcs_[i]->tabBarItem());
    if (needsMore()) items.push_back(moreNavigationController()->tabBarItem());
    tabBar_->setItemsAnimated(items, false);
    auto d = displayed();
    // The bar highlights More whenever the More stack is displayed, including when an overflow
    // screen is shown in it.
    if (d == more_ && more_) tabBar_->setSelectedItem(moreItem_);
    else if (d) tabBar_->setSelectedItem(d->tabBarItem());
    // The More row count depends on vcs_, so a list whose view is loaded reloads.
    if (more_ && moreList_->isViewLoaded()) platform::pointerCast<MoreList>(moreList_)->table()->reloadData();
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool) {
    // The overflow screen leaves the More stack while vcs_ still holds the old list.
    releaseFromMore();
    auto self = selfController();
    for (auto& c : vcs_)
        if (std::find(controllers.begin(), controllers.end(), c) == controllers.end()) c->setParentViewController(nullptr);
    vcs_.clear();
    for (auto& c : controllers)
        if (c && std::find(vcs_.begin(), vcs_.end(), c) == vcs_.end()) vcs_.push_back(c);
    for (auto& c : vcs_) c->setParentViewController(self);
    customizable_.reset();
    auto keep = selected_;
    // The old selection survives if it is still listed, or if it is More and More is still needed.
    // Otherwise the first screen is selected, or nothing when the list is empty.
    bool stillThere = keep && (std::find(vcs_.begin(), vcs_.end(), keep) != vcs_.end() || (keep == more_ && needsMore()));
    auto target = stillThere ? keep : vcs_.empty() ? nullptr : vcs_.front();
    // With selected_ cleared, show() finds nothing displayed before it. It then sends only the
    // appearing calls, and only to the target.
    selected_.reset();
    tabBarItemsChanged();
    if (target) show(target);
    else layoutContent();
}

void TabBarController::setSelectedViewController(const std::shared_ptr<ViewController>& controller) {
    if (!controller) return;
    // Only listed screens and the More stack are accepted. Anything else is ignored.
    if (controller != more_ && std::find(vcs_.begin(), vcs_.end(), controller) == vcs_.end()) return;
    show(controller);
}

void TabBarController::releaseFromMore() {
    if (!inMore_) return;
    auto screen = inMore_;
    inMore_.reset();
    if (auto nested = std::dynamic_pointer_cast<NavigationController>(screen)) nested->setBarLentToParent(false);
    // The More stack goes back to just its list before the screen is re-parented to this
    // controller.
    if (more_ && more_->viewControllers().size() > 1) more_->setViewControllersAnimated({moreList_}, false);
    screen->setParentViewController(selfController());
}

void TabBarController::placeInMore(const std::shared_ptr<ViewController>& controller) {
    // The same screen already in More means nothing to do.
    if (inMore_ == controller) return;
    releaseFromMore();
    inMore_ = controller;
    // A navigation controller shown inside "More" lends its screens to the "More" bar.
    if (auto nested = std::dynamic_pointer_cast<NavigationController>(controller)) nested->setBarLentToParent(true);
    // The stack becomes the list with the screen on top, so going back returns to the list.
    moreNavigationController()->setViewControllersAnimated({moreList_, controller}, false);
}

void TabBarController::show(const std::shared_ptr<ViewController>& controller) {
    auto keep = selfController();
    auto before = displayed();
    bool visible = appearance() == Appearance::Appeared;
    bool overflow = false;
    if (controller != more_) {
        auto it = std::find(vcs_.begin(), vcs_.end(), controller);
        // A screen overflows when there are more than five screens and its index is 4 or more, for
        // example index 5 of 7.
        overflow = needsMore() && std::size_t(it - vcs_.begin()) >= kMaxTabs - 1;
    }
    auto after = controller == more_ || overflow ? moreNavigationController() : controller;
    // Appearance calls go out only while this controller has appeared and the displayed controller
    // changes. Switching between two overflow screens keeps More displayed, so no calls are sent.
    if (visible && before && before != after) before->sendViewWillDisappear(false);
    // The "More" stack takes its screen first, so the screen hears that it appears.
    selected_ = controller;
    if (overflow) placeInMore(controller);
    else if (controller == more_ || inMore_) releaseFromMore();
    if (visible && after && before != after) after->sendViewWillAppear(false);
    // The content views are swapped between the will and did calls.
    layoutContent();
    tabBarItemsChanged();
    if (visible && before && before != after) before->sendViewDidDisappear(false);
    if (visible && after && before != after) after->sendViewDidAppear(false);
}

void TabBarController::moreListSelected(std::size_t row) {
    std::size_t index = kMaxTabs - 1 + row;
    if (index < vcs_.size()) show(vcs_[index]);
}

void TabBarController::moreShowedList() {
    if (!inMore_) return;
    auto screen = inMore_;
    inMore_.reset();
    if (auto nested = std::dynamic_pointer_cast<NavigationController>(screen)) nested->setBarLentToParent(false);
    screen->setParentViewController(selfController());
    // The selection becomes More itself, so selectedIndex() reports kNoSelection.
    selected_ = more_;
    tabBarItemsChanged();
}

bool TabBarController::tapTabAtIndex(std::size_t index) {
    auto& items = tabBar_->items();
    if (index >= items.size()) return false;
    auto keep = selfController();
    // With overflow, bar position 4 is More, and the other positions map directly to vcs_. Without
    // overflow, the bar has exactly one item per screen, so the index is valid.
    std::shared_ptr<ViewController> target = needsMore() && index == kMaxTabs - 1 ? moreNavigationController() : vcs_[index];
    auto d = delegate_.lock();
    // A refusal returns false before anything changes, and didSelect is not sent.
    if (d && !d->tabBarControllerShouldSelectViewController(*this, *target)) return false;
    // The tap is compared with displayed(), so tapping More while an overflow screen shows pops
    // the More stack back to its list.
    if (target == displayed()) {
        // The selected tab again: its stack goes back to the root.
        if (auto nav = std::dynamic_pointer_cast<NavigationController>(target)) nav->popToRootViewControllerAnimated(true);
    } else {
        show(target);
    }
    if (d) d->tabBarControllerDidSelectViewController(*this, *target);
    return true;
}

bool TabBarController::customizeViewControllers(const std::vector<std::shared_ptr<ViewController>>& order) {
    // The new order must have the same length and contain the same screens.
    if (order.size() != vcs_.size() || !std::is_permutation(order.begin(), order.end(), vcs_.begin())) return false;
    auto movable = customizableViewControllers();
    // Each position that changes must hold a customizable screen both before and after. A screen
    // that cannot be customized therefore keeps its index.
    for (std::size_t i = 0; i < order.size(); ++i)
        if (order[i] != vcs_[i] && (std::find(movable.begin(), movable.end(), order[i]) == movable.end() ||
                                    std::find(movable.begin(), movable.end(), vcs_[i]) == movable.end()))
            return false;
    auto keep = selfController();
    auto d = delegate_.lock();
    // willBegin receives the old order.
    if (d) d->tabBarControllerWillBeginCustomizingViewControllers(*this, vcs_);
    bool changed = order != vcs_;
    auto selected = selected_;
    // The overflow screen is released before reordering, because which screens overflow can
    // change.
    releaseFromMore();
    vcs_ = order;
    if (d) d->tabBarControllerWillEndCustomizingViewControllersChanged(*this, vcs_, changed);
    selected_.reset();
    // Showing the selection again works out whether it now falls into overflow. Because selected_
    // was cleared, only the appearing calls are sent.
    if (selected) show(selected);
    else tabBarItemsChanged();
    if (d) d->tabBarControllerDidEndCustomizingViewControllersChanged(*this, vcs_, changed);
    return true;
}

void TabBarController::loadView() {
    auto v = std::make_shared<View>(Screen::applicationFrame());
    v->setAutoresizingMask(ViewAutoresizing::FlexibleWidth | ViewAutoresizing::FlexibleHeight);
    setView(v);
    v->addSubview(tabBar_);
    // The bar items and layout wait for the view, because layoutContent does nothing before the
    // view is loaded.
    tabBarItemsChanged();
    layoutContent();
}

void TabBarController::didReceiveMemoryWarning() {
    // Acts only when the view is loaded and has no superview. It removes the placed content view
    // and forgets it before the base class handles the warning.
    if (!isViewLoaded() || view()->superview()) return;
    if (auto old = placed_.lock(); old && old->superview() == view()) old->removeFromSuperview();
    placed_.reset();
    ViewController::didReceiveMemoryWarning();
}

void TabBarController::layoutContent() {
    if (!isViewLoaded()) return;
    auto v = view();
    Rect b = v->bounds();
    auto shown = displayed();
    auto nav = std::dynamic_pointer_cast<NavigationController>(shown);
    // The bar hides when the shown navigation controller hides its bottom bar. It also hides when
    // More shows an overflow navigation controller that hides it.
    bool hideBar = nav && (nav->hidesBottomBar() || (nav == more_ && inMore_ && std::dynamic_pointer_cast<NavigationController>(inMore_) &&
                                                     platform::pointerCast<NavigationController>(inMore_)->hidesBottomBar()));
    tabBar_->setHidden(hideBar);
    // The bar is pinned to the bottom 49 points. For example, a 480-point-high view puts it at y
    // 431.
    tabBar_->setFrame(Rect(0, b.size.height - kTabBarHeight, b.size.width, kTabBarHeight));
    auto content = shown ? shown->view() : nullptr;
    // The old content view is removed only if it differs from the new one and is still this view's
    // subview.
    if (auto old = placed_.lock(); old && old != content && old->superview() == v) old->removeFromSuperview();
    placed_ = content;
    if (!content) return;
    // The content fills the area above the bar, or the full height when the bar is hidden. For
    // example, 480 high gives 431.
    content->setFrame(Rect(0, 0, b.size.width, b.size.height - (hideBar ? 0 : kTabBarHeight)));
    // The content is inserted below the bar, so the bar stays on top.
    if (content->superview() != v) v->insertSubviewBelowSubview(content, tabBar_);
}

std::vector<std::shared_ptr<ViewController>> TabBarController::visibleChildViewControllers() const {
    if (auto d = displayed()) return {d};
    return {};
}

bool TabBarController::canAutorotateToInterfaceOrientation(InterfaceOrientation o) {
    if (vcs_.empty()) return ViewController::canAutorotateToInterfaceOrientation(o);
    // Every screen must allow the orientation. With no screens, the base class decides.
    return std::all_of(vcs_.begin(), vcs_.end(), [o](auto& c) { return c->canAutorotateToInterfaceOrientation(o); });
}

}  // namespace platform
