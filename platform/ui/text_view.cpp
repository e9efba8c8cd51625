/*
 * Keeps the view's text and editing state and runs both through the delegate. becomeFirstResponder
 * and resignFirstResponder ask the delegate first, then set editing_, tell the delegate afterwards
 * and post keyboard notifications. typeText begins editing when needed, asks the delegate about an
 * append at the end of the text, then appends. Each text or font change reruns the word-wrap
 * layout to size the scroll content, and drawRect runs it again to paint inside the same kInset
 * margins.
 */
#include "platform/ui/text_view.h"

#include "platform/foundation/notification_center.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/ui/current_context.h"
#include "platform/ui/graphics_context.h"
#include "platform/ui/label.h"
#include "platform/ui/string_drawing.h"

namespace platform {

namespace {
// Padding in points on every side between the bounds and the text; widths subtract it twice and
// the content height adds it twice.
constexpr double kInset = 8;
}  // namespace

TextView::TextView(Rect frame) : ScrollView(frame) {
    setBackgroundColor(Color::whiteColor());
    setContentMode(ViewContentMode::Redraw);
}

void TextView::setDelegate(std::weak_ptr<TextViewDelegate> d) {
    delegate_ = d;
    // The same object also serves as the scroll-view delegate; an already expired delegate gives
    // an empty scroll delegate.
    ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(d.lock()));
}

void TextView::setText(std::string text) {
    text_ = std::move(text);
    textChanged();
}

void TextView::textChanged() {
    // Wraps to the bounds width less both insets, clamped to 0 for views narrower than 16 points.
    // Height and line limit are 0, so the layout is unbounded. Example: 320 wide wraps at 304, and
    // three lines of 12-point text (line height 15) give content height 45 + 16 = 61.
    double width = bounds().size.width - 2 * kInset;
    auto layout = layoutText(text_, font_, width > 0 ? width : 0, 0, 0, LineBreakMode::WordWrap);
    setContentSize(Size{bounds().size.width, layout.size.height + 2 * kInset});
    setNeedsDisplay();
}

bool TextView::becomeFirstResponder() {
    // Already editing counts as success without asking the delegate again.
    if (editing_) return true;
    if (!canBecomeFirstResponder()) return false;
    // A strong reference keeps the view alive through delegate callbacks; it is empty when the
    // view is not shared-owned.
    auto keep = weak_from_this().lock();
    if (auto d = delegate_.lock(); d && !d->textViewShouldBeginEditing(*this)) return false;
    // If the base refuses, editing_ stays false and no notifications are posted, even though the
    // delegate already agreed.
    if (!ScrollView::becomeFirstResponder()) return false;
    editing_ = true;
    if (auto d = delegate_.lock()) d->textViewDidBeginEditing(*this);
    postKeyboardNotifications(true);
    return true;
}

bool TextView::resignFirstResponder() {
    // When not editing, this is a plain resign with no delegate calls.
    if (!editing_) return ScrollView::resignFirstResponder();
    auto keep = weak_from_this().lock();
    if (auto d = delegate_.lock(); d && !d->textViewShouldEndEditing(*this)) return false;
    // The base result is not checked; once the delegate agrees, editing ends.
    ScrollView::resignFirstResponder();
    editing_ = false;
    if (auto d = delegate_.lock()) d->textViewDidEndEditing(*this);
    postKeyboardNotifications(false);
    return true;
}

bool TextView::typeText(const std::string& text) {
    if (!editing_ && !becomeFirstResponder()) return false;
    auto keep = weak_from_this().lock();
    // An append is an empty range at the end, counted in UTF-16 units: for the text "héllo" the
    // range is {5, 0}.
    Range range{utf16Length(text_), 0};
    if (auto d = delegate_.lock(); d && !d->textViewShouldChangeTextInRangeReplacementText(*this, range, text)) return false;
    text_ += text;
    textChanged();
    if (auto d = delegate_.lock()) d->textViewDidChange(*this);
    NotificationCenter::defaultCenter().post(kTextViewTextDidChangeNotification, platform::pointerCast<void>(keep));
    return true;
}

void TextView::drawRect(const Rect&) {
    auto ctx = GraphicsGetCurrentContext();
    if (!ctx || text_.empty()) return;
    // Height starts at 0 and is taken from the layout, so the drawing area is exactly as tall as
    // the wrapped lines.
    Rect area(kInset, kInset, bounds().size.width - 2 * kInset, 0);
    auto layout = layoutText(text_, font_, area.size.width, 0, 0, LineBreakMode::WordWrap);
    area.size.height = layout.size.height;
    ctx->setFillColor(textColor_);
    drawTextLayout(*ctx, layout, area, font_, alignment_);
}

void TextView::describeAttributes(std::vector<std::string>& out) const {
    out.push_back("text=" + quoted(text_));
    if (editing_) out.push_back("editing");
}

}  // namespace platform
