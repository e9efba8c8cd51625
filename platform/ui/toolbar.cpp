/*
 * Lays out and paints a row of bar button items and routes taps to them. setItemsAnimated unhooks
 * the old items, keeps the non-null new ones, subscribes to each one's changes to re-lay out and
 * redraw, and adds custom views as subviews. layoutSubviews writes one frame per item into
 * frames_, index-aligned with items_. itemFrameAtIndex, touchesEnded and drawRect read those
 * frames. A touch inside a button's frame runs its action through tapItemAtIndex, while custom
 * views handle their own touches.
 */
#include "platform/ui/toolbar.h"

#include <algorithm>

#include "platform/ui/bar_button_item.h"
#include "platform/ui/current_context.h"
#include "platform/ui/graphics_context.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/touch.h"

namespace platform {

namespace {
// Margin at each end of the bar, in points.
constexpr double kMargin = 6;
// Gap between every pair of adjacent items, spaces included.
constexpr double kGap = 10;
}  // namespace

Toolbar::Toolbar(Rect frame) : View(frame) {
    setAutoresizingMask(ViewAutoresizing::FlexibleWidth);
    setContentMode(ViewContentMode::Redraw);
}

void Toolbar::setItemsAnimated(std::vector<std::shared_ptr<BarButtonItem>> items, bool) {
    for (auto& i : items_) {
        i->setChangeHandler(nullptr);
        // Only custom views still inside this toolbar are removed; one that has moved elsewhere is
        // left alone.
        if (auto& v = i->customView(); v && v->superview().get() == this) v->removeFromSuperview();
    }
    items_.clear();
    for (auto& i : items)
        if (i) items_.push_back(i);
    // Handlers capture a weak pointer, so items never keep the toolbar alive. When the toolbar is
    // not shared-owned the pointer is empty and the handlers do nothing.
    std::weak_ptr<View> weak = weak_from_this().expired() ? std::weak_ptr<View>() : selfView();
    for (auto& i : items_) {
        i->setChangeHandler([weak] {
            if (auto v = weak.lock()) {
                v->setNeedsLayout();
                v->setNeedsDisplay();
            }
        });
        if (auto& v = i->customView()) addSubview(v);
    }
    setNeedsLayout();
    setNeedsDisplay();
}

void Toolbar::layoutSubviews() {
    Rect b = bounds();
    // Every slot starts as an empty rect; spaces keep it.
    frames_.assign(items_.size(), Rect());
    std::vector<double> widths(items_.size(), 0);
    double used = 0;
    int flexible = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        auto& item = items_[i];
        if (item->isSystemItem() && item->systemItem() == BarButtonSystemItem::FlexibleSpace) {
            ++flexible;
            continue;
        }
        // Width precedence: a custom view's current width, a space's set width, a set button
        // width, an image-only button's image width plus 12 (at least 32), then the title's bar
        // button width.
        if (item->customView()) widths[i] = item->customView()->frame().size.width;
        else if (item->isSpace()) widths[i] = item->width();
        else if (item->width() > 0) widths[i] = item->width();
        else if (item->image() && item->title().empty()) widths[i] = std::max(item->image()->size().width + 12, 32.0);
        else widths[i] = barButtonWidth(item->displayTitle());
        used += widths[i];
    }
    // Flexible spaces count as items for gaps. Example: 320 wide, items 60, flexible, 80: spare =
    // 320 - 12 - 140 - 20 = 148.
    double gaps = items_.empty() ? 0 : kGap * double(items_.size() - 1);
    // Never negative, so overfull bars give flexible spaces zero width and run past the right
    // edge.
    double spare = std::max(0.0, b.size.width - 2 * kMargin - used - gaps);
    double x = kMargin;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        auto& item = items_[i];
        double w = widths[i];
        // Flexible spaces split the spare width equally; flexible is at least 1 here because this
        // item is one.
        if (item->isSystemItem() && item->systemItem() == BarButtonSystemItem::FlexibleSpace) w = spare / flexible;
        if (auto& v = item->customView()) {
            Size s = v->frame().size;
            // Custom views keep their size and are centred vertically.
            v->setFrame(Rect(x, (b.size.height - s.height) / 2, s.width, s.height));
            frames_[i] = v->frame();
        } else if (!item->isSpace()) {
            // Buttons are 30 points tall, centred vertically in the bar.
            frames_[i] = Rect(x, (b.size.height - 30) / 2, w, 30);
        }
        // x advances past spaces too, so they take room without getting a frame.
        x += w + kGap;
    }
}

Rect Toolbar::itemFrameAtIndex(std::size_t index) {
    // Lays out first, so the frame reflects the current items and bounds.
    layoutIfNeeded();
    return index < frames_.size() ? frames_[index] : Rect();
}

bool Toolbar::tapItemAtIndex(std::size_t index) {
    if (index >= items_.size() || items_[index]->isSpace() || !items_[index]->isEnabled()) return false;
    items_[index]->sendAction();
    return true;
}

void Toolbar::touchesEnded(const TouchSet& touches, const Event*) {
    if (touches.empty()) return;
    Point p = touches.front()->locationInView(this);
    layoutIfNeeded();
    for (std::size_t i = 0; i < frames_.size(); ++i)
        if (frames_[i].contains(p) && !items_[i]->customView()) {
            tapItemAtIndex(i);
            return;
        }
}

void Toolbar::drawRect(const Rect&) {
    paintBarBackground(bounds(), tint_, barStyle_);
    auto ctx = GraphicsGetCurrentContext();
    if (!ctx) return;
    for (std::size_t i = 0; i < items_.size() && i < frames_.size(); ++i) {
        auto& item = items_[i];
        if (item->isSpace() || item->customView()) continue;
        if (item->image() && item->title().empty()) {
            Size s = item->image()->size();
            Rect f = frames_[i];
            // Image-only items draw at their natural size, centred in the frame, at 0.4 opacity
            // when disabled.
            item->image()->drawInRect(Rect(f.midX() - s.width / 2, f.midY() - s.height / 2, s.width, s.height), item->isEnabled() ? 1 : 0.4);
        } else {
            paintBarButton(frames_[i], item->displayTitle(), tint_, item->isEnabled(), false);
        }
    }
}

void Toolbar::describeAttributes(std::vector<std::string>& out) const {
    std::string s = "items=[";
    bool first = true;
    for (auto& item : items_) {
        // Spaces are left out of the description.
        if (item->isSpace()) continue;
        if (!first) s += ", ";
        first = false;
        s += item->describedTitle();
        if (!item->isEnabled()) s += " (disabled)";
    }
    out.push_back(s + "]");
}

}  // namespace platform
