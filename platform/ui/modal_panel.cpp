/*
 * Keeps the launch-wide record of modal panels and the button bookkeeping that alerts and sheets
 * share. present() adds a panel both to the list of panels now showing and to a capped history,
 * and dismissal removes it from the showing list only; the shared pointers in those lists are what
 * hold a shown panel. clickButtonAtIndex drives a tap in this order: the clicked notification,
 * then dismissal with its will and did notifications. paintModalPanels draws each showing panel,
 * oldest first, as a dimmed screen under a rounded box holding the title and one row per button.
 */
#include "platform/ui/modal_panel.h"

#include <algorithm>
#include <deque>

#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/singletons.h"
#include "platform/ui/graphics_context.h"
#include "platform/ui/label.h"
#include "platform/ui/reader_tap.h"
#include "platform/ui/string_drawing.h"

namespace platform {

namespace {

// Per launch, like the application that shows the panels.
struct Panels {
    // Panels showing now, in the order presented; dismissal erases from here.
    std::vector<std::shared_ptr<ModalPanel>> visible;
    // Every present, oldest at the front; a panel presented again after a dismissal appears twice.
    std::deque<std::shared_ptr<ModalPanel>> shown;
};

// Once the history passes this, present drops from the front, so after 101 presents it holds
// presents 2 to 101.
constexpr std::size_t kMaxShown = 100;

Panels& panels() {
    return *Singletons::instance<Panels>([] { return std::make_shared<Panels>(); });
}

}  // namespace

// Same 284-point width as the box paintModalPanels draws.
ModalPanel::ModalPanel() : View(Rect(0, 0, 284, 141)) {}

long ModalPanel::addButtonWithTitle(std::string title) {
    buttons_.push_back(std::move(title));
    long index = long(buttons_.size()) - 1;
    // firstOther_ is set once, by the first added button that is neither the cancel nor the
    // destructive index at that moment. With cancel_ 0, adding "Cancel" gives 0 and is skipped,
    // and adding "OK" sets firstOther_ to 1.
    if (firstOther_ < 0 && index != cancel_ && index != destructive_) firstOther_ = index;
    return index;
}

std::string ModalPanel::buttonTitleAtIndex(long index) const {
    // An out-of-range index gives an empty string rather than failing.
    if (index < 0 || index >= long(buttons_.size())) return {};
    return buttons_[std::size_t(index)];
}

bool ModalPanel::clickButtonAtIndex(long index) {
    if (!visible_ || index < 0 || index >= long(buttons_.size())) return false;
    // Holds the panel through the delegate calls and its removal from the showing list, even if
    // the delegate drops its own reference.
    auto keep = selfView();
    ReaderTap tap;
    // The delegate hears the click before either dismissal notification.
    notifyClicked(index);
    dismissWithClickedButtonIndexAnimated(index, true);
    return true;
}

bool ModalPanel::clickButtonWithTitle(const std::string& title) {
    // With duplicate titles, the first matching button is clicked.
    auto it = std::find(buttons_.begin(), buttons_.end(), title);
    if (it == buttons_.end()) return false;
    return clickButtonAtIndex(long(it - buttons_.begin()));
}

// The animated flag is ignored; dismissal happens at once.
void ModalPanel::dismissWithClickedButtonIndexAnimated(long index, bool) {
    // A second dismissal of the same panel sends no notifications.
    if (!visible_) return;
    auto keep = selfView();
    notifyWillDismiss(index);
    // Cleared between the two notifications, so willDismiss still sees isVisible() true and
    // didDismiss sees false.
    visible_ = false;
    auto& v = panels().visible;
    // Removes by pointer identity, so only this panel's entries go.
    v.erase(std::remove(v.begin(), v.end(), keep), v.end());
    notifyDidDismiss(index);
}

void ModalPanel::present() {
    // Presenting a panel that is already showing does nothing, so it is never listed twice at
    // once.
    if (visible_) return;
    auto self = platform::pointerCast<ModalPanel>(selfView());
    notifyWillPresent();
    // Set after willPresent, which therefore still sees the panel as not visible.
    visible_ = true;
    auto& p = panels();
    p.visible.push_back(self);
    p.shown.push_back(self);
    while (p.shown.size() > kMaxShown) p.shown.pop_front();
    notifyDidPresent();
}

// Returns a copy, so a caller may dismiss panels while looping over it.
std::vector<std::shared_ptr<ModalPanel>> ModalPanel::visiblePanels() { return panels().visible; }

std::vector<std::shared_ptr<ModalPanel>> ModalPanel::shownPanels() {
    auto& s = panels().shown;
    return {s.begin(), s.end()};
}

// The result is each title as quoted() renders it, joined by ", " inside brackets, with "
// (cancel)" or " (destructive)" after the matching index.
std::string ModalPanel::buttonsDescription() const {
    std::string out = "[";
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        if (i) out += ", ";
        out += quoted(buttons_[i]);
        if (long(i) == cancel_) out += " (cancel)";
        if (long(i) == destructive_) out += " (destructive)";
    }
    return out + "]";
}

