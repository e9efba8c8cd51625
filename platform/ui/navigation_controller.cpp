#include "platform/ui/navigation_controller.h"

#include <algorithm>

#include "platform/foundation/exception.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/screen.h"
#include "platform/ui/tab_bar_controller.h"
#include "platform/ui/view.h"
#include "platform/ui/view_animation.h"

namespace platform {

namespace {
constexpr double kBarHeight = 44;
constexpr double kPushDuration = 0.35;
}  // namespace

// The bar's back button pops the top screen (not just its item).
class NavigationController::BarDelegate : public NavigationBarDelegate {
public:
    explicit BarDelegate(NavigationController& nav) : nav_(nav) {}
    bool navigationBarShouldPopItem(NavigationBar&, NavigationItem&) override {
        // A stack lent to this one goes back through its own screens first.
        auto nested = std::dynamic_pointer_cast<NavigationController>(nav_.topViewController());
        if (nested && nested->barLent_ && nested->stack_.size() > 1)
            nested->popViewControllerAnimated(true);
        else if (nav_.stack_.size() > 1)
            nav_.popViewControllerAnimated(true);
        return false;
    }

private:
    NavigationController& nav_;
};

NavigationController::NavigationController(std::shared_ptr<ViewController> root)
    : bar_(std::make_shared<NavigationBar>(Rect(0, 0, 320, kBarHeight))), barDelegate_(std::make_shared<BarDelegate>(*this)) {
    bar_->setDelegate(barDelegate_);
    if (root) stack_.push_back(std::move(root));
}

std::shared_ptr<NavigationBar> NavigationController::navigationBar() {
    // A lent stack's screens are under the parent's bar: what they put on "their" bar
    // (a title, a background picture) goes there, as when the parent had taken them in.
    if (auto parent = lentTo()) return parent->navigationBar();
    syncBarItems();
    return bar_;
}

std::shared_ptr<NavigationController> NavigationController::lentTo() const {
    return barLent_ ? std::dynamic_pointer_cast<NavigationController>(parentViewController()) : nullptr;
}

std::shared_ptr<ViewController> NavigationController::topViewController() const {
    return stack_.empty() ? nullptr : stack_.back();
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const {
    auto top = topViewController();
    if (!top) return nullptr;
    if (auto m = top->modalViewController()) return m;
    return top;
}

bool NavigationController::hidesBottomBar() const {
    for (std::size_t i = 1; i < stack_.size(); ++i)
        if (stack_[i]->hidesBottomBarWhenPushed()) return true;
    return false;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::visibleChildViewControllers() const {
    if (auto top = topViewController()) return {top};
    return {};
}

bool NavigationController::canAutorotateToInterfaceOrientation(InterfaceOrientation o) {
    if (auto top = topViewController()) return top->canAutorotateToInterfaceOrientation(o);
    return ViewController::canAutorotateToInterfaceOrientation(o);
}

void NavigationController::syncBarItems() {
    auto self = selfController();
    std::vector<std::shared_ptr<NavigationItem>> items;
    for (auto& c : stack_) {
        // Children learn their parent here, since a constructor cannot hand out itself.
        if (self && c->parentViewController() != self) c->setParentViewController(self);
        // A navigation controller shown inside another (the "More" list) lends its items.
        auto nested = std::dynamic_pointer_cast<NavigationController>(c);
        if (nested && !nested->stack_.empty()) {
            for (auto& screen : nested->stack_) items.push_back(screen->navigationItem());
        } else {
            items.push_back(c->navigationItem());
        }
    }
    bar_->setItemsAnimated(std::move(items), false);
}

void NavigationController::loadView() {
    auto v = std::make_shared<View>(Screen::applicationFrame());
    v->setAutoresizingMask(ViewAutoresizing::FlexibleWidth | ViewAutoresizing::FlexibleHeight);
    setView(v);
    bar_->setFrame(Rect(0, 0, v->bounds().size.width, kBarHeight));
    showBarIfShown();
    v->addSubview(bar_);
    syncBarItems();
    layoutContent();
}

void NavigationController::didReceiveMemoryWarning() {
    if (!isViewLoaded() || view()->superview()) return;
    if (auto old = placed_.lock(); old && old->superview() == view()) old->removeFromSuperview();
    placed_.reset();
    ViewController::didReceiveMemoryWarning();
}

void NavigationController::layoutContent() {
    if (!isViewLoaded()) return;
    auto v = view();
    Rect b = v->bounds();
    bar_->setFrame(Rect(0, 0, b.size.width, kBarHeight));
    auto top = topViewController();
    auto content = top ? top->view() : nullptr;
    // The screen shown before goes (popped screens included); views the app added stay.
    if (auto old = placed_.lock(); old && old != content && old->superview() == v) old->removeFromSuperview();
    placed_ = content;
    if (!content) return;
    // A translucent bar lets the screen run under it, as on the phone; an opaque one
    // starts the screen below it.
    double y = !barShown() || bar_->isTranslucent() ? 0 : kBarHeight;
    content->setFrame(Rect(0, y, b.size.width, std::max(0.0, b.size.height - y)));
    content->setAutoresizingMask(ViewAutoresizing::FlexibleWidth | ViewAutoresizing::FlexibleHeight);
    if (content->superview() != v) v->insertSubviewBelowSubview(content, bar_);
}

void NavigationController::detach(const std::shared_ptr<ViewController>& c) {
    // Another container may have taken it meanwhile (the tab bar's "More" list gives screens back).
    if (c->parentViewController().get() == this) c->setParentViewController(nullptr);
}

bool NavigationController::onScreen() const { return appearance() == Appearance::Appeared; }

void NavigationController::transition(const std::shared_ptr<ViewController>& from, const std::shared_ptr<ViewController>& to,
                                      bool animated, const char* name) {
    auto keep = selfController();
    bool visible = onScreen();
    auto d = delegate_.lock();
    syncBarItems();
    if (auto parent = lentTo()) parent->syncBarItems();
    if (d && to) d->navigationControllerWillShowViewControllerAnimated(*this, *to, animated);
    if (visible && from && from != to) from->sendViewWillDisappear(animated);
    if (visible && to && from != to) to->sendViewWillAppear(animated);
    layoutContent();
    // The parent's bar is this stack's: a screen that made it translucent runs under it.
    if (auto parent = lentTo()) parent->layoutContent();
    // The tab bar shows or hides for the new top screen before it hears it appeared, so
    // the size it sees then is its size on screen.
    if (auto tab = tabBarController()) tab->layoutContent();
    detail::recordTransition("navigation", name, animated ? kPushDuration : 0);
    if (visible && from && from != to) from->sendViewDidDisappear(animated);
    if (visible && to && from != to) to->sendViewDidAppear(animated);
    if (d && to) d->navigationControllerDidShowViewControllerAnimated(*this, *to, animated);
}

void NavigationController::pushViewControllerAnimated(std::shared_ptr<ViewController> controller, bool animated) {
    if (!controller) return;
    if (std::dynamic_pointer_cast<NavigationController>(controller))
        throw Exception(kInvalidArgumentException, "Pushing a navigation controller is not supported");
    if (std::find(stack_.begin(), stack_.end(), controller) != stack_.end() || controller->navigationController())
        throw Exception(kInvalidArgumentException, "Pushing the same view controller instance more than once is not supported");
    auto from = topViewController();
    stack_.push_back(controller);
    controller->setParentViewController(selfController());
    transition(from, controller, animated, "push");
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated) {
    if (stack_.size() <= 1) return nullptr;
    auto from = stack_.back();
    stack_.pop_back();
    transition(from, topViewController(), animated, "pop");
    detach(from);
    return from;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewControllerAnimated(
    const std::shared_ptr<ViewController>& controller, bool animated) {
    auto it = std::find(stack_.begin(), stack_.end(), controller);
    if (it == stack_.end() || controller == topViewController()) return {};
    std::vector<std::shared_ptr<ViewController>> removed(it + 1, stack_.end());
    auto from = topViewController();
    stack_.erase(it + 1, stack_.end());
    transition(from, controller, animated, "pop");
    for (auto& c : removed) detach(c);
    return removed;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewControllerAnimated(bool animated) {
    if (stack_.empty()) return {};
    return popToViewControllerAnimated(stack_.front(), animated);
}

void NavigationController::setViewControllersAnimated(std::vector<std::shared_ptr<ViewController>> controllers, bool animated) {
    auto from = topViewController();
    auto old = stack_;
    stack_.clear();
    for (auto& c : controllers)
        if (c && std::find(stack_.begin(), stack_.end(), c) == stack_.end()) stack_.push_back(c);
    for (auto& c : stack_) c->setParentViewController(selfController());
    transition(from, topViewController(), animated, "set");
    for (auto& c : old)
        if (std::find(stack_.begin(), stack_.end(), c) == stack_.end()) detach(c);
}

void NavigationController::setNavigationBarHiddenAnimated(bool hidden, bool) {
    barHidden_ = hidden;
    if (!isViewLoaded()) return;
    showBarIfShown();
    layoutContent();
}

void NavigationController::showBarIfShown() {
    bar_->setHidden(!barShown());
    bar_->setNeedsLayout();  // a hidden bar places none of its items' views
}

void NavigationController::setBarLentToParent(bool lent) {
    barLent_ = lent;
    setNavigationBarHiddenAnimated(barHidden_, false);
}

}  // namespace platform
