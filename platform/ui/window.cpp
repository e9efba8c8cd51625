/*
 * Shows and hides a window while sending appearance calls to the view controllers that own its
 * direct subviews, and delivers touch events to the views that receive their touches. setHidden
 * wraps the base show or hide between will and did calls on every root controller and tells the
 * shared application. The four root-view hooks send the same calls for one view as it is added or
 * removed, unless the window is hidden or a QuietAppearance is alive. That quiet counter is shared
 * by all windows. sendEvent first hit-tests newly begun touches, then groups touches by phase and
 * by view.
 */
#include "platform/ui/window.h"

#include <algorithm>

#include "platform/foundation/notification_center.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/ui/application.h"
#include "platform/ui/screen.h"
#include "platform/ui/touch.h"
#include "platform/ui/view_controller.h"

namespace platform {

namespace {

// Counts the live QuietAppearance objects across every window; any nonzero value silences all four
// root-view hooks.
int& quiet() {
    static int q = 0;
    return q;
}

// A subview counts only when it is a loaded controller's own view, so a view that merely has a
// controller but is not that controller's view is skipped.
std::vector<std::shared_ptr<ViewController>> rootControllers(const View& window) {
    std::vector<std::shared_ptr<ViewController>> out;
    for (auto& v : window.subviews())
        if (auto c = v->viewController(); c && c->isViewLoaded() && c->view() == v) out.push_back(c);
    return out;
}

std::shared_ptr<ViewController> controllerOf(const std::shared_ptr<View>& view) {
    auto c = view ? view->viewController() : nullptr;
    return c && c->isViewLoaded() && c->view() == view ? c : nullptr;
}

}  // namespace

// Instances nest: with two alive the count is 2, and the hooks stay silent until both are
// destroyed.
Window::QuietAppearance::QuietAppearance() { ++quiet(); }
Window::QuietAppearance::~QuietAppearance() { --quiet(); }

Window::Window(Rect frame) : View(frame) {
    // Calls the base directly, so a new window sends no appearance calls and does not notify the
    // application.
    View::setHidden(true);  // a new window is off screen until it is made visible
}

Window::Window() : Window(Screen::bounds()) {}

void Window::setHidden(bool hidden) {
    // Repeating the current state does nothing, so controllers never get two will-appear calls in
    // a row.
    if (hidden == isHidden()) return;
    auto self = platform::pointerCast<Window>(selfView());
    // The root list is taken once, before the change, so the same controllers get both the will
    // and the did calls.
    auto roots = rootControllers(*this);
    auto app = Application::sharedApplication();
    if (!hidden) {
        // Will-appear runs while the window is still hidden; did-appear runs only after the
        // application has recorded the window as shown.
        for (auto& c : roots) c->sendViewWillAppear(false);
        View::setHidden(false);
        app->windowDidShow(self);
        for (auto& c : roots) c->sendViewDidAppear(false);
    } else {
        for (auto& c : roots) c->sendViewWillDisappear(false);
        View::setHidden(true);
        app->windowDidHide(this);
        for (auto& c : roots) c->sendViewDidDisappear(false);
        NotificationCenter::defaultCenter().post(kWindowDidBecomeHiddenNotification, self);
    }
}

void Window::makeKeyAndVisible() {
    setHidden(false);
    // The window is shown before it becomes key.
    makeKeyWindow();
}

void Window::makeKeyWindow() { Application::sharedApplication()->setKeyWindow(platform::pointerCast<Window>(selfView())); }

// Compares raw pointers; false when there is no key window.
bool Window::isKeyWindow() const { return Application::sharedApplication()->keyWindow().get() == this; }

std::shared_ptr<Responder> Window::nextResponder() const { return Application::sharedApplication(); }

void Window::willAddRootView(const std::shared_ptr<View>& view) {
    // A hidden window sends nothing here, because setHidden(false) later sends the calls for every
    // root view at once.
    if (quiet() || isHidden()) return;
    if (auto c = controllerOf(view)) c->sendViewWillAppear(false);
}

void Window::didAddRootView(const std::shared_ptr<View>& view) {
    if (quiet() || isHidden()) return;
    if (auto c = controllerOf(view)) c->sendViewDidAppear(false);
}

void Window::willRemoveRootView(const std::shared_ptr<View>& view) {
    if (quiet() || isHidden()) return;
    if (auto c = controllerOf(view)) c->sendViewWillDisappear(false);
}

void Window::didRemoveRootView(const std::shared_ptr<View>& view) {
    if (quiet() || isHidden()) return;
    if (auto c = controllerOf(view)) c->sendViewDidDisappear(false);
}

void Window::sendEvent(const Event& event) {
    auto touches = event.touchesForWindow(this);
    // Only touches that have just begun and have no view yet are hit-tested, so a touch keeps its
    // first view through later phases; a touch whose hit test finds nothing is left out below.
    for (auto& t : touches)
        if (t->phase() == TouchPhase::Began && !t->view()) t->setView(hitTest(t->locationInView(this), &event));

    // One call per view and phase, views in the order their touches come.
    for (TouchPhase phase : {TouchPhase::Began, TouchPhase::Moved, TouchPhase::Ended, TouchPhase::Cancelled}) {
        // For example, began touches A on v1, B on v2 and C on v1 give views [v1, v2]; v1 then
        // gets {A, C} in one call and v2 gets {B}.
        std::vector<std::shared_ptr<View>> views;
        for (auto& t : touches)
            if (t->phase() == phase && t->view() && std::find(views.begin(), views.end(), t->view()) == views.end())
                views.push_back(t->view());
        for (auto& v : views) {
            TouchSet set;
            for (auto& t : touches)
                if (t->phase() == phase && t->view() == v) set.push_back(t);
            switch (phase) {
                case TouchPhase::Began: v->touchesBegan(set, &event); break;
                case TouchPhase::Moved: v->touchesMoved(set, &event); break;
                case TouchPhase::Ended: v->touchesEnded(set, &event); break;
                // The loop only yields the four listed phases, so this branch handles Cancelled.
                default: v->touchesCancelled(set, &event); break;
            }
        }
    }
}

}  // namespace platform
