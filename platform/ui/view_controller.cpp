/*
 * Runs a view controller's life: lazy view loading, appearance and rotation callbacks passed down
 * to the visible children, lookup of parents and presenters, and modal present and dismiss. Every
 * constructed controller is listed in a static registry until its destructor runs. Present and
 * dismiss first update the links between controllers and record a "modal" transition. They move
 * views only when the relevant view sits in a visible window. On a pad, form and page sheets go
 * into a sheet view over the presenter; otherwise the presented view takes the presenter's top
 * view's place in the window. The appearance calls bracket each view move, and the move itself
 * runs inside a Window::QuietAppearance scope.
 */
#include "platform/ui/view_controller.h"

#include <algorithm>

#include "platform/foundation/pointer_cast.h"
#include "platform/ui/application.h"
#include "platform/ui/interface_idiom.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/screen.h"
#include "platform/ui/tab_bar_controller.h"
#include "platform/ui/tab_bar_item.h"
#include "platform/ui/view.h"
#include "platform/ui/view_animation.h"
#include "platform/ui/window.h"

namespace platform {

namespace {

// Raw pointers, added by the constructor and removed by the destructor; liveViewControllers turns
// them into shared pointers.
std::vector<ViewController*>& live() {
    static std::vector<ViewController*> v;
    return v;
}

// Seconds recorded for an animated present or dismiss; unanimated ones record 0.
constexpr double kModalDuration = 0.3;

// On a pad, form and page sheets are shown in a sheet of their own over the presenter,
// which stays on screen; on a phone every style covers the whole screen.
bool showsInSheet(const ViewController& controller) {
    auto style = controller.modalPresentationStyle();
    return (style == ModalPresentationStyle::FormSheet || style == ModalPresentationStyle::PageSheet) && interfaceIdiomIsPad();
}

// A form sheet is 540 by 620 points in the middle of the window; a page sheet is 768 points
// wide and as high as the window. Neither is bigger than the window.
Rect sheetFrame(ModalPresentationStyle style, const Rect& window) {
    // Example on a 1024 by 768 window: a form sheet is 540 by 620 at (242, 74), and a page sheet
    // is 768 by 768 at (128, 0).
    Size size = style == ModalPresentationStyle::FormSheet ? Size{540, 620} : Size{768, window.size.height};
    size.width = std::min(size.width, window.size.width);
    size.height = std::min(size.height, window.size.height);
    return Rect(window.minX() + (window.size.width - size.width) * 0.5, window.minY() + (window.size.height - size.height) * 0.5,
                size.width, size.height);
}

// The sheet holding a presented view, when it is shown in one in `window`.
std::shared_ptr<View> sheetOf(const View& presented, const Window& window) {
    // Yields a sheet only when the presented view's superview sits directly on the window.
    auto sheet = presented.superview();
    return sheet && sheet->superview().get() == &window ? sheet : nullptr;
}

// The view that holds `view` at the top of its tree: the view itself, or the sheet that
// holds a presenter shown in one.
std::shared_ptr<View> outermostView(std::shared_ptr<View> view) {
    // Stops just below the window; in a tree with no window it returns the root.
    while (auto above = view->superview()) {
        if (std::dynamic_pointer_cast<Window>(above)) break;
        view = std::move(above);
    }
    return view;
}

}  // namespace

ViewController::ViewController(std::string nibName) : nibName_(std::move(nibName)) { live().push_back(this); }

ViewController::~ViewController() {
    auto& l = live();
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
}

std::vector<std::shared_ptr<ViewController>> ViewController::liveViewControllers() {
    std::vector<std::shared_ptr<ViewController>> out;
    for (auto* c : live())
        if (auto s = platform::pointerCast<ViewController>(c->weak_from_this().lock())) out.push_back(s);
    return out;
}

std::shared_ptr<ViewController> ViewController::selfController() {
    return platform::pointerCast<ViewController>(weak_from_this().lock());
}

std::shared_ptr<View> ViewController::view() {
    // loading_ stops re-entry: a view() call made during loadView returns the current view_,
    // possibly null, instead of loading again.
    if (!view_ && !loading_) {
        loading_ = true;
        // Keeps this controller alive through loadView and viewDidLoad, if it is shared-owned.
        auto keep = selfController();
        loadView();
        // A loadView override that sets no view gets a plain view the size of the application
        // frame.
        if (!view_) setView(std::make_shared<View>(Screen::applicationFrame()));
        loading_ = false;
        // Runs after loading_ is cleared, so view() inside viewDidLoad returns the loaded view.
        viewDidLoad();
    }
    return view_;
}

void ViewController::setView(std::shared_ptr<View> view) {
    if (view_ == view) return;
    // Clears the old view's back-link only if it still names this controller, so a view since
    // taken by another controller keeps that owner.
    if (view_ && view_->viewController().get() == this) view_->setViewController({});
    view_ = std::move(view);
    if (view_) view_->setViewController(platform::pointerCast<ViewController>(weak_from_this().lock()));
}

void ViewController::loadView() {
    auto v = std::make_shared<View>(Screen::applicationFrame());
    v->setAutoresizingMask(ViewAutoresizing::FlexibleWidth | ViewAutoresizing::FlexibleHeight);
    setView(v);
}

void ViewController::didReceiveMemoryWarning() {
    // Only a view outside any hierarchy is released; the next view() call loads it again.
    if (view_ && !view_->superview()) {
        setView(nullptr);
        viewDidUnload();
    }
}

void ViewController::setTitle(std::string title) {
    title_ = std::move(title);
    // Items created later take title_ when they are made.
    if (navigationItem_) navigationItem_->setTitle(title_);
    if (tabBarItem_) tabBarItem_->setTitle(title_);
}

std::shared_ptr<NavigationItem> ViewController::navigationItem() {
    if (!navigationItem_) navigationItem_ = std::make_shared<NavigationItem>(title_);
    return navigationItem_;
}

std::shared_ptr<TabBarItem> ViewController::tabBarItem() {
    if (!tabBarItem_) tabBarItem_ = std::make_shared<TabBarItem>(title_, nullptr, 0);
    return tabBarItem_;
}

void ViewController::setTabBarItem(std::shared_ptr<TabBarItem> item) {
    tabBarItem_ = std::move(item);
    // Lets the enclosing tab bar controller refresh its bar.
    if (auto tab = tabBarController()) tab->tabBarItemsChanged();
}

std::shared_ptr<ViewController> ViewController::parentViewController() const {
    if (auto p = parent_.lock()) return p;
    // Falls back to the presenting controller when there is no parent.
    return presenting_.lock();
}

std::shared_ptr<NavigationController> ViewController::navigationController() const {
    // Follows parent links only, not presenting links.
    for (auto p = parent_.lock(); p; p = p->parent_.lock())
        if (auto nav = std::dynamic_pointer_cast<NavigationController>(p)) return nav;
    return nullptr;
}

std::shared_ptr<TabBarController> ViewController::tabBarController() const {
    for (auto p = parent_.lock(); p; p = p->parent_.lock())
        if (auto tab = std::dynamic_pointer_cast<TabBarController>(p)) return tab;
    return nullptr;
}

InterfaceOrientation ViewController::interfaceOrientation() const {
    return Application::sharedApplication()->statusBarOrientation();
}

std::shared_ptr<Responder> ViewController::nextResponder() const {
    // The responder chain goes from the controller to the superview of its view.
    if (view_) return view_->superview();
    return nullptr;
}

// ---- appearance

void ViewController::sendViewWillAppear(bool animated) {
    // Repeated will-appear calls are ignored; view() loads the view before viewWillAppear sees it.
    if (appearance_ == Appearance::Appearing || appearance_ == Appearance::Appeared) return;
    // Keeps this controller alive in case a callback drops the last outside reference.
    auto keep = selfController();
    view();
    appearance_ = Appearance::Appearing;
    viewWillAppear(animated);
    for (auto& c : visibleChildViewControllers()) c->sendViewWillAppear(animated);
}

void ViewController::sendViewDidAppear(bool animated) {
    if (appearance_ == Appearance::Appeared) return;
    auto keep = selfController();
    appearance_ = Appearance::Appeared;
    viewDidAppear(animated);
    for (auto& c : visibleChildViewControllers()) c->sendViewDidAppear(animated);
}

void ViewController::sendViewWillDisappear(bool animated) {
    if (appearance_ == Appearance::Disappearing || appearance_ == Appearance::Disappeared) return;
    auto keep = selfController();
    appearance_ = Appearance::Disappearing;
    viewWillDisappear(animated);
    for (auto& c : visibleChildViewControllers()) c->sendViewWillDisappear(animated);
}

void ViewController::sendViewDidDisappear(bool animated) {
    if (appearance_ == Appearance::Disappeared) return;
    auto keep = selfController();
    appearance_ = Appearance::Disappeared;
    viewDidDisappear(animated);
    for (auto& c : visibleChildViewControllers()) c->sendViewDidDisappear(animated);
}

// Rotation calls have no state guard and reach every visible child each time.
void ViewController::sendWillRotate(InterfaceOrientation o, double d) {
    willRotateToInterfaceOrientationDuration(o, d);
    for (auto& c : visibleChildViewControllers()) c->sendWillRotate(o, d);
}

void ViewController::sendWillAnimateRotation(InterfaceOrientation o, double d) {
    willAnimateRotationToInterfaceOrientationDuration(o, d);
    for (auto& c : visibleChildViewControllers()) c->sendWillAnimateRotation(o, d);
}

void ViewController::sendDidRotate(InterfaceOrientation from) {
    didRotateFromInterfaceOrientation(from);
    for (auto& c : visibleChildViewControllers()) c->sendDidRotate(from);
}

// ---- modal presentation

std::shared_ptr<ViewController> ViewController::presenter() {
    // Climbs to the root parent, then follows modal_ to the topmost presented controller. So
    // presenting from a child, or from a controller that already presents, stacks the new one on
    // top.
    auto r = selfController();
    while (auto p = r->parent_.lock()) r = p;
    while (r->modal_) r = r->modal_;
    return r;
}

std::shared_ptr<ViewController> ViewController::modalViewController() const {
    // A child reports the modal controller of its nearest parent that has one.
    if (modal_) return modal_;
    if (auto p = parent_.lock()) return p->modalViewController();
    return nullptr;
}

void ViewController::presentModalViewControllerAnimated(std::shared_ptr<ViewController> controller, bool animated) {
    // A null controller, the receiver itself, or a controller already presented is ignored.
    if (!controller || controller.get() == this || controller->presenting_.lock()) return;
    auto from = presenter();
    from->modal_ = controller;
    controller->presenting_ = from;
    // The links and the record are set even when no view moves below.
    detail::recordTransition("modal", "present", animated ? kModalDuration : 0);

    // isViewLoaded avoids loading the presenter's view only to present over it.
    auto fromView = from->isViewLoaded() ? from->view() : nullptr;
    auto window = fromView ? fromView->window() : nullptr;
    if (!window || !window->isVisible()) return;
    // A presenter in a sheet of its own is covered, sheet and all, as a phone covers its
    // screen.
    auto onWindow = outermostView(fromView);
    // Views move only when the presenter's outermost view sits directly on the window.
    if (onWindow->superview() != window) return;
    if (showsInSheet(*controller)) {
        // The presenter stays on screen, so it gets no disappear calls.
        controller->sendViewWillAppear(animated);
        {
            Window::QuietAppearance quiet;
            auto sheet = std::make_shared<View>(sheetFrame(controller->modalPresentationStyle(), window->bounds()));
            auto v = controller->view();
            // The presented view fills the sheet and follows its size.
            v->setFrame(Rect(0, 0, sheet->frame().size.width, sheet->frame().size.height));
            v->setAutoresizingMask(ViewAutoresizing::FlexibleWidth | ViewAutoresizing::FlexibleHeight);
            sheet->addSubview(v);
            window->addSubview(sheet);
        }
        controller->sendViewDidAppear(animated);
        return;
    }
    from->sendViewWillDisappear(animated);
    controller->sendViewWillAppear(animated);
    {
        Window::QuietAppearance quiet;
        auto v = controller->view();
        v->setFrame(Screen::applicationFrame());
        // Inserting before removing puts the presented view exactly where the presenter's view was
        // in the window's order.
        window->insertSubviewAboveSubview(v, onWindow);
        onWindow->removeFromSuperview();
    }
    from->sendViewDidDisappear(animated);
    controller->sendViewDidAppear(animated);
}

void ViewController::dismissModalViewControllerAnimated(bool animated) {
    // The receiver may be the presenter (or a child of it) or the presented controller.
    std::shared_ptr<ViewController> from;
    // The presenter is the receiver if it presents, else the controller presenting it, else the
    // nearest parent that presents.
    if (modal_) from = selfController();
    else if (auto p = presenting_.lock()) from = p;
    else
        for (auto p = parent_.lock(); p && !from; p = p->parent_.lock())
            if (p->modal_) from = p;
    if (!from) return;
    auto modal = from->modal_;
    // A modal controller that presents another takes that one away with it.
    if (modal->modal_) modal->dismissModalViewControllerAnimated(false);
    detail::recordTransition("modal", "dismiss", animated ? kModalDuration : 0);

    auto modalView = modal->isViewLoaded() ? modal->view() : nullptr;
    auto window = modalView ? modalView->window() : nullptr;
    // The links are cleared before the window check, so the presentation ends even with no visible
    // window.
    from->modal_.reset();
    modal->presenting_.reset();
    if (!window || !window->isVisible()) return;
    // The presenter never left the screen, so only the modal controller gets appearance calls
    // here.
    if (auto sheet = sheetOf(*modalView, *window)) {
        modal->sendViewWillDisappear(animated);
        {
            Window::QuietAppearance quiet;
            sheet->removeFromSuperview();
            modalView->removeFromSuperview();
        }
        modal->sendViewDidDisappear(animated);
        return;
    }
    // A modal view that is neither in a sheet nor directly on the window is left in place.
    if (modalView->superview() != window) return;
    modal->sendViewWillDisappear(animated);
    from->sendViewWillAppear(animated);
    {
        Window::QuietAppearance quiet;
        // The presenter's outermost view goes back just below the modal view, which is then
        // removed.
        window->insertSubviewBelowSubview(outermostView(from->view()), modalView);
        modalView->removeFromSuperview();
    }
    modal->sendViewDidDisappear(animated);
    from->sendViewDidAppear(animated);
}

}  // namespace platform
