/*
 * Implements the view tree. Geometry is stored as bounds, center and transform, with the frame
 * derived from them. Subviews are kept back to front with a raw parent pointer, and layout and
 * drawing are lazy flags. Geometry setters record changes inside animation blocks, and size
 * changes autoresize subviews by their masks. attach and detachFromSuperview carry every hierarchy
 * change and send the superview and window callbacks in a fixed order. layoutIfNeeded and
 * displayIfNeeded walk the tree top-down and clear each flag before calling layoutSubviews or
 * drawRect, so those may set it again.
 */
#include "platform/ui/view.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/format.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/ui/current_context.h"
#include "platform/ui/graphics_context.h"
#include "platform/ui/layer.h"
#include "platform/ui/screen_update.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace platform {

namespace {

// A tolerance keeps floating-point noise from triggering autoresizing.
bool sameSize(Size a, Size b) { return std::fabs(a.width - b.width) < 1e-9 && std::fabs(a.height - b.height) < 1e-9; }

// Applies one axis of an autoresizing mask: the flexible parts share the change in
// proportion to their sizes (equally when they are all zero).
void resizeAxis(double& pos, double& size, double oldSuper, double newSuper, bool flexMin, bool flexSize, bool flexMax) {
    // Example: pos 10, size 100, old super 320 (max margin 210), flexible width and right margin,
    // new super 400. Then delta 80 and total 310, so the width grows by 80×100/310 ≈ 25.8, the
    // right margin takes the rest and pos stays 10.
    double delta = newSuper - oldSuper;
    int n = int(flexMin) + int(flexSize) + int(flexMax);
    // No change, or no flexible part, leaves the frame as it is.
    if (delta == 0 || n == 0) return;
    double maxMargin = oldSuper - pos - size;
    double total = (flexMin ? pos : 0) + (flexSize ? size : 0) + (flexMax ? maxMargin : 0);
    double dMin, dSize;
    if (total > 0) {
        dMin = flexMin ? delta * pos / total : 0;
        dSize = flexSize ? delta * size / total : 0;
    } else {
        // When every flexible part is zero, the change is split equally among them.
        dMin = flexMin ? delta / n : 0;
        dSize = flexSize ? delta / n : 0;
    }
    pos += dMin;
    // Shrinking clamps the size at 0.
    size = std::max(0.0, size + dSize);
}

}  // namespace

View::View(Rect frame) {
    // Standardized so negative sizes become positive; the bounds origin always starts at 0.
    Rect f = frame.standardized();
    bounds_ = Rect(0, 0, f.size.width, f.size.height);
    center_ = Point{f.midX(), f.midY()};
}

View::~View() {
    // Children may outlive this view, so their raw parent pointers are cleared and superview()
    // never reaches a destroyed view.
    for (auto& v : subviews_) v->superview_ = nullptr;
}

Layer& View::layer() {
    // Created on first access and owned by the view.
    if (!layer_) layer_ = std::make_unique<Layer>(*this);
    return *layer_;
}

Rect View::frame() const {
    double w = bounds_.size.width, h = bounds_.size.height;
    if (transform_.isIdentity()) return Rect(center_.x - w / 2, center_.y - h / 2, w, h);
    // Under a transform the frame is the box around the transformed bounds, moved to the center.
    return transform_.apply(Rect(-w / 2, -h / 2, w, h)).offset(center_.x, center_.y);
}

void View::setFrame(const Rect& frame) {
    Rect f = frame.standardized();
    Rect old = this->frame();
    Size oldSize = bounds_.size;
    Size size = f.size;
    if (!transform_.isIdentity()) {
        // The bounds whose transformed box is the frame (exact for quarter turns and scales).
        Size s = transform_.invert().apply(f.size);
        size = Size{std::fabs(s.width), std::fabs(s.height)};
    }
    center_ = Point{f.midX(), f.midY()};
    bounds_.size = size;
    // Only real changes are recorded, as text descriptions of the old and new values.
    if (detail::insideAnimationBlock() && !(old == this->frame()))
        detail::recordAnimatedChange(this, "frame", old.description(), this->frame().description());
    // Autoresizing runs only when the bounds size changes, not on a move.
    if (!sameSize(oldSize, size)) autoresize(oldSize);
}

