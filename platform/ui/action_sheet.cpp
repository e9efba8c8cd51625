/*
 * Implements ActionSheet on top of ModalPanel. The constructor lays out buttons_ and records the
 * destructive and cancel indexes; showing goes through ModalPanel::present. Each panel event is
 * then forwarded to the delegate, if the delegate still exists.
 */
#include "platform/ui/action_sheet.h"

#include "platform/ui/label.h"

namespace platform {

ActionSheet::ActionSheet(std::string title, std::weak_ptr<ActionSheetDelegate> delegate,
                         std::optional<std::string> cancelButtonTitle, std::optional<std::string> destructiveButtonTitle,
                         std::vector<std::string> otherButtonTitles)
    : delegate_(std::move(delegate)) {
    setTitle(std::move(title));
    // Pushed straight onto buttons_ before any other button, so it takes index 0. Example:
    // destructive "Delete", others "A" and "B", cancel "Cancel" give indexes 0, 1, 2 and 3, with
    // cancel_ set to 3.
    if (destructiveButtonTitle) {
        buttons_.push_back(*destructiveButtonTitle);
        destructive_ = 0;
    }
    for (auto& t : otherButtonTitles) addButtonWithTitle(t);
    // Added after every other button, so its index is the last one; with no other buttons it gets
    // index 0.
    if (cancelButtonTitle) {
        buttons_.push_back(*cancelButtonTitle);
        cancel_ = long(buttons_.size()) - 1;
    }
}

// Only a weak reference to the view is kept, so shownInView() returns null once that view has been
// released.
void ActionSheet::showInView(const std::shared_ptr<View>& view) {
    shownIn_ = view;
    present();
}

// Keeps only the action sheets among ModalPanel's visible panels, in the order visiblePanels
// returns them.
std::vector<std::shared_ptr<ActionSheet>> ActionSheet::visibleActionSheets() {
    std::vector<std::shared_ptr<ActionSheet>> out;
    for (auto& p : visiblePanels())
        if (auto a = std::dynamic_pointer_cast<ActionSheet>(p)) out.push_back(a);
    return out;
}

std::string ActionSheet::panelDescription() const {
    return "ActionSheet title=" + quoted(title()) + " buttons=" + buttonsDescription();
}

// Each notify hook locks the weak delegate anew on every call. If the delegate has been released,
// the event simply goes unheard.
void ActionSheet::notifyWillPresent() {
    if (auto d = delegate_.lock()) d->willPresentActionSheet(*this);
}
void ActionSheet::notifyDidPresent() {
    if (auto d = delegate_.lock()) d->didPresentActionSheet(*this);
}
void ActionSheet::notifyClicked(long i) {
    if (auto d = delegate_.lock()) d->actionSheetClickedButtonAtIndex(*this, i);
}
void ActionSheet::notifyWillDismiss(long i) {
    if (auto d = delegate_.lock()) d->actionSheetWillDismissWithButtonIndex(*this, i);
}
void ActionSheet::notifyDidDismiss(long i) {
    if (auto d = delegate_.lock()) d->actionSheetDidDismissWithButtonIndex(*this, i);
}

}  // namespace platform
