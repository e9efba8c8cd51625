/*
 * Implements TextField's editing session, its text drivers and its drawing. becomeFirstResponder
 * and resignFirstResponder bracket a session: each asks the weakly held delegate first, flips
 * editing_, tells the delegate, sends the control event and posts the keyboard's show or hide
 * pair. typeText, pressReturn and tapClearButton pass through the same kind of delegate check.
 * Every text change they make ends in changed(), while setText only redraws. drawRect and
 * describeAttributes both read shownText, so a secure field is masked in both.
 */
#include "platform/ui/text_field.h"

#include "platform/foundation/notification_center.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/ui/current_context.h"
#include "platform/ui/graphics_context.h"
#include "platform/ui/label.h"
#include "platform/ui/string_drawing.h"

namespace platform {

TextField::TextField(Rect frame) : Control(frame) { setContentMode(ViewContentMode::Redraw); }

void TextField::setText(std::string text) {
    text_ = std::move(text);
    setNeedsDisplay();
}

// Shared tail of each driver-made change. The notification's object is the field itself, or null
// when no shared_ptr owns it, since weak_from_this then locks to empty.
void TextField::changed() {
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEvent::EditingChanged);
    NotificationCenter::defaultCenter().post(kTextFieldTextDidChangeNotification,
                                             platform::pointerCast<void>(weak_from_this().lock()));
}

// Calling this again while editing returns true at once, so delegate calls, events and keyboard
// notifications happen only on the step into editing.
bool TextField::becomeFirstResponder() {
    if (editing_) return true;
    if (!canBecomeFirstResponder()) return false;
    // The strong reference keeps the field alive through delegate callbacks that might drop its
    // last outside owner.
    auto keep = weak_from_this().lock();
    if (auto d = delegate_.lock(); d && !d->textFieldShouldBeginEditing(*this)) return false;
    if (!Control::becomeFirstResponder()) return false;
    editing_ = true;
    // The text is emptied after the responder change but before didBegin, so the delegate already
    // sees it empty; no EditingChanged or text notification is sent for this.
    if (clearsOnBegin_) text_.clear();
    if (auto d = delegate_.lock()) d->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(ControlEvent::EditingDidBegin);
    postKeyboardNotifications(true);
    setNeedsDisplay();
    return true;
}

bool TextField::resignFirstResponder() {
    // When not editing, only the base responder logic runs, with no delegate call, event or
    // keyboard notification.
    if (!editing_) return Control::resignFirstResponder();
    auto keep = weak_from_this().lock();
    if (auto d = delegate_.lock(); d && !d->textFieldShouldEndEditing(*this)) return false;
    // The base result is ignored: once the delegate agrees, the session always ends and true is
    // returned.
    Control::resignFirstResponder();
    editing_ = false;
    if (auto d = delegate_.lock()) d->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(ControlEvent::EditingDidEnd);
    postKeyboardNotifications(false);
    setNeedsDisplay();
    return true;
}

bool TextField::typeText(const std::string& text) {
    // A field not yet editing first tries to begin; if that is refused, nothing is typed and false
    // is returned.
    if (!editing_ && !becomeFirstResponder()) return false;
    auto keep = weak_from_this().lock();
    // Typing always inserts at the end, replacing nothing, with the location counted in UTF-16
    // units; for the text "héllo" the location is 5.
    Range range{utf16Length(text_), 0};
    if (auto d = delegate_.lock(); d && !d->textFieldShouldChangeCharactersInRangeReplacementString(*this, range, text)) return false;
    text_ += text;
    changed();
    return true;
}

bool TextField::pressReturn() {
    if (!editing_) return false;
    auto keep = weak_from_this().lock();
    bool answer = true;
    // Without a delegate the answer is true. EditingDidEndOnExit is sent whatever the delegate
    // answers, and editing does not end here.
    if (auto d = delegate_.lock()) answer = d->textFieldShouldReturn(*this);
    sendActionsForControlEvents(ControlEvent::EditingDidEndOnExit);
    return answer;
}

// Works whether or not the field is editing.
bool TextField::tapClearButton() {
    auto keep = weak_from_this().lock();
    if (auto d = delegate_.lock(); d && !d->textFieldShouldClear(*this)) return false;
    text_.clear();
    changed();
    return true;
}

std::string TextField::shownText() const {
    if (!traits_.secureTextEntry) return text_;
    std::string dots;
    // One mask sequence per code point rather than per byte, so "héllo" gives five of them.
    for (std::size_t i = 0, n = characterCount(text_); i < n; ++i) dots += "\xE2\x80\xA2";
    return dots;
}

void TextField::drawRect(const Rect&) {
    auto ctx = GraphicsGetCurrentContext();
    if (!ctx) return;
    Rect b = bounds();
    switch (borderStyle_) {
        case TextBorderStyle::RoundedRect:
            ctx->setFillColor(Color::whiteColor());
            ctx->setStrokeColor(Color::colorWithWhiteAlpha(0.6, 1));
            ctx->addRoundedRect(b.inset(0.5, 0.5), 7);
            ctx->drawPath(PathDrawingMode::FillStroke);
            break;
        case TextBorderStyle::Line:
        case TextBorderStyle::Bezel:
            ctx->setStrokeColor(borderStyle_ == TextBorderStyle::Line ? Color::blackColor() : Color::grayColor());
            ctx->strokeRect(b.inset(0.5, 0.5));
            break;
        default: break;
    }
    bool empty = text_.empty();
    // The placeholder shows only while text_ is empty, drawn in light gray, and is never masked.
    const std::string& shown = empty ? placeholder_ : shownText();
    if (shown.empty()) return;
    ctx->setFillColor(empty ? Color::colorWithWhiteAlpha(0.7, 1) : textColor_);
    // Bordered styles keep 8 points clear on the left and right. The text is laid out as one
    // tail-truncated line and centred vertically in that area.
    Rect area = b.inset(borderStyle_ == TextBorderStyle::None ? 0 : 8, 0);
    auto layout = layoutText(shown, font_, area.size.width, 0, 1, LineBreakMode::TailTruncation);
    drawTextLayout(*ctx, layout, Rect(area.origin.x, area.midY() - layout.size.height / 2, area.size.width, layout.size.height),
                   font_, alignment_);
}

void TextField::describeAttributes(std::vector<std::string>& out) const {
    // Goes through shownText, so a secure field's text never reaches the description.
    out.push_back("text=" + quoted(shownText()));
    if (text_.empty() && !placeholder_.empty()) out.push_back("placeholder=" + quoted(placeholder_));
    if (editing_) out.push_back("editing");
}

}  // namespace platform
