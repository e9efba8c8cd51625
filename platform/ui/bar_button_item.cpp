/*
 * Implements bar button items. Each constructor sets one kind of content: a title, an image, a
 * system item or a custom view. displayTitle and describedTitle work out the shown text from
 * whichever of these is set. sendAction runs the stored action on a tap. The target is held weakly
 * next to a flag, so an action given with a target that has since died is dropped, while one set
 * through setAction always runs.
 */
#include "platform/ui/bar_button_item.h"

#include "platform/ui/image.h"
#include "platform/ui/label.h"

namespace platform {

namespace {
// Text items get words and icon or space items get bracketed names, so a screen dump can still
// tell the buttons apart.
const char* systemTitle(BarButtonSystemItem item) {
    switch (item) {
        case BarButtonSystemItem::Done: return "Done";
        case BarButtonSystemItem::Cancel: return "Cancel";
        case BarButtonSystemItem::Edit: return "Edit";
        case BarButtonSystemItem::Save: return "Save";
        case BarButtonSystemItem::Add: return "[add]";
        case BarButtonSystemItem::FlexibleSpace: return "[flexible space]";
        case BarButtonSystemItem::FixedSpace: return "[fixed space]";
        case BarButtonSystemItem::Compose: return "[compose]";
        case BarButtonSystemItem::Reply: return "[reply]";
        case BarButtonSystemItem::Action: return "[action]";
        case BarButtonSystemItem::Organize: return "[organize]";
        case BarButtonSystemItem::Bookmarks: return "[bookmarks]";
        case BarButtonSystemItem::Search: return "[search]";
        case BarButtonSystemItem::Refresh: return "[refresh]";
        case BarButtonSystemItem::Stop: return "[stop]";
        case BarButtonSystemItem::Camera: return "[camera]";
        case BarButtonSystemItem::Trash: return "[trash]";
        case BarButtonSystemItem::Play: return "[play]";
        case BarButtonSystemItem::Pause: return "[pause]";
        case BarButtonSystemItem::Rewind: return "[rewind]";
        case BarButtonSystemItem::FastForward: return "[fast forward]";
    }
    // Reached only for a value outside the enumerators, such as an integer cast to the enum.
    return "";
}
}  // namespace

BarButtonItem::BarButtonItem(std::string title, BarButtonItemStyle style) : style_(style) { setTitle(std::move(title)); }

BarButtonItem::BarButtonItem(std::shared_ptr<Image> image, BarButtonItemStyle style) : style_(style) { setImage(std::move(image)); }

BarButtonItem::BarButtonItem(BarButtonSystemItem item) : style_(BarButtonItemStyle::Bordered), system_(true), systemItem_(item) {
    // Only the Done system item takes the Done style; every other system item stays Bordered.
    if (item == BarButtonSystemItem::Done) style_ = BarButtonItemStyle::Done;
}

BarButtonItem::BarButtonItem(std::shared_ptr<View> customView) : customView_(std::move(customView)) {}

bool BarButtonItem::isSpace() const {
    return system_ && (systemItem_ == BarButtonSystemItem::FlexibleSpace || systemItem_ == BarButtonSystemItem::FixedSpace);
}

std::string BarButtonItem::displayTitle() const {
    // A title set on the item wins over its system name: a Save system item given the title
    // "Store" shows "Store".
    if (!title().empty()) return title();
    if (system_) return systemTitle(systemItem_);
    if (image()) return "[image]";
    if (customView_) return "[custom view]";
    return "";
}

std::string BarButtonItem::describedTitle() const {
    // An image-only item is described by its image's name rather than by a quoted "[image]".
    if (title().empty() && !system_ && image()) return describedImageName(*image());
    return quoted(displayTitle());
}

void BarButtonItem::setTargetAction(const std::shared_ptr<void>& target, Action action) {
    target_ = target;
    // An expired weak_ptr and one never set look alike, so the flag remembers whether a target was
    // given. A null target counts as none, and its action always runs.
    hasTarget_ = bool(target);
    action_ = std::move(action);
}

void BarButtonItem::setAction(Action action) {
    target_.reset();
    hasTarget_ = false;
    action_ = std::move(action);
}

void BarButtonItem::sendAction() {
    if (!isEnabled() || !action_) return;
    if (hasTarget_ && target_.expired()) return;  // the target is gone: the tap goes nowhere
    // Keeps the item alive while its action runs, in case the action drops the last owner. This is
    // null when the item is not owned by a shared_ptr.
    auto keep = weak_from_this().lock();
    // Runs a copy, so the action may replace or clear action_ without destroying the function that
    // is running.
    auto action = action_;
    action(*this);
}

}  // namespace platform
