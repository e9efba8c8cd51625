#include "host/screen_cover.h"

#include "platform/device/movie_player_controller.h"
#include "platform/ui/modal_panel.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/web_view.h"
#include "platform/ui/window.h"

namespace {

// A view that takes touches and that the reader sees: not hidden, not clear, on the screen.
bool seenAndTouchable(const platform::View& view) {
    return !view.isHidden() && view.alpha() > 0 && view.isUserInteractionEnabled() && liesOnScreen(view);
}

// A full-screen movie playing in `window`, over whatever the window showed.
std::shared_ptr<platform::View> playingFullScreenMovie(const std::shared_ptr<platform::Window>& window) {
    for (const auto& player : platform::MoviePlayerController::playingPlayers()) {
        auto view = player->view();
        if (player->controlStyle() != platform::MovieControlStyle::Fullscreen || !view || view->window() != window) continue;
        bool shown = true;
        for (auto v = view; v && shown; v = v->superview()) shown = !v->isHidden() && v->alpha() > 0;
        if (shown && liesOnScreen(*view)) return view;
    }
    return nullptr;
}

}  // namespace

std::string coveringViewName(const std::shared_ptr<platform::View>& cover) {
    std::string kind = cover->kindName();
    if (kind != "View") return kind;
    auto bar = frontMostVisible<platform::NavigationBar>(
        cover, [](const platform::NavigationBar& bar) { return bar.topItem() && !bar.topItem()->title().empty(); });
    if (bar) return "the screen \"" + bar->topItem()->title() + "\"";
    if (auto controller = cover->viewController(); controller && !controller->title().empty())
        return "the screen \"" + controller->title() + "\"";
    if (auto page = frontMostVisible<platform::WebView>(cover)) {
        std::string title = page->page().title();
        return title.empty() ? "a web page" : "the web page \"" + title + "\"";
    }
    return kind;
}

bool liesOnScreen(const platform::View& view) { return liesOnScreen(view, view.bounds()); }

bool liesOnScreen(const platform::View& view, const platform::Rect& area) {
    auto window = view.window();
    if (!window) return false;
    platform::Rect onWindow = view.convertRectToView(area, window.get());
    // A control not laid out yet (no size) counts where it stands.
    if (onWindow.size.width == 0 || onWindow.size.height == 0) return window->bounds().contains(onWindow.origin);
    return onWindow.intersects(window->bounds());
}

bool ScreenCover::reaches(const platform::View& view) const {
    return reach && (&view == reach.get() || view.isDescendantOfView(reach.get())) && liesOnScreen(view);
}

bool ScreenCover::refuse(const std::string& what, std::string* why) const {
    *why = covered() ? "the " + what + " is under " + name : "there is no " + what + " on the screen";
    return false;
}

ScreenCover screenCover(const std::shared_ptr<platform::Window>& window, const std::shared_ptr<platform::View>& mainScreen) {
    if (auto panels = platform::ModalPanel::visiblePanels(); !panels.empty()) {
        const auto& front = panels.back();
        std::string name = front->kindName();
        if (!front->title().empty()) name += " \"" + front->title() + "\"";
        return {name, nullptr};
    }
    if (!window) return {};
    // The front-most view of the window that the reader sees and touches: the main screen,
    // or what a sheet, dialog or overlay put over it.
    std::shared_ptr<platform::View> front;
    for (const auto& sub : window->subviews())
        if (seenAndTouchable(*sub)) front = sub;
    bool isMain = front == mainScreen || (!mainScreen && !window->subviews().empty() && front == window->subviews().front());
    if (front && !isMain) return {coveringViewName(front), front};
    // A movie that plays full screen lies over the main screen until it ends or is done.
    if (auto movie = playingFullScreenMovie(window)) return {movie->kindName(), movie};
    return {"", window};
}
