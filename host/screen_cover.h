// What on the screen a script command may reach, as a reader's finger would: while an
// alert or action sheet shows, only its buttons; while a view lies over the app's main
// screen in the window (a modal sheet presented over it, a dialog, an ad's overlay, a movie
// playing full screen), only that view. A view the reader cannot see covers nothing and
// cannot be reached: a hidden one, or one that lies outside the screen (a page slid away
// below it). Every command asks here before it acts, so one that would reach beneath is
// refused with the name of what covers the screen.
//
//   ScreenCover cover = screenCover(window, tabBarControllerView);
//   auto table = cover.find<platform::TableView>("table", why);  // null, with the reason
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/view.h"

namespace platform {
class Window;
}

// Whether some of `area` (in `view`'s coordinates; its bounds by default) lies on the
// screen: inside the bounds of the view's window.
bool liesOnScreen(const platform::View& view);
bool liesOnScreen(const platform::View& view, const platform::Rect& area);

// The front-most visible view of kind T under `view` (itself included) that `accepts`:
// visible means not hidden all the way up and lying on the screen; found depth first,
// front-most last wins, so a screen pushed over another is the one the user sees.
template <class T>
std::shared_ptr<T> frontMostVisible(const std::shared_ptr<platform::View>& view,
                                    const std::function<bool(const T&)>& accepts = nullptr) {
    if (!view || view->isHidden() || view->alpha() <= 0) return nullptr;
    std::shared_ptr<T> found;
    if (auto match = std::dynamic_pointer_cast<T>(view); match && liesOnScreen(*match) && (!accepts || accepts(*match)))
        found = match;
    for (const auto& sub : view->subviews())
        if (auto inner = frontMostVisible<T>(sub, accepts)) found = inner;
    return found;
}

// Every visible view of kind T under `view`, back to front (depth first, as drawn).
template <class T>
void collectVisible(const std::shared_ptr<platform::View>& view, std::vector<std::shared_ptr<T>>& out) {
    if (!view || view->isHidden() || view->alpha() <= 0) return;
    if (auto found = std::dynamic_pointer_cast<T>(view); found && liesOnScreen(*found)) out.push_back(found);
    for (const auto& sub : view->subviews()) collectVisible(sub, out);
}

struct ScreenCover {
    // What covers the screen as the dump names it ("ActionSheet", "AlertView \"http
    // error\"", "MailComposeView"), or, for a plain view, as the screen shows itself (the
    // screen "Twitter Info", the web page "Subscribe"); empty when nothing does.
    std::string name;
    // Where commands may act: the window, the covering view, or null while an alert or
    // action sheet shows (only its buttons can be pressed).
    std::shared_ptr<platform::View> reach;

    bool covered() const { return !name.empty(); }
    // Whether `view` can be reached (it lies inside `reach`).
    bool reaches(const platform::View& view) const;
    // Sets `why` to the refusal for `what` ("table") that cannot be reached: under what
    // covers the screen, or not on the screen at all. Returns false.
    bool refuse(const std::string& what, std::string* why) const;

    // The front-most visible T within reach; null, with the reason, when there is none.
    template <class T>
    std::shared_ptr<T> find(const std::string& what, std::string* why,
                            const std::function<bool(const T&)>& accepts = nullptr) const {
        if (auto found = frontMostVisible<T>(reach, accepts)) return found;
        refuse(what, why);
        return nullptr;
    }
};

// The name of a view that covers the screen, as the refusals give it: its kind as the dump
// prints it ("MailComposeView"); a plain view (a screen's) by what the screen shows of
// itself, which the reader looks for to close it: its title (the screen "Twitter Info"),
// else its page's (the web page "Subscribe").
std::string coveringViewName(const std::shared_ptr<platform::View>& cover);

// What covers `window` now; `mainScreen` is the view of the app's root controller (the
// tab bar controller's), which covers nothing.
ScreenCover screenCover(const std::shared_ptr<platform::Window>& window, const std::shared_ptr<platform::View>& mainScreen);
