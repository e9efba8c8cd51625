#include "host/screen_cover.h"

#include "platform/ui/modal_panel.h"
#include "platform/ui/window.h"

bool ScreenCover::reaches(const platform::View& view) const {
    return reach && (&view == reach.get() || view.isDescendantOfView(reach.get()));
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
    // The front-most view of the window that takes touches: the main screen, or what a
    // sheet, dialog or overlay put over it.
    std::shared_ptr<platform::View> front;
    for (const auto& sub : window->subviews())
        if (!sub->isHidden() && sub->alpha() > 0 && sub->isUserInteractionEnabled()) front = sub;
    bool isMain = front == mainScreen || (!mainScreen && front == window->subviews().front());
    if (!front || isMain) return {"", window};
    return {front->kindName(), front};
}