void View::setBounds(const Rect& bounds) {
    Rect b = bounds.standardized();
    Rect old = bounds_;
    bounds_ = b;
    if (detail::insideAnimationBlock() && !(old == b)) detail::recordAnimatedChange(this, "bounds", old.description(), b.description());
    // An origin-only change scrolls the contents, so it asks only for layout.
    if (!sameSize(old.size, b.size)) autoresize(old.size);
    else if (!(old.origin == b.origin)) setNeedsLayout();
}

void View::setCenter(Point c) {
    Point old = center_;
    center_ = c;
    if (detail::insideAnimationBlock() && !(old == c)) detail::recordAnimatedChange(this, "center", old.description(), c.description());
}

void View::setTransform(const AffineTransform& t) {
    AffineTransform old = transform_;
    transform_ = t;
    if (detail::insideAnimationBlock() && !(old == t)) detail::recordAnimatedChange(this, "transform", old.description(), t.description());
    setNeedsDisplay();  // the picture on screen changes (the contents themselves do not)
}

void View::setAlpha(double alpha) {
    // Clamped to 0...1 before it is compared or recorded.
    double a = std::clamp(alpha, 0.0, 1.0);
    double old = alpha_;
    alpha_ = a;
    if (detail::insideAnimationBlock() && old != a) detail::recordAnimatedChange(this, "alpha", format("%g", old), format("%g", a));
}

void View::setHidden(bool hidden) {
    // A no-op when unchanged. Showing schedules an update because displayIfNeeded kept the pending
    // flag while hidden.
    if (hidden_ == hidden) return;
    hidden_ = hidden;
    if (!hidden) detail::scheduleScreenUpdate();
}

void View::setBackgroundColor(std::optional<Color> color) {
    auto old = backgroundColor_;
    backgroundColor_ = std::move(color);
    if (detail::insideAnimationBlock() && old != backgroundColor_)
        detail::recordAnimatedChange(this, "backgroundColor", old ? old->description() : "nil",
                                     backgroundColor_ ? backgroundColor_->description() : "nil");
    // Schedules a screen update without marking the view for redraw.
    detail::scheduleScreenUpdate();
}

void View::setContentMode(ViewContentMode mode) {
    contentMode_ = mode;
    setNeedsDisplay();
}

void View::autoresize(Size oldSize) {
    if (autoresizesSubviews_) {
        // Iterates a copy so the list may change during the loop.
        auto subs = subviews_;
        for (auto& v : subs) v->resizeWithOldSuperviewSize(oldSize, bounds_.size);
    }
    setNeedsLayout();
    // Only a view with contents or a pending redraw is redrawn; one never drawn stays undrawn.
    if (contents_ || needsDisplay_) setNeedsDisplay();
}

void View::resizeWithOldSuperviewSize(Size oldSize, Size newSize) {
    unsigned m = autoresizingMask_;
    if (m == ViewAutoresizing::None) return;
    Rect f = frame();
    resizeAxis(f.origin.x, f.size.width, oldSize.width, newSize.width, m & ViewAutoresizing::FlexibleLeftMargin,
               m & ViewAutoresizing::FlexibleWidth, m & ViewAutoresizing::FlexibleRightMargin);
    resizeAxis(f.origin.y, f.size.height, oldSize.height, newSize.height, m & ViewAutoresizing::FlexibleTopMargin,
               m & ViewAutoresizing::FlexibleHeight, m & ViewAutoresizing::FlexibleBottomMargin);
    // setFrame may autoresize this view's own subviews in turn.
    setFrame(f);
}

// ---- hierarchy

std::shared_ptr<View> View::superview() const {
    if (!superview_) return nullptr;
    // Turns the raw parent pointer into a shared one; null when the parent is not shared-owned.
    return platform::pointerCast<View>(superview_->weak_from_this().lock());
}

std::shared_ptr<Window> View::window() const {
    const View* v = this;
    while (v) {
        if (auto* w = dynamic_cast<const Window*>(v))
            return platform::pointerCast<Window>(const_cast<Window*>(w)->weak_from_this().lock());
        v = v->superview_;
    }
    return nullptr;
}

