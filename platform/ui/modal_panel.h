// ModalPanel: what alerts and action sheets share: a title, a list of buttons with a
// cancel (and, for sheets, a destructive) button, showing over the whole screen until a
// button is clicked, and the record of every panel shown, for tests and the host.
//
// A shown panel is kept alive by the application until it is dismissed, as on the phone.
// The click drivers (clickButtonAtIndex, clickButtonWithTitle) stand in for the user's tap
// (in the reader's tap, reader_tap.h).
//
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/view.h"

namespace platform {

class GraphicsContext;

class ModalPanel : public View {
public:
    ModalPanel();

    const std::string& title() const { return title_; }
    void setTitle(std::string t) { title_ = std::move(t); }
    long addButtonWithTitle(std::string title);
    // Empty for an index out of range.
    std::string buttonTitleAtIndex(long index) const;
    long numberOfButtons() const { return long(buttons_.size()); }
    // -1 when there is none.
    long cancelButtonIndex() const { return cancel_; }
    void setCancelButtonIndex(long i) { cancel_ = i; }
    long firstOtherButtonIndex() const { return firstOther_; }
    bool isVisible() const { return visible_; }

    // The user's tap on a button: the delegate hears the click, then the dismissal.
    // False (nothing happens) when the panel is not showing or there is no such button.
    bool clickButtonAtIndex(long index);
    bool clickButtonWithTitle(const std::string& title);
    void dismissWithClickedButtonIndexAnimated(long index, bool animated);

    // Showing now, oldest first; and every panel shown since launch (the last 100).
    static std::vector<std::shared_ptr<ModalPanel>> visiblePanels();
    static std::vector<std::shared_ptr<ModalPanel>> shownPanels();

    // One line for the screen dump: kind, title, message, buttons.
    virtual std::string panelDescription() const = 0;

protected:
    void present();
    virtual void notifyWillPresent() {}
    virtual void notifyDidPresent() {}
    virtual void notifyClicked(long index) {}
    virtual void notifyWillDismiss(long index) {}
    virtual void notifyDidDismiss(long index) {}
    std::string buttonsDescription() const;

    std::vector<std::string> buttons_;
    long cancel_ = -1;
    long destructive_ = -1;
    long firstOther_ = -1;

private:
    std::string title_;
    bool visible_ = false;
};

// Paints the showing panels over the screen (used by render()).
void paintModalPanels(GraphicsContext& context);

}  // namespace platform
