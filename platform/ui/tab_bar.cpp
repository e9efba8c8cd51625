/*
 * Keeps the tab items and the selected item, and gives each item an equal share of the bar's
 * width. It maps a touch to one of those slots and routes the tap to the delegate, or selects the
 * item when there is no delegate. Each item gets a change handler that redraws the bar through a
 * weak reference, so the item does not keep the bar alive. The selected item is matched by pointer
 * identity, both when drawing and when describing.
 */
#include "platform/ui/tab_bar.h"

#include <algorithm>

#include "platform/ui/current_context.h"
#include "platform/ui/graphics_context.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/string_drawing.h"
#include "platform/ui/tab_bar_item.h"
#include "platform/ui/touch.h"

namespace platform {

TabBar::TabBar(Rect frame) : View(frame) {
    // The bar keeps its place at the bottom of its superview, and its width stretches with it.
    setAutoresizingMask(ViewAutoresizing::FlexibleWidth | ViewAutoresizing::FlexibleTopMargin);
    setContentMode(ViewContentMode::Redraw);
}

void TabBar::setItemsAnimated(std::vector<std::shared_ptr<TabBarItem>> items, bool) {
    // The old items' handlers are cleared first, so removed items no longer redraw this bar.
    for (auto& i : items_) i->setChangeHandler(nullptr);
    items_.clear();
    // Null entries are dropped. Duplicate entries are kept.
    for (auto& i : items)
        if (i) items_.push_back(i);
    // When no shared pointer owns the bar yet, the handlers get an empty weak pointer and never
    // trigger a redraw.
    std::weak_ptr<View> weak = weak_from_this().expired() ? std::weak_ptr<View>() : selfView();
    for (auto& i : items_)
        i->setChangeHandler([weak] {
            if (auto v = weak.lock()) v->setNeedsDisplay();
        });
    // A selection that is not in the new list is dropped.
    if (selected_ && std::find(items_.begin(), items_.end(), selected_) == items_.end()) selected_.reset();
    setNeedsDisplay();
}

void TabBar::setSelectedItem(std::shared_ptr<TabBarItem> item) {
    // The item is not checked against items_. An item that is not in the list matches no slot, so
    // nothing is highlighted.
    selected_ = std::move(item);
    setNeedsDisplay();
}

Rect TabBar::itemFrameAtIndex(std::size_t index) const {
    if (index >= items_.size()) return Rect();
    // Worked example: 320 points and 4 items give 80-point slots, so item 2 spans x 160 to 240.
    double w = bounds().size.width / double(items_.size());
    return Rect(w * double(index), 0, w, bounds().size.height);
}

bool TabBar::tapItemAtIndex(std::size_t index) {
    if (index >= items_.size() || !items_[index]->isEnabled()) return false;
    // Keeps the bar alive for the length of the delegate call, if a shared pointer owns it.
    auto keep = weak_from_this().lock();
    auto item = items_[index];
    // With a live delegate, the bar leaves selection to the delegate. Without one, the bar selects
    // the item itself.
    if (auto d = delegate_.lock()) d->tabBarDidSelectItem(*this, *item);
    else setSelectedItem(item);
    return true;
}

void TabBar::touchesEnded(const TouchSet& touches, const Event*) {
    if (touches.empty() || items_.empty()) return;
    // Only the first touch is hit-tested. A touch that falls outside every slot does nothing.
    Point p = touches.front()->locationInView(this);
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (itemFrameAtIndex(i).contains(p)) {
            tapItemAtIndex(i);
            return;
        }
}

void TabBar::drawRect(const Rect&) {
    auto ctx = GraphicsGetCurrentContext();
    if (!ctx) return;
    Rect b = bounds();
    // The clip is saved and restored, so the gradient is limited to the bounds while the items
    // drawn later are not clipped. The gradient runs from dark gray at the top to black at the
    // bottom.
    ctx->saveGState();
    ctx->clipToRect(b);
    ctx->drawLinearGradient(Gradient::create({Color::colorWithWhiteAlpha(0.22, 1), Color::blackColor()}), {0, 0}, {0, b.size.height}, 3);
    ctx->restoreGState();
    Font titleFont = Font::boldSystemFontOfSize(10);
    for (std::size_t i = 0; i < items_.size(); ++i) {
        auto& item = items_[i];
        Rect f = itemFrameAtIndex(i);
        bool selected = item == selected_;
        if (selected) {
            ctx->setFillColor(Color::colorWithWhiteAlpha(1, 0.15));
            ctx->addRoundedRect(f.inset(2, 2), 4);
            ctx->fillPath();
        }
        // The icon is a 30-point square, centred, 4 points below the top. Without an image, an
        // 18-point placeholder square is filled instead.
        Rect icon(f.midX() - 15, f.origin.y + 4, 30, 30);
        if (auto& img = item->image()) img->drawInRect(rectForContentMode(ViewContentMode::ScaleAspectFit, icon, img->size()));
        else {
            ctx->setFillColor(selected ? Color::colorWithRedGreenBlueAlpha(0.2, 0.6, 1, 1) : Color::colorWithWhiteAlpha(0.6, 1));
            ctx->fillRect(icon.inset(6, 6));
        }
        ctx->setFillColor(selected ? Color::whiteColor() : Color::colorWithWhiteAlpha(0.6, 1));
        // The title gets the slot width less 2 points on each side. It is cut at the tail and sits
        // 2 points above the bottom.
        auto layout = layoutText(item->title(), titleFont, f.size.width - 4, 0, 1, LineBreakMode::TailTruncation);
        drawTextLayout(*ctx, layout, Rect(f.origin.x + 2, f.maxY() - layout.size.height - 2, f.size.width - 4, layout.size.height),
                       titleFont, TextAlignment::Center);
        if (auto& badge = item->badgeValue()) {
            Font badgeFont = Font::boldSystemFontOfSize(11);
            // The badge is at least 18 points wide, otherwise its text width plus 10. For example,
            // text 20 wide gives 30. With a height of 18 and a radius of 9, the ends are fully
            // round.
            double w = std::max(18.0, textWidth(*badge, badgeFont) + 10);
            Rect r(f.midX() + 6, f.origin.y + 2, w, 18);
            ctx->setFillColor(Color::redColor());
            ctx->addRoundedRect(r, 9);
            ctx->fillPath();
            ctx->setFillColor(Color::whiteColor());
            auto text = layoutText(*badge, badgeFont, w, 0, 1, LineBreakMode::Clip);
            drawTextLayout(*ctx, text, Rect(r.origin.x, r.midY() - text.size.height / 2, w, text.size.height), badgeFont,
                           TextAlignment::Center);
        }
    }
}

void TabBar::describeAttributes(std::vector<std::string>& out) const {
    // Builds items=[...] with each title quoted, a * after the selected item, and the badge value
    // in parentheses.
    std::string items = "items=[";
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (i) items += ", ";
        items += quoted(items_[i]->title());
        if (items_[i] == selected_) items += "*";
        if (auto& b = items_[i]->badgeValue()) items += "(" + *b + ")";
    }
    out.push_back(items + "]");
}

}  // namespace platform
