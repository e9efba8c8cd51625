#include "host/screen_drivers.h"

#include <functional>
#include <optional>

#include "platform/device/movie_player_controller.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/button.h"
#include "platform/ui/modal_panel.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/responder.h"
#include "platform/ui/search_bar.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"
#include "platform/ui/toolbar.h"

namespace {

// A press waiting to be made: whether it can be made, and how.
struct Pressable {
    bool enabled = false;
    std::function<void()> press;
};

std::optional<Pressable> barItemPress(const std::shared_ptr<platform::BarButtonItem>& item, const std::string& title) {
    if (!item || item->customView() || item->isSpace() || item->displayTitle() != title) return std::nullopt;
    return Pressable{item->isEnabled(), [item] { item->sendAction(); }};
}

// The Done control of a movie playing with full-screen controls in `view`.
std::optional<Pressable> movieDonePress(const std::shared_ptr<platform::View>& view, const std::string& title) {
    if (title != "Done" || !std::dynamic_pointer_cast<platform::MoviePlayerView>(view)) return std::nullopt;
    for (const auto& player : platform::MoviePlayerController::playingPlayers())
        if (player->view() == view && player->controlStyle() == platform::MovieControlStyle::Fullscreen)
            return Pressable{true, [player] { player->finishPlayback(platform::MovieFinishReason::UserExited); }};
    return std::nullopt;
}

// What in `view` (itself or below, front-most last) carries `title`; the last found wins.
void findPressable(const std::shared_ptr<platform::View>& view, const std::string& title, std::optional<Pressable>& found) {
    if (!view || view->isHidden() || view->alpha() <= 0) return;
    if (auto bar = std::dynamic_pointer_cast<platform::NavigationBar>(view)) {
        if (auto top = bar->topItem()) {
            if (auto p = barItemPress(top->leftBarButtonItem(), title)) found = p;
            if (auto p = barItemPress(top->rightBarButtonItem(), title)) found = p;
        }
    } else if (auto toolbar = std::dynamic_pointer_cast<platform::Toolbar>(view)) {
        const auto& items = toolbar->items();
        for (std::size_t i = 0; i < items.size(); ++i)
            if (auto p = barItemPress(items[i], title)) found = Pressable{p->enabled, [toolbar, i] { toolbar->tapItemAtIndex(i); }};
    } else if (auto done = movieDonePress(view, title)) {
        found = done;
    } else if (auto button = std::dynamic_pointer_cast<platform::Button>(view)) {
        if (button->currentTitle() == title)
            found = Pressable{button->isEnabled(), [button] {
                                  button->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
                              }};
    }
    for (const auto& sub : view->subviews()) findPressable(sub, title, found);
}

}  // namespace

bool typeIntoEditorWithKeyboard(const std::string& text, std::string* why) {
    auto focused = platform::Responder::currentFirstResponder();
    bool typed = false;
    if (auto textView = std::dynamic_pointer_cast<platform::TextView>(focused))
        typed = textView->typeText(text);
    else if (auto field = std::dynamic_pointer_cast<platform::TextField>(focused))
        typed = field->typeText(text);
    else if (auto search = std::dynamic_pointer_cast<platform::SearchBar>(focused))
        typed = search->typeText(text);
    else
        return *why = "no text editor has the keyboard", false;
    if (!typed) *why = "the editor refused the text";
    return typed;
}

bool pressTitled(const std::shared_ptr<platform::View>& window, const std::string& title, std::string* why) {
    auto panels = platform::ModalPanel::visiblePanels();
    for (auto it = panels.rbegin(); it != panels.rend(); ++it) {
        auto panel = *it;
        for (long i = 0; i < panel->numberOfButtons(); ++i)
            if (panel->buttonTitleAtIndex(i) == title) return panel->clickButtonAtIndex(i);
    }
    // A showing panel covers the screen: nothing under it can be reached.
    if (!panels.empty()) return *why = "\"" + panels.back()->title() + "\" on the screen has no button \"" + title + "\"", false;
    std::optional<Pressable> found;
    findPressable(window, title, found);
    if (!found) return *why = "nothing on the screen is titled \"" + title + "\"", false;
    if (!found->enabled) return *why = "\"" + title + "\" is disabled", false;
    found->press();
    return true;
}