void View::notifyWindowChange(Window* newWindow, bool before) {
    if (before) willMoveToWindow(newWindow);
    else didMoveToWindow();
    auto subs = subviews_;
    // Recurses so each descendant hears after its parent.
    for (auto& v : subs) v->notifyWindowChange(newWindow, before);
}

void View::attach(std::shared_ptr<View> view, std::size_t index) {
    if (!view || view.get() == this) return;
    // Re-adding an existing child only reorders it, with no callbacks.
    if (view->superview_ == this) {
        reorder(view, index);
        return;
    }
    // Refuses when this view is inside `view`, which would make a cycle.
    if (isDescendantOfView(view.get())) return;  // a view cannot contain its own ancestor
    auto oldWindow = view->window();
    auto newWindow = window();
    auto* rootWindow = dynamic_cast<Window*>(this);
    // Passing !newWindow ends animations only when the view will not be on any window afterwards.
    if (view->superview_) view->detachFromSuperview(!newWindow);
    if (rootWindow) rootWindow->willAddRootView(view);
    view->willMoveToSuperview(this);
    // Window callbacks go out only when the window really changes: will before insertion, did
    // after.
    if (oldWindow != newWindow) view->notifyWindowChange(newWindow.get(), true);
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + std::ptrdiff_t(index), view);
    view->superview_ = this;
    if (oldWindow != newWindow) view->notifyWindowChange(newWindow.get(), false);
    view->didMoveToSuperview();
    didAddSubview(view.get());
    if (rootWindow) rootWindow->didAddRootView(view);
    setNeedsLayout();
    view->setNeedsLayout();
    // A child with pending drawing needs a screen update even though no flag of this view changed.
    if (view->needsDisplay_) detail::scheduleScreenUpdate();
}

void View::addSubview(std::shared_ptr<View> view) { attach(std::move(view), subviews_.size()); }

void View::insertSubviewAtIndex(std::shared_ptr<View> view, std::size_t index) { attach(std::move(view), index); }

void View::insertSubviewAboveSubview(std::shared_ptr<View> view, const std::shared_ptr<View>& sibling) {
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    // A sibling that is not found puts the view at the top.
    std::size_t index = it == subviews_.end() ? subviews_.size() : std::size_t(it - subviews_.begin()) + 1;
    if (view && view->superview_ == this) {
        auto cur = std::size_t(std::find(subviews_.begin(), subviews_.end(), view) - subviews_.begin());
        // Removing the view first shifts later indices left. Example: [A,B,C], A above B: index 2
        // becomes 1, giving [B,A,C].
        if (cur < index) --index;
    }
    attach(std::move(view), index);
}

void View::insertSubviewBelowSubview(std::shared_ptr<View> view, const std::shared_ptr<View>& sibling) {
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    // A sibling that is not found puts the view at the bottom.
    std::size_t index = it == subviews_.end() ? 0 : std::size_t(it - subviews_.begin());
    if (view && view->superview_ == this) {
        auto cur = std::size_t(std::find(subviews_.begin(), subviews_.end(), view) - subviews_.begin());
        // Example: [A,B,C], A below C: index 2 becomes 1, giving [B,A,C].
        if (cur < index) --index;
    }
    attach(std::move(view), index);
}

void View::replacePlacedSubviews(const std::vector<std::shared_ptr<View>>& previous,
                                 const std::vector<std::shared_ptr<View>>& placed) {
    // Removes previous views that are still children and not placed again, then appends placed
    // views that are not yet children, on top.
    for (const auto& v : previous)
        if (v->superview_ == this && std::find(placed.begin(), placed.end(), v) == placed.end()) v->removeFromSuperview();
    for (const auto& v : placed)
        if (v->superview_ != this) addSubview(v);
}

void View::reorder(const std::shared_ptr<View>& view, std::size_t index) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it == subviews_.end()) return;
    // Holds a strong reference while the entry is out of the list.
    auto keep = *it;
    subviews_.erase(it);
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + std::ptrdiff_t(index), keep);
    detail::scheduleScreenUpdate();
}

void View::exchangeSubviewAtIndexWithSubviewAtIndex(std::size_t a, std::size_t b) {
    // An out-of-range index makes this a no-op.
    if (a >= subviews_.size() || b >= subviews_.size()) return;
    std::swap(subviews_[a], subviews_[b]);
    detail::scheduleScreenUpdate();
}

