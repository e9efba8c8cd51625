#include "host/screen_drivers.h"

#include <functional>
#include <optional>

#include "host/screen_cover.h"
#include "platform/device/movie_player_controller.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/modal_panel.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/responder.h"
#include "platform/ui/search_bar.h"
#include "platform/ui/segmented_control.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"
#include "platform/ui/toolbar.h"
#include "platform/ui/web_view.h"

namespace {

// A press waiting to be made: whether it can be made, how, and where on the screen the
// finger would land (a view and a rectangle in its coordinates).
struct Pressable {
    bool enabled = false;
    std::function<void()> press;
    std::shared_ptr<platform::View> at;
    platform::Rect area;
};


// The Done control of a movie playing with full-screen controls in `view`.
std::optional<Pressable> movieDonePress(const std::shared_ptr<platform::View>& view, const std::string& title) {
    if (title != "Done" || !std::dynamic_pointer_cast<platform::MoviePlayerView>(view)) return std::nullopt;
    for (const auto& player : platform::MoviePlayerController::playingPlayers())
        if (player->view() == view && player->controlStyle() == platform::MovieControlStyle::Fullscreen)
            return Pressable{true, [player] { player->finishPlayback(platform::MovieFinishReason::UserExited); }, view,
                             view->bounds()};
    return std::nullopt;
}

// What a control shows the reader: its title, else the name of its image, written bare
// ("down") or as the screen dump writes it ([image "down"]).
bool named(const std::string& shownTitle, const std::shared_ptr<platform::Image>& image, const std::string& title) {
    if (!shownTitle.empty()) return shownTitle == title;
    if (!image || image->accessibilityLabel().empty()) return false;
    const std::string& label = image->accessibilityLabel();
    return title == label || title == platform::describedImageName(*image);
}

std::optional<Pressable> barItemPress(const std::shared_ptr<platform::BarButtonItem>& item, const std::string& title,
                                      const std::shared_ptr<platform::View>& bar, platform::Rect area) {
    if (!item || item->customView() || item->isSpace()) return std::nullopt;
    if (item->displayTitle() != title && !(item->title().empty() && named("", item->image(), title))) return std::nullopt;
    return Pressable{item->isEnabled(), [item] { item->sendAction(); }, bar, area};
}

std::optional<Pressable> segmentPress(const std::shared_ptr<platform::SegmentedControl>& control, const std::string& title) {
    std::optional<Pressable> found;
    const double width = control->numberOfSegments() ? control->bounds().size.width / double(control->numberOfSegments()) : 0;
    for (std::size_t i = 0; i < control->numberOfSegments(); ++i)
        if (named(control->titleForSegmentAtIndex(i), control->imageForSegmentAtIndex(i), title))
            found = Pressable{control->isEnabled() && control->isEnabledForSegmentAtIndex(i),
                              [control, i] { control->tapSegmentAtIndex(i); }, control,
                              platform::Rect(width * double(i), 0, width, control->bounds().size.height)};
    return found;
}

// A submit button of a form on a web page (its place is not laid out: the page's middle).
// The button sends the form that holds it, named by its place in the page: most forms
// have no id.
std::optional<Pressable> submitPress(const std::shared_ptr<platform::WebView>& web, const std::string& title) {
    std::optional<Pressable> found;
    const auto forms = web->page().forms();
    for (std::size_t place = 0; place < forms.size(); ++place)
        for (const auto& button : forms[place].submitButtons)
            if (button.title == title && !found) {
                std::vector<std::pair<std::string, std::string>> values;
                if (button.field) values.push_back(*button.field);
                found = Pressable{true, [web, place, values] { web->submitFormAt(place, values); }, web, web->bounds()};
            }
    return found;
}

// What in `view` (itself or below, front-most last) carries `title` where the reader can
// see it (a control that lies outside the screen cannot be pressed); the last found wins.
void findPressable(const std::shared_ptr<platform::View>& view, const std::string& title, std::optional<Pressable>& found) {
    if (!view || view->isHidden() || view->alpha() <= 0) return;
    auto offer = [&found](std::optional<Pressable> press) {
        if (press && liesOnScreen(*press->at, press->area)) found = std::move(press);
    };
    if (auto bar = std::dynamic_pointer_cast<platform::NavigationBar>(view)) {
        if (auto top = bar->topItem()) {
            if (!bar->backButtonTitle().empty() && bar->backButtonTitle() == title)
                offer(Pressable{true, [bar] { bar->tapBackButton(); }, bar, bar->backButtonFrame()});
            offer(barItemPress(top->leftBarButtonItem(), title, bar, bar->leftButtonFrame()));
            offer(barItemPress(top->rightBarButtonItem(), title, bar, bar->rightButtonFrame()));
        }
    } else if (auto toolbar = std::dynamic_pointer_cast<platform::Toolbar>(view)) {
        const auto& items = toolbar->items();
        for (std::size_t i = 0; i < items.size(); ++i)
            if (auto p = barItemPress(items[i], title, toolbar, toolbar->itemFrameAtIndex(i)))
                offer(Pressable{p->enabled, [toolbar, i] { toolbar->tapItemAtIndex(i); }, toolbar, p->area});
    } else if (auto done = movieDonePress(view, title)) {
        offer(done);
    } else if (auto button = std::dynamic_pointer_cast<platform::Button>(view)) {
        if (named(button->currentTitle(), button->currentImage(), title))
            offer(Pressable{button->isEnabled(),
                            [button] { button->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside); },
                            button, button->bounds()});
    } else if (auto segments = std::dynamic_pointer_cast<platform::SegmentedControl>(view)) {
        offer(segmentPress(segments, title));
    } else if (auto web = std::dynamic_pointer_cast<platform::WebView>(view)) {
        offer(submitPress(web, title));
    }
    for (const auto& sub : view->subviews()) findPressable(sub, title, found);
}

