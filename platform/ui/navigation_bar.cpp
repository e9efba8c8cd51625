/*
 * Runs the navigation bar's item stack, layout, painting, touch handling and screen-dump
 * attributes, along with painting helpers that toolbars share. Every stack change (set, push, pop)
 * goes through watchItems, which gives each item a change handler and marks layout and display
 * dirty. layoutSubviews, through placeTopItem, computes the back, left, right and title frames and
 * the custom views to show; drawRect and touchesEnded read those frames, so they follow the last
 * layout. The weakly held delegate may refuse pushes and back-button pops.
 */
#include "platform/ui/navigation_bar.h"

#include <algorithm>

#include "platform/foundation/pointer_cast.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/current_context.h"
#include "platform/ui/graphics_context.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/string_drawing.h"
#include "platform/ui/touch.h"

namespace platform {

namespace {
const Font kButtonFont = Font::boldSystemFontOfSize(12);
const Font kTitleFont = Font::boldSystemFontOfSize(20);

Color defaultTint() { return Color::colorWithRedGreenBlueAlpha(0.43, 0.52, 0.64, 1); }

// Moves each RGB channel toward the grey level white by the fraction amount and keeps alpha; a
// channel of 0.43 mixed toward 1 by 0.35 becomes 0.43 + 0.57 × 0.35 = 0.6295.
Color mix(const Color& c, double white, double amount) {
    auto v = c.rgba();
    auto m = [&](double x) { return x + (white - x) * amount; };
    return Color::colorWithRedGreenBlueAlpha(m(v[0]), m(v[1]), m(v[2]), v[3]);
}
}  // namespace

// Title width plus 20 of padding, but at least 32, so an empty title gives 32.
double barButtonWidth(const std::string& title) { return std::max(textWidth(title, kButtonFont) + 20, 32.0); }

void paintBarBackground(const Rect& b, const std::optional<Color>& tint, BarStyle style) {
    auto ctx = GraphicsGetCurrentContext();
    if (!ctx) return;
    // A tint wins over the style; without one, only Default uses the blue-grey and both black
    // styles paint black.
    Color base = tint ? *tint : style == BarStyle::Default ? defaultTint() : Color::blackColor();
    ctx->saveGState();
    ctx->clipToRect(b);
    // Lighter at the top, fading to the base colour at the bottom; the clip is saved and restored
    // so it does not reach later drawing.
    ctx->drawLinearGradient(Gradient::create({mix(base, 1, 0.35), base}), {0, b.minY()}, {0, b.maxY()}, 3);
    ctx->restoreGState();
}

void paintBarButton(const Rect& f, const std::string& title, const std::optional<Color>& tint, bool enabled, bool backArrow) {
    auto ctx = GraphicsGetCurrentContext();
    // Without a context, or with an empty frame, nothing is drawn.
    if (!ctx || f.isEmpty()) return;
    // Buttons are the bar colour moved a quarter of the way toward black, so they read darker than
    // the bar.
    Color base = mix(tint ? *tint : defaultTint(), 0, 0.25);
    ctx->setFillColor(base);
    // With a back arrow the rounded body starts 8 points in, and the triangle fills the left 12
    // points, overlapping it.
    ctx->addRoundedRect(backArrow ? Rect(f.origin.x + 8, f.origin.y, f.size.width - 8, f.size.height) : f, 5);
    ctx->fillPath();
    if (backArrow) {
        ctx->moveToPoint(f.origin.x, f.midY());
        ctx->addLineToPoint(f.origin.x + 12, f.origin.y);
        ctx->addLineToPoint(f.origin.x + 12, f.maxY());
        ctx->closePath();
        ctx->fillPath();
    }
    // Disabled titles are drawn at 40% white.
    ctx->setFillColor(enabled ? Color::whiteColor() : Color::colorWithWhiteAlpha(1, 0.4));
    Rect text = backArrow ? Rect(f.origin.x + 8, f.origin.y, f.size.width - 8, f.size.height) : f;
    // The title gets 4 points of inset on each side and one line, truncated at the tail.
    auto layout = layoutText(title, kButtonFont, text.size.width - 8, 0, 1, LineBreakMode::TailTruncation);
    drawTextLayout(*ctx, layout, Rect(text.origin.x + 4, text.midY() - layout.size.height / 2, text.size.width - 8, layout.size.height),
                   kButtonFont, TextAlignment::Center);
}

NavigationBar::NavigationBar(Rect frame) : View(frame) {
    setAutoresizingMask(ViewAutoresizing::FlexibleWidth);
    setContentMode(ViewContentMode::Redraw);
}

void NavigationBar::itemChanged() {
    setNeedsLayout();
    setNeedsDisplay();
}

void NavigationBar::watchItems() {
    // Before a shared pointer owns the bar, weak_from_this is expired and the handlers get an
    // empty pointer that never locks. The weak capture keeps items from holding the bar alive.
    std::weak_ptr<View> weak = weak_from_this().expired() ? std::weak_ptr<View>() : selfView();
    for (auto& item : items_)
        item->setChangeHandler([weak] {
            // An item's change only re-lays out and redraws the bar while the bar still exists.
            if (auto bar = platform::pointerCast<NavigationBar>(weak.lock())) bar->itemChanged();
        });
    itemChanged();
}

void NavigationBar::setItemsAnimated(std::vector<std::shared_ptr<NavigationItem>> items, bool) {
    items_.clear();
    // Null items are dropped.
    for (auto& i : items)
        if (i) items_.push_back(i);
    watchItems();
}

void NavigationBar::pushNavigationItemAnimated(std::shared_ptr<NavigationItem> item, bool) {
    if (!item) return;
    // Keeps the bar alive while the delegate runs.
    auto keep = weak_from_this().lock();
    auto d = delegate_.lock();
    // The delegate may refuse; with no delegate the push goes ahead.
    if (d && !d->navigationBarShouldPushItem(*this, *item)) return;
    items_.push_back(item);
    watchItems();
    if (d) d->navigationBarDidPushItem(*this, *item);
}

std::shared_ptr<NavigationItem> NavigationBar::popNavigationItemAnimated(bool) {
    if (items_.empty()) return nullptr;
    auto keep = weak_from_this().lock();
    auto item = items_.back();
    items_.pop_back();
    // The popped item's handler is cleared, so later changes to that item no longer redraw this
    // bar.
    item->setChangeHandler(nullptr);
    watchItems();
    // Popping here does not consult navigationBarShouldPopItem; only tapBackButton asks it.
    if (auto d = delegate_.lock()) d->navigationBarDidPopItem(*this, *item);
    return item;
}

std::shared_ptr<NavigationItem> NavigationBar::topItem() const { return items_.empty() ? nullptr : items_.back(); }

std::shared_ptr<NavigationItem> NavigationBar::backItem() const {
    return items_.size() < 2 ? nullptr : items_[items_.size() - 2];
}

std::string NavigationBar::backButtonTitle() const {
    auto top = topItem();
    auto back = backItem();
    // There is no back button with fewer than two items, or when the top item hides it or has its
    // own left button.
    if (!top || !back || top->hidesBackButton() || top->leftBarButtonItem()) return {};
    if (back->backBarButtonItem() && !back->backBarButtonItem()->title().empty()) return back->backBarButtonItem()->title();
    // With no titled back button item, an item below titled "Inbox" gives "Inbox", and an untitled
    // one gives "Back".
    return back->title().empty() ? "Back" : back->title();
}

void NavigationBar::tapBackButton() {
    auto top = topItem();
    // Does nothing unless a back button would show.
    if (!top || backButtonTitle().empty()) return;
    auto keep = weak_from_this().lock();
    // A refusal stops the pop here; the navigation controller's BarDelegate always refuses and
    // pops the screen itself.
    if (auto d = delegate_.lock(); d && !d->navigationBarShouldPopItem(*this, *top)) return;
    popNavigationItemAnimated(true);
}

Rect NavigationBar::placeButton(const std::shared_ptr<BarButtonItem>& item, double x, bool alignRight) {
    if (!item) return Rect();
    double h = bounds().size.height;
    if (auto& v = item->customView()) {
        Size s = v->frame().size;
        // A custom view keeps its size, is centred vertically, and is listed so layoutSubviews
        // shows it.
        Rect f(alignRight ? x - s.width : x, (h - s.height) / 2, s.width, s.height);
        v->setFrame(f);
        placedViews_.push_back(v);
        return f;
    }
    // A positive width() overrides the title width; plain buttons are 30 high, so in a 44-point
    // bar they sit at y = 7.
    double w = item->width() > 0 ? item->width() : barButtonWidth(item->displayTitle());
    return Rect(alignRight ? x - w : x, (h - 30) / 2, w, 30);
}

void NavigationBar::layoutSubviews() {
    // The last layout's views are set aside for replacePlacedSubviews, and placedViews_ is cleared
    // because a moved-from vector has no guaranteed contents.
    auto previous = std::move(placedViews_);
    placedViews_.clear();
    // Clearing the frames keeps an old top item's buttons from being drawn or tapped.
    backFrame_ = leftFrame_ = rightFrame_ = titleFrame_ = Rect();
    // A hidden bar places none of its items' views: they may be on show in another bar (a
    // bar lent to the "More" list's shows the same items), and each would take them back
    // from the other at every layout.
    if (!isHidden()) placeTopItem();
    replacePlacedSubviews(previous, placedViews_);
}

void NavigationBar::placeTopItem() {
    auto top = topItem();
    if (!top) return;
    Rect b = bounds();
    double left = 5, right = b.size.width - 5;
    if (top->leftBarButtonItem()) {
        leftFrame_ = placeButton(top->leftBarButtonItem(), 5, false);
        left = leftFrame_.maxX() + 5;
    } else if (auto title = backButtonTitle(); !title.empty()) {
        // The back button gets 8 extra points for its arrow but no more than half the bar less 10,
        // which is 150 in a 320-point bar.
        backFrame_ = Rect(5, (b.size.height - 30) / 2, std::min(barButtonWidth(title) + 8, b.size.width / 2 - 10), 30);
        left = backFrame_.maxX() + 5;
    }
    if (top->rightBarButtonItem()) {
        rightFrame_ = placeButton(top->rightBarButtonItem(), right, true);
        right = rightFrame_.minX() - 5;
    }
    // The title is centred on the bar when there is room, else in the space left.
    double room = std::max(0.0, right - left);
    if (auto& tv = top->titleView()) {
        Size s = tv->frame().size;
        double w = std::min(s.width, room);
        // The title is centred on the bar when it fits between the buttons; otherwise it is pushed
        // against the nearer edge. With left at 150, right at 240 and a width of 80, the centred x
        // of 120 becomes 150. The max keeps the upper bound at or above left when room is narrow.
        double x = std::clamp(b.midX() - w / 2, left, std::max(left, right - w));
        tv->setFrame(Rect(x, (b.size.height - s.height) / 2, w, s.height));
        placedViews_.push_back(tv);
    } else {
        // The text width is capped at room, and drawRect truncates whatever does not fit.
        double w = std::min(textWidth(top->title(), kTitleFont), room);
        double x = std::clamp(b.midX() - w / 2, left, std::max(left, right - w));
        titleFrame_ = Rect(x, (b.size.height - kTitleFont.lineHeight()) / 2, w, kTitleFont.lineHeight());
    }
}

void NavigationBar::drawRect(const Rect&) {
    auto ctx = GraphicsGetCurrentContext();
    if (!ctx) return;
    // The background is painted even when the bar has no items.
    paintBarBackground(bounds(), tint_, barStyle_);
    auto top = topItem();
    if (!top) return;
    if (!backFrame_.isEmpty()) paintBarButton(backFrame_, backButtonTitle(), tint_, true, true);
    // Buttons with custom views are subviews and draw themselves, so only plain buttons are
    // painted here.
    for (auto [item, frame] : {std::pair{top->leftBarButtonItem(), leftFrame_}, std::pair{top->rightBarButtonItem(), rightFrame_}})
        if (item && !item->customView()) paintBarButton(frame, item->displayTitle(), tint_, item->isEnabled(), false);
    // A title view draws itself, so the text title is painted only without one.
    if (!top->titleView() && !top->title().empty()) {
        ctx->setFillColor(Color::whiteColor());
        auto layout = layoutText(top->title(), kTitleFont, titleFrame_.size.width, 0, 1, LineBreakMode::TailTruncation);
        drawTextLayout(*ctx, layout, titleFrame_, kTitleFont, TextAlignment::Center);
    }
}

void NavigationBar::touchesEnded(const TouchSet& touches, const Event*) {
    if (touches.empty()) return;
    // Only the first touch is used, and it is tested against the frames from the last layout.
    Point p = touches.front()->locationInView(this);
    auto top = topItem();
    if (!top) return;
    // The back frame is tested first, and a tap on it goes through the delegate check in
    // tapBackButton.
    if (backFrame_.contains(p)) tapBackButton();
    else if (leftFrame_.contains(p) && top->leftBarButtonItem()) top->leftBarButtonItem()->sendAction();
    else if (rightFrame_.contains(p) && top->rightBarButtonItem()) top->rightBarButtonItem()->sendAction();
}

void NavigationBar::describeAttributes(std::vector<std::string>& out) const {
    auto top = topItem();
    if (!top) return;
    // The prompt shows above the title: what a screen says of its page (a stopped one, say).
    if (!top->prompt().empty()) out.push_back("prompt=" + quoted(top->prompt()));
    // A title view is written by its kind, in place of the title.
    if (top->titleView()) out.push_back("titleView=" + top->titleView()->kindName());
    else out.push_back("title=" + quoted(top->title()));
    // The back button is written only when one shows.
    if (auto back = backButtonTitle(); !back.empty()) out.push_back("back=" + quoted(back));
    // A disabled button is written so, as the toolbar writes its items.
    auto button = [](const BarButtonItem& item) {
        return item.describedTitle() + (item.isEnabled() ? "" : " (disabled)");
    };
    if (auto& l = top->leftBarButtonItem()) out.push_back("left=" + button(*l));
    if (auto& r = top->rightBarButtonItem()) out.push_back("right=" + button(*r));
}

}  // namespace platform
