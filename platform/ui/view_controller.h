// ViewController: one screen's controller, with the phone's lifecycle: the view is made
// on first use (loadView, then viewDidLoad); will/did appear and disappear are sent when
// the view comes on and goes off screen (by the window, the navigation and tab bar
// controllers and modal presentation), once per transition; rotation asks
// shouldAutorotateToInterfaceOrientation and sends will/did rotate; a memory warning
// releases a view that is off screen (viewDidUnload) and the next use makes it again.
//
//   class FeedScreen : public platform::ViewController {
//       void viewDidLoad() override { ... }
//       void viewWillAppear(bool animated) override { ... }
//   };
//   auto screen = std::make_shared<FeedScreen>();
//   navigation->pushViewControllerAnimated(screen, true);
//
// Controllers are owned by their container (or by whoever presents them); a child knows
// its parent without owning it. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/device_orientation.h"
#include "platform/ui/responder.h"

namespace platform {

class NavigationController;
class NavigationItem;
class TabBarController;
class TabBarItem;
class View;

enum class ModalTransitionStyle { CoverVertical = 0, FlipHorizontal = 1, CrossDissolve = 2, PartialCurl = 3 };
enum class ModalPresentationStyle { FullScreen = 0, PageSheet = 1, FormSheet = 2, CurrentContext = 3 };

class ViewController : public Responder {
public:
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };

    // There are no interface files here: the name is kept, the view comes from loadView.
    explicit ViewController(std::string nibName = {});
    ~ViewController() override;

    std::shared_ptr<View> view();
    void setView(std::shared_ptr<View> view);
    bool isViewLoaded() const { return bool(view_); }
    const std::string& nibName() const { return nibName_; }

    // Makes the view: by default a plain view of the application frame.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewDidUnload() {}
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    virtual void viewDidDisappear(bool animated) {}
    // Releases the view when it is not in a view hierarchy (viewDidUnload follows).
    virtual void didReceiveMemoryWarning();

    const std::string& title() const { return title_; }
    // Also retitles the navigation item and the tab bar item, when they exist.
    virtual void setTitle(std::string title);
    std::shared_ptr<NavigationItem> navigationItem();
    std::shared_ptr<TabBarItem> tabBarItem();
    void setTabBarItem(std::shared_ptr<TabBarItem> item);
    bool hidesBottomBarWhenPushed() const { return hidesBottomBar_; }
    void setHidesBottomBarWhenPushed(bool on) { hidesBottomBar_ = on; }
    bool wantsFullScreenLayout() const { return fullScreenLayout_; }
    void setWantsFullScreenLayout(bool on) { fullScreenLayout_ = on; }
    bool isEditing() const { return editing_; }
    virtual void setEditingAnimated(bool editing, bool animated) { editing_ = editing; }

    // The container above (navigation or tab bar controller), or the presenting controller
    // of a modal one.
    std::shared_ptr<ViewController> parentViewController() const;
    std::shared_ptr<NavigationController> navigationController() const;
    std::shared_ptr<TabBarController> tabBarController() const;

    // Modal presentation: the controller is shown over the whole screen (its view takes the
    // application frame in the window) until dismissed. Presenting from a child presents
    // from the outermost container; presenting while a modal is up presents over it.
    void presentModalViewControllerAnimated(std::shared_ptr<ViewController> controller, bool animated);
    // On the presenter, or on the presented controller itself. Virtual, so a controller that
    // adjusts itself after a dismissal hears every caller's.
    virtual void dismissModalViewControllerAnimated(bool animated);
    std::shared_ptr<ViewController> modalViewController() const;
    ModalTransitionStyle modalTransitionStyle() const { return transitionStyle_; }
    void setModalTransitionStyle(ModalTransitionStyle s) { transitionStyle_ = s; }
    ModalPresentationStyle modalPresentationStyle() const { return presentationStyle_; }
    void setModalPresentationStyle(ModalPresentationStyle s) { presentationStyle_ = s; }

    // Rotation. By default only portrait.
    virtual bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) { return o == InterfaceOrientation::Portrait; }
    virtual void willRotateToInterfaceOrientationDuration(InterfaceOrientation o, double duration) {}
    virtual void willAnimateRotationToInterfaceOrientationDuration(InterfaceOrientation o, double duration) {}
    virtual void didRotateFromInterfaceOrientation(InterfaceOrientation from) {}
    InterfaceOrientation interfaceOrientation() const;

    std::shared_ptr<Responder> nextResponder() const override;

    // ---- used by the window, the containers and the application

    Appearance appearance() const { return appearance_; }
    // Each is sent once per transition and forwarded to visibleChildViewControllers().
    void sendViewWillAppear(bool animated);
    void sendViewDidAppear(bool animated);
    void sendViewWillDisappear(bool animated);
    void sendViewDidDisappear(bool animated);
    // The children shown with this controller (a container's top or selected one).
    virtual std::vector<std::shared_ptr<ViewController>> visibleChildViewControllers() const { return {}; }
    // Whether the screen may turn (containers ask their children).
    virtual bool canAutorotateToInterfaceOrientation(InterfaceOrientation o) { return shouldAutorotateToInterfaceOrientation(o); }
    void sendWillRotate(InterfaceOrientation o, double duration);
    void sendWillAnimateRotation(InterfaceOrientation o, double duration);
    void sendDidRotate(InterfaceOrientation from);

    void setParentViewController(const std::shared_ptr<ViewController>& parent) { parent_ = parent; }
    std::shared_ptr<ViewController> selfController();
    // Every controller alive (for memory warnings), oldest first.
    static std::vector<std::shared_ptr<ViewController>> liveViewControllers();

private:
    std::shared_ptr<ViewController> presenter();

    std::string nibName_;
    std::shared_ptr<View> view_;
    std::string title_;
    std::shared_ptr<NavigationItem> navigationItem_;
    std::shared_ptr<TabBarItem> tabBarItem_;
    bool hidesBottomBar_ = false;
    bool fullScreenLayout_ = false;
    bool editing_ = false;
    std::weak_ptr<ViewController> parent_;
    std::shared_ptr<ViewController> modal_;
    std::weak_ptr<ViewController> presenting_;
    ModalTransitionStyle transitionStyle_ = ModalTransitionStyle::CoverVertical;
    ModalPresentationStyle presentationStyle_ = ModalPresentationStyle::FullScreen;
    Appearance appearance_ = Appearance::Disappeared;
    bool loading_ = false;
};

}  // namespace platform