// The view in front of the press's place that would take the finger instead (a dialog over
// the screen), or null when the finger reaches what it presses.
std::shared_ptr<platform::View> coveringView(const std::shared_ptr<platform::View>& window, const Pressable& press) {
    platform::Point middle{press.area.origin.x + press.area.size.width / 2, press.area.origin.y + press.area.size.height / 2};
    auto hit = window->hitTest(press.at->convertPointToView(middle, window.get()), nullptr);
    // Inside the pressed view, or one of the views holding it (a view that takes no touches
    // of its own lets them through): the finger reaches it.
    if (!hit || hit == press.at || hit->isDescendantOfView(press.at.get()) || press.at->isDescendantOfView(hit.get()))
        return nullptr;
    // The view in front that took the finger, as the screen dump names it: its outermost
    // holder below the window.
    while (hit->superview() && hit->superview() != window) hit = hit->superview();
    return hit;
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

bool pressTitled(const std::shared_ptr<platform::View>& window, const ScreenCover& cover, const std::string& title,
                 std::string* why) {
    auto panels = platform::ModalPanel::visiblePanels();
    for (auto it = panels.rbegin(); it != panels.rend(); ++it) {
        auto panel = *it;
        for (long i = 0; i < panel->numberOfButtons(); ++i)
            if (panel->buttonTitleAtIndex(i) == title) return panel->clickButtonAtIndex(i);
    }
    std::optional<Pressable> found;
    findPressable(cover.reach, title, found);
    if (!found) {
        // Beneath what covers the screen, the reader cannot reach it.
        if (cover.covered()) findPressable(window, title, found);
        if (found) return *why = "\"" + title + "\" is under " + cover.name, false;
        if (!panels.empty()) return *why = "\"" + panels.back()->title() + "\" on the screen has no button \"" + title + "\"", false;
        return *why = "nothing on the screen is titled \"" + title + "\"", false;
    }
    if (!found->enabled) return *why = "\"" + title + "\" is disabled", false;
    if (auto in = coveringView(window, *found)) return *why = "\"" + title + "\" is under " + coveringViewName(in), false;
    found->press();
    return true;
}
