// NavigationController: a stack of screens under a navigation bar. Pushing shows a new
// screen with a back button to the one below; popping (or the back button) goes back.
// Transitions finish at once (animated or not, and recorded as "navigation" animations),
// with the appearance calls in the phone's order when the stack is on screen: the old
// screen's will-disappear, the new one's will-appear, the swap, then the did calls.
//
//   auto nav = std::make_shared<platform::NavigationController>(root);
//   nav->pushViewControllerAnimated(entryScreen, true);
//   nav->navigationBar()->tapBackButton();             // the user goes back
//
// Owns its screens. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/navigation_bar.h"
#include "platform/ui/view_controller.h"

namespace platform {

class NavigationController;

class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void navigationControllerWillShowViewControllerAnimated(NavigationController& nav, ViewController& vc, bool animated) {}
    virtual void navigationControllerDidShowViewControllerAnimated(NavigationController& nav, ViewController& vc, bool animated) {}
};

class NavigationController : public ViewController {
public:
    explicit NavigationController(std::shared_ptr<ViewController> rootViewController = nullptr);

    // Pushing a screen that is already on a stack, or a navigation controller, is refused
    // with the platform's invalid-argument exception.
    void pushViewControllerAnimated(std::shared_ptr<ViewController> controller, bool animated);
    // The screen taken off, or null at the root.
    std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToViewControllerAnimated(const std::shared_ptr<ViewController>& controller,
                                                                             bool animated);
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
    void setViewControllersAnimated(std::vector<std::shared_ptr<ViewController>> controllers, bool animated);
    std::shared_ptr<ViewController> topViewController() const;
    // The top screen, or the modal one it presents.
    std::shared_ptr<ViewController> visibleViewController() const;

    std::shared_ptr<NavigationBar> navigationBar();
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden) { setNavigationBarHiddenAnimated(hidden, false); }
    void setNavigationBarHiddenAnimated(bool hidden, bool animated);
    // While a parent stack shows this one's screens under its own bar (a tab reached
    // through "More"), this bar stays hidden whatever the screens ask; what they ask is
    // kept (isNavigationBarHidden) and takes effect when the parent gives the bar back.
    // Meanwhile navigationBar() is the parent's, which shows this stack's items and whose
    // back button goes back through them first.
    void setBarLentToParent(bool lent);

    std::shared_ptr<NavigationControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<NavigationControllerDelegate> d) { delegate_ = std::move(d); }

    // Whether some screen above the root asks to hide the tab bar.
    bool hidesBottomBar() const;

    void loadView() override;
    // Off screen, the stack's views go with the container's own.
    void didReceiveMemoryWarning() override;
    std::vector<std::shared_ptr<ViewController>> visibleChildViewControllers() const override;
    bool canAutorotateToInterfaceOrientation(InterfaceOrientation o) override;

    // Lays the top screen's view out: below the bar when the bar is opaque, from the top
    // of the container's view (running under the bar) when it is translucent or hidden.
    // Done on every transition and when the bar is shown or hidden; a screen that changes
    // the bar's translucency does it in its will-appear call, before that layout.
    void layoutContent();

private:
    class BarDelegate;
    void transition(const std::shared_ptr<ViewController>& from, const std::shared_ptr<ViewController>& to, bool animated,
                    const char* name);
    void syncBarItems();
    // Hides the bar or shows it, as barShown() says.
    void showBarIfShown();
    bool onScreen() const;
    void detach(const std::shared_ptr<ViewController>& c);

    std::vector<std::shared_ptr<ViewController>> stack_;
    std::shared_ptr<NavigationBar> bar_;
    std::shared_ptr<BarDelegate> barDelegate_;
    std::weak_ptr<View> placed_;
    bool barShown() const { return !barHidden_ && !barLent_; }
    // The parent whose bar this stack uses, while lent.
    std::shared_ptr<NavigationController> lentTo() const;

    bool barHidden_ = false;
    bool barLent_ = false;
    std::weak_ptr<NavigationControllerDelegate> delegate_;
};

}  // namespace platform