void View::bringSubviewToFront(const std::shared_ptr<View>& view) {
    if (view && view->superview_ == this) reorder(view, subviews_.size());
}

void View::sendSubviewToBack(const std::shared_ptr<View>& view) {
    if (view && view->superview_ == this) reorder(view, 0);
}

void View::removeFromSuperview() { detachFromSuperview(true); }

void View::endAnimationsOfTree() {
    if (layer_) layer_->removeAllAnimations();
    auto subs = subviews_;
    for (auto& v : subs) v->endAnimationsOfTree();
}

void View::detachFromSuperview(bool leavesWindow) {
    View* parent = superview_;
    if (!parent) return;
    // Keeps this view alive after the parent's list lets go of it.
    auto keep = selfView();
    auto* rootWindow = dynamic_cast<Window*>(parent);
    // The window is captured before unlinking, while the chain still reaches it.
    auto oldWindow = window();
    if (rootWindow) rootWindow->willRemoveRootView(keep);
    parent->willRemoveSubview(this);
    willMoveToSuperview(nullptr);
    if (oldWindow) notifyWindowChange(nullptr, true);
    auto& subs = parent->subviews_;
    subs.erase(std::remove(subs.begin(), subs.end(), keep), subs.end());
    superview_ = nullptr;
    if (oldWindow) notifyWindowChange(nullptr, false);
    // What the reader can no longer see stops moving: a page's animations end with its
    // place on the screen (one that repeats for good would otherwise run for the whole run).
    if (oldWindow && leavesWindow) endAnimationsOfTree();
    didMoveToSuperview();
    if (rootWindow) rootWindow->didRemoveRootView(keep);
    // A view leaving the screen takes the keyboard focus with it.
    if (auto focused = std::dynamic_pointer_cast<View>(Responder::currentFirstResponder());
        focused && focused->isDescendantOfView(this))
        focused->resignFirstResponder();
    detail::scheduleScreenUpdate();
}

// A view counts as its own descendant.
bool View::isDescendantOfView(const View* view) const {
    for (const View* v = this; v; v = v->superview_)
        if (v == view) return true;
    return false;
}

std::shared_ptr<View> View::viewWithTag(int tag) {
    // Pre-order search, this view first, then subviews back to front; the first match wins.
    if (tag_ == tag) return selfView();
    for (auto& v : subviews_)
        if (auto found = v->viewWithTag(tag)) return found;
    return nullptr;
}

// ---- layout and display

void View::setNeedsLayout() {
    needsLayout_ = true;
    detail::scheduleScreenUpdate();
}

void View::layoutIfNeeded() {
    if (needsLayout_) {
        // The flag is cleared first so layoutSubviews may request another pass; subviews are laid
        // out after their parent.
        needsLayout_ = false;
        layoutSubviews();
    }
    auto subs = subviews_;
    for (auto& v : subs) v->layoutIfNeeded();
}

// By default the view fits its current size, so sizeToFit changes nothing.
Size View::sizeThatFits(Size) const { return bounds_.size; }

void View::sizeToFit() {
    Rect f = frame();
    Size s = sizeThatFits(f.size);
    // Keeps the frame's origin and applies only the new size.
    setFrame(Rect(f.origin, s));
}

void View::setNeedsDisplay() {
    needsDisplay_ = true;
    detail::scheduleScreenUpdate();
}

// The whole view is redrawn whatever rect is given.
void View::setNeedsDisplayInRect(const Rect&) { setNeedsDisplay(); }