void paintModalPanels(GraphicsContext& ctx) {
    // Each panel dims the whole screen again, so a panel shown over another darkens the backdrop
    // further.
    for (auto& panel : ModalPanel::visiblePanels()) {
        // Dim the screen, then a box with the title and one row per button.
        ctx.setFillColor(Color::colorWithWhiteAlpha(0, 0.4));
        ctx.fillRect(Rect(0, 0, 320, 480));
        Font titleFont = Font::boldSystemFontOfSize(17), buttonFont = Font::boldSystemFontOfSize(15);
        double rows = double(panel->numberOfButtons());
        // Height is 20 of top padding, two title lines, 44 per button and 10 at the bottom; with a
        // 20-point line height and 2 buttons that is 20 + 40 + 88 + 10 = 158.
        double h = 20 + titleFont.lineHeight() * 2 + rows * 44 + 10;
        // Centred in the 480-point screen but never above y = 20; a 158-high box sits at y = 161.
        Rect box(18, std::max(20.0, (480 - h) / 2), 284, h);
        ctx.setFillColor(Color::colorWithRedGreenBlueAlpha(0.06, 0.12, 0.33, 0.92));
        ctx.addRoundedRect(box, 10);
        ctx.fillPath();
        ctx.setFillColor(Color::whiteColor());
        // The title is limited to two lines and truncated at the tail.
        auto title = layoutText(panel->title(), titleFont, box.size.width - 20, titleFont.lineHeight() * 2, 2, LineBreakMode::TailTruncation);
        drawTextLayout(ctx, title, Rect(box.origin.x + 10, box.origin.y + 10, box.size.width - 20, title.size.height), titleFont,
                       TextAlignment::Center);
        // Buttons start below the full two-line title space, however short the title is.
        double y = box.origin.y + 20 + titleFont.lineHeight() * 2;
        for (long i = 0; i < panel->numberOfButtons(); ++i, y += 44) {
            // Each row is 38 high within a 44-point step, leaving a 6-point gap.
            Rect button(box.origin.x + 10, y, box.size.width - 20, 38);
            ctx.setFillColor(Color::colorWithWhiteAlpha(1, 0.25));
            ctx.addRoundedRect(button, 6);
            ctx.fillPath();
            ctx.setFillColor(Color::whiteColor());
            // Button titles are kept to one line, truncated at the tail.
            auto text = layoutText(panel->buttonTitleAtIndex(i), buttonFont, button.size.width, 0, 1, LineBreakMode::TailTruncation);
            drawTextLayout(ctx, text, Rect(button.origin.x, button.midY() - text.size.height / 2, button.size.width, text.size.height),
                           buttonFont, TextAlignment::Center);
        }
    }
}

}  // namespace platform
