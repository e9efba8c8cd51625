/*
 * Implements AlertView on top of ModalPanel. The constructor puts the cancel button first, then
 * adds the other titles through addButtonWithTitle. show() presents the panel, and each panel
 * event is passed to the delegate while it lives.
 */
#include "platform/ui/alert_view.h"

#include "platform/ui/label.h"

namespace platform {

AlertView::AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
                     std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles)
    : message_(std::move(message)), delegate_(std::move(delegate)) {
    setTitle(std::move(title));
    // Pushed directly so it holds index 0. With cancel "OK" and other title "Retry", OK is 0 and
    // Retry is 1; with no cancel title, the first other button is 0.
    if (cancelButtonTitle) {
        buttons_.push_back(*cancelButtonTitle);
        cancel_ = 0;
    }
    for (auto& t : otherButtonTitles) addButtonWithTitle(t);
}

void AlertView::show() { present(); }

// The alert views among ModalPanel's visible panels, in the order visiblePanels returns them.
std::vector<std::shared_ptr<AlertView>> AlertView::visibleAlertViews() {
    std::vector<std::shared_ptr<AlertView>> out;
    for (auto& p : visiblePanels())
        if (auto a = std::dynamic_pointer_cast<AlertView>(p)) out.push_back(a);
    return out;
}

// The title and message are wrapped by quoted, so an empty message still shows up in the
// description.
std::string AlertView::panelDescription() const {
    return "AlertView title=" + quoted(title()) + " message=" + quoted(message_) + " buttons=" + buttonsDescription();
}

// The weak delegate is locked per event; if it has been released, the event is dropped.
void AlertView::notifyWillPresent() {
    if (auto d = delegate_.lock()) d->willPresentAlertView(*this);
}
void AlertView::notifyDidPresent() {
    if (auto d = delegate_.lock()) d->didPresentAlertView(*this);
}
void AlertView::notifyClicked(long i) {
    if (auto d = delegate_.lock()) d->alertViewClickedButtonAtIndex(*this, i);
}
void AlertView::notifyWillDismiss(long i) {
    if (auto d = delegate_.lock()) d->alertViewWillDismissWithButtonIndex(*this, i);
}
void AlertView::notifyDidDismiss(long i) {
    if (auto d = delegate_.lock()) d->alertViewDidDismissWithButtonIndex(*this, i);
}

}  // namespace platform