void View::displayIfNeeded() {
    if (hidden_) return;  // drawn when it shows again; its flag stays
    if (needsDisplay_) {
        needsDisplay_ = false;
        // Old contents are dropped, so a view under 1×1 ends with no contents.
        contents_.reset();
        Size size = bounds_.size;
        if (size.width >= 1 && size.height >= 1) {
            if (auto ctx = GraphicsContext::createImageContext(size, false, 1)) {
                if (bounds_.origin.x != 0 || bounds_.origin.y != 0) {
                    ctx->translateCTM(-bounds_.origin.x, -bounds_.origin.y);
                    // Translated so drawing in bounds coordinates lands in the image. The recorded
                    // operations are then cleared so the translation alone does not count as
                    // content below.
                    ctx->clearOperations();
                }
                struct Pop {
                    // Pops the context even when drawRect exits by an exception.
                    ~Pop() { GraphicsPopContext(); }
                };
                {
                    GraphicsPushContext(ctx);
                    Pop pop;
                    drawRect(bounds_);
                }
                // Contents are kept only when drawRect recorded something; otherwise they stay
                // null.
                if (!ctx->operations().empty()) contents_ = ctx;
            }
        }
    }
    // Subviews are visited even when this view had nothing to redraw.
    auto subs = subviews_;
    for (auto& v : subs) v->displayIfNeeded();
}

// ---- coordinates and hit testing

AffineTransform View::transformToSuperview() const {
    double w = bounds_.size.width, h = bounds_.size.height;
    // Moves the bounds center to the origin, applies the transform, then moves to center_.
    // Example: bounds (0,0,100,50), center (60,40), identity: (0,0) → (-50,-25) → (10,15).
    return AffineTransform::makeTranslation(-(bounds_.origin.x + w / 2), -(bounds_.origin.y + h / 2))
        .concat(transform_)
        .concat(AffineTransform::makeTranslation(center_.x, center_.y));
}

AffineTransform View::transformToRoot() const {
    AffineTransform t;
    // Concatenates up to but not including the root, so the result is in the root's coordinates.
    for (const View* v = this; v && v->superview_; v = v->superview_) t = t.concat(v->transformToSuperview());
    return t;
}

namespace {
const View* rootOf(const View* v) {
    while (v && v->superview()) v = v->superview().get();
    return v;
}
// Window coordinates to screen coordinates for views in different windows.
AffineTransform rootToScreen(const View* root) {
    // A root that is not a Window maps to screen coordinates unchanged.
    if (!root || !dynamic_cast<const Window*>(root)) return {};
    Rect f = root->frame();
    return AffineTransform::makeTranslation(f.origin.x, f.origin.y);
}
}  // namespace

Point View::convertPointToView(Point p, const View* view) const {
    Point inRoot = transformToRoot().apply(p);
    if (!view) return inRoot;
    const View* a = rootOf(this);
    const View* b = rootOf(view);
    // Across different roots the point passes through screen coordinates, using each window's
    // frame origin.
    if (a != b) inRoot = rootToScreen(b).invert().apply(rootToScreen(a).apply(inRoot));
    return view->transformToRoot().invert().apply(inRoot);
}

Point View::convertPointFromView(Point p, const View* view) const {
    // A null view means the root's coordinates.
    if (!view) return transformToRoot().invert().apply(p);
    return view->convertPointToView(p, this);
}

Rect View::convertRectToView(const Rect& r, const View* view) const {
    Point a = convertPointToView(r.origin, view);
    Point b = convertPointToView(Point{r.maxX(), r.maxY()}, view);
    // The box spanned by the converted origin and far corner.
    return Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
}

Rect View::convertRectFromView(const Rect& r, const View* view) const {
    if (!view) {
        auto inv = transformToRoot().invert();
        return inv.apply(r);
    }
    return view->convertRectToView(r, this);
}

std::shared_ptr<View> View::hitTest(Point p, const Event* event) {
    // Hidden, non-interactive or nearly transparent (alpha below 0.01) views are skipped along
    // with their subtrees.
    if (hidden_ || !userInteractionEnabled_ || alpha_ < 0.01) return nullptr;
    if (!pointInside(p, event)) return nullptr;
    auto subs = subviews_;
    // The front-most subview, the last one in the list, is tried first.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        // Moves the point into the child's bounds coordinates.
        Point q = (*it)->transformToSuperview().invert().apply(p);
        if (auto hit = (*it)->hitTest(q, event)) return hit;
    }
    return selfView();
}

bool View::pointInside(Point p, const Event*) const { return bounds_.contains(p); }

std::shared_ptr<Responder> View::nextResponder() const {
    // A view controller's root view hands events to its controller before the superview.
    if (auto c = controller_.lock(); c && c->isViewLoaded() && c->view().get() == this) return c;
    return superview();
}

}  // namespace platform
