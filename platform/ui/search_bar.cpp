/*
 * Implements the search bar's editing, its button drivers and its drawing. Editing follows
 * first-responder status: becomeFirstResponder and resignFirstResponder ask the weakly held
 * delegate, flip editing_, tell the delegate and post keyboard notifications. typeText starts
 * editing first when needed and then appends. Touch handling and drawing both keep a 70-point
 * strip at the right edge for the Cancel button.
 */
#include "platform/ui/search_bar.h"

#include "platform/ui/current_context.h"
#include "platform/ui/graphics_context.h"
#include "platform/ui/label.h"
#include "platform/ui/string_drawing.h"
#include "platform/ui/touch.h"

namespace platform {

SearchBar::SearchBar(Rect frame) : View(frame) {
    setAutoresizingMask(ViewAutoresizing::FlexibleWidth);
    setContentMode(ViewContentMode::Redraw);
}

void SearchBar::setText(std::string text) {
    text_ = std::move(text);
    setNeedsDisplay();
}

bool SearchBar::becomeFirstResponder() {
    if (editing_) return true;
    // keep holds a strong reference to the bar, so it outlives any delegate callback that drops
    // the bar's last other owner.
    auto keep = weak_from_this().lock();
    // Only a delegate that exists and returns false can stop editing; with no delegate, editing
    // goes ahead.
    if (auto d = delegate_.lock(); d && !d->searchBarShouldBeginEditing(*this)) return false;
    // editing_ is set only after the responder chain accepts the bar, so a refusal leaves the bar
    // idle and notifies no one.
    if (!View::becomeFirstResponder()) return false;
    editing_ = true;
    if (auto d = delegate_.lock()) d->searchBarTextDidBeginEditing(*this);
    postKeyboardNotifications(true);
    return true;
}

bool SearchBar::resignFirstResponder() {
    // When the bar is not editing, resigning goes straight to View and the delegate is not asked.
    if (!editing_) return View::resignFirstResponder();
    auto keep = weak_from_this().lock();
    if (auto d = delegate_.lock(); d && !d->searchBarShouldEndEditing(*this)) return false;
    // The base result is ignored: once the delegate agrees, editing ends anyway.
    View::resignFirstResponder();
    editing_ = false;
    if (auto d = delegate_.lock()) d->searchBarTextDidEndEditing(*this);
    postKeyboardNotifications(false);
    return true;
}

bool SearchBar::typeText(const std::string& text) {
    if (!editing_ && !becomeFirstResponder()) return false;
    auto keep = weak_from_this().lock();
    // The range is empty and sits at the end of the text, counted in UTF-16 units. For example,
    // "ab" gives {2, 0}, so typed text always appends.
    Range range{utf16Length(text_), 0};
    if (auto d = delegate_.lock(); d && !d->searchBarShouldChangeTextInRangeReplacementText(*this, range, text)) return false;
    text_ += text;
    setNeedsDisplay();
    // The delegate gets the whole new text, not just the typed part.
    if (auto d = delegate_.lock()) d->searchBarTextDidChange(*this, text_);
    return true;
}

void SearchBar::tapSearchButton() {
    auto keep = weak_from_this().lock();
    if (auto d = delegate_.lock()) d->searchBarSearchButtonClicked(*this);
}

bool SearchBar::tapCancelButton() {
    if (!showsCancel_) return false;
    auto keep = weak_from_this().lock();
    if (auto d = delegate_.lock()) d->searchBarCancelButtonClicked(*this);
    return true;
}

void SearchBar::touchesEnded(const TouchSet& touches, const Event*) {
    if (touches.empty()) return;
    Point p = touches.front()->locationInView(this);
    // With Cancel shown, a touch more than 70 points left of... rather, within the right 70 points
    // hits Cancel: a 320-wide bar takes x > 250. Every other touch starts editing.
    if (showsCancel_ && p.x > bounds().maxX() - 70) tapCancelButton();
    else becomeFirstResponder();
}

void SearchBar::drawRect(const Rect&) {
    auto ctx = GraphicsGetCurrentContext();
    if (!ctx) return;
    Rect b = bounds();
    paintBarBackground(b, tint_, barStyle_);
    double right = showsCancel_ ? 70 : 0;
    // The field is 30 points tall with its top 37 points above the bottom edge. It is inset 6
    // points on each side and gives up 70 more for Cancel, so a 320-wide bar with Cancel gets a
    // 238-wide field.
    Rect field(b.origin.x + 6, b.maxY() - 37, b.size.width - 12 - right, 30);
    ctx->setFillColor(Color::whiteColor());
    ctx->addRoundedRect(field, 15);
    ctx->fillPath();
    if (showsCancel_) paintBarButton(Rect(b.maxX() - 66, field.origin.y, 60, 30), "Cancel", tint_, true, false);
    Font f = Font::systemFontOfSize(14);
    // The placeholder shows, in light gray, only while the text is empty.
    const std::string& shown = text_.empty() ? placeholder_ : text_;
    ctx->setFillColor(text_.empty() ? Color::colorWithWhiteAlpha(0.7, 1) : Color::blackColor());
    // The text gets one line, tail-truncated, with 15 points of padding on each side, and is
    // centred vertically in the field.
    auto layout = layoutText(shown, f, field.size.width - 30, 0, 1, LineBreakMode::TailTruncation);
    drawTextLayout(*ctx, layout, Rect(field.origin.x + 15, field.midY() - layout.size.height / 2, field.size.width - 30, layout.size.height),
                   f, TextAlignment::Left);
}

void SearchBar::describeAttributes(std::vector<std::string>& out) const {
    out.push_back("text=" + quoted(text_));
    // The placeholder is listed only while it is the visible string.
    if (text_.empty() && !placeholder_.empty()) out.push_back("placeholder=" + quoted(placeholder_));
    if (!prompt_.empty()) out.push_back("prompt=" + quoted(prompt_));
    if (showsCancel_) out.push_back("cancel");
    if (editing_) out.push_back("editing");
}

}  // namespace platform
