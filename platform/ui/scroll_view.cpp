/*
 * Scrolls by moving the view's bounds origin over its content. A touch that moves past a 10-point
 * threshold becomes a drag that sets the offset, held to the inset content range unless bouncing.
 * Releasing a drag moves to a resting offset, rounded to whole pages when paging, with the
 * deceleration callbacks around it. The delegate is held weakly and relocked for each callback.
 * Methods that call out keep a strong reference to the view so it outlives the callbacks.
 */
#include "platform/ui/scroll_view.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/format.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/touch.h"

namespace platform {

namespace {
// A finger must move this far before a touch becomes a drag.
constexpr double kDragThreshold = 10;
}  // namespace

// Clipping hides the content that lies outside the visible bounds.
ScrollView::ScrollView(Rect frame) : View(frame) { setClipsToBounds(true); }

void ScrollView::setContentSize(Size size) {
    contentSize_ = size;
    setNeedsLayout();
}

void ScrollView::setContentOffset(Point offset) {
    Rect b = bounds();
    // An unchanged offset returns early, so didScroll and the delegate fire only for real moves.
    if (b.origin == offset) return;
    auto keep = weak_from_this().lock();
    setBounds(Rect(offset, b.size));
    didScroll();
    if (auto d = delegate_.lock()) d->scrollViewDidScroll(*this);
}

void ScrollView::setContentOffsetAnimated(Point offset, bool animated) {
    setContentOffset(offset);
    if (!animated) return;
    // The offset changes at once; only the end-of-animation callback is posted to a later loop
    // pass, and it is skipped if the view is gone by then.
    RunLoop::main().post([weak = weak_from_this()] {
        auto self = platform::pointerCast<ScrollView>(weak.lock());
        if (!self) return;
        if (auto d = self->delegate_.lock()) d->scrollViewDidEndScrollingAnimation(*self);
    });
}

void ScrollView::setContentInset(EdgeInsets inset) {
    contentInset_ = inset;
    setNeedsLayout();
}

// When the maximum is below the minimum, the range collapses to the minimum: min 1 and max 0.5 pin
// the scale at 1.
void ScrollView::setZoomScale(double scale) { zoomScale_ = std::clamp(scale, minZoom_, std::max(minZoom_, maxZoom_)); }

Point ScrollView::minimumContentOffset() const { return {-contentInset_.left, -contentInset_.top}; }

// Content 320 by 1000 in bounds 320 by 480 with no insets gives (0, 520); content smaller than the
// bounds gives the minimum.
Point ScrollView::maximumContentOffset() const {
    Point min = minimumContentOffset();
    Size b = bounds().size;
    return {std::max(min.x, contentSize_.width + contentInset_.right - b.width),
            std::max(min.y, contentSize_.height + contentInset_.bottom - b.height)};
}

Point ScrollView::restingOffset() const {
    Point o = contentOffset(), min = minimumContentOffset(), max = maximumContentOffset();
    if (paging_) {
        Size b = bounds().size;
        // With width 320, offset 350 rounds to 320 and 500 rounds to 640, which the clamp below
        // may then pull back.
        if (b.width > 0) o.x = std::round(o.x / b.width) * b.width;
        if (b.height > 0) o.y = std::round(o.y / b.height) * b.height;
    }
    return {std::clamp(o.x, min.x, max.x), std::clamp(o.y, min.y, max.y)};
}

Point ScrollView::dragLimit(Point o) const {
    // With bouncing on, a drag may pass the edges; releaseDrag brings the offset back.
    if (bounces_) return o;
    Point min = minimumContentOffset(), max = maximumContentOffset();
    return {std::clamp(o.x, min.x, max.x), std::clamp(o.y, min.y, max.y)};
}

void ScrollView::dragToContentOffset(Point offset) {
    if (!scrollEnabled_) return;
    auto keep = weak_from_this().lock();
    if (!dragging_) {
        dragging_ = true;
        tracking_ = true;
        if (auto d = delegate_.lock()) d->scrollViewWillBeginDragging(*this);
    }
    setContentOffset(dragLimit(offset));
}

void ScrollView::releaseDrag() {
    if (!dragging_) return;
    auto keep = weak_from_this().lock();
    dragging_ = false;
    tracking_ = false;
    // True when the view rests past an edge or between pages.
    bool decelerate = !(restingOffset() == contentOffset());
    if (auto d = delegate_.lock()) d->scrollViewDidEndDraggingWillDecelerate(*this, decelerate);
    // The delegate may have changed the insets (a pulled list keeps room for its header).
    Point target = restingOffset();
    if (!decelerate && target == contentOffset()) return;
    decelerating_ = true;
    if (auto d = delegate_.lock()) d->scrollViewWillBeginDecelerating(*this);
    setContentOffset(target);
    // The move is immediate, so decelerating is true only during willBegin and the offset change.
    decelerating_ = false;
    if (auto d = delegate_.lock()) d->scrollViewDidEndDecelerating(*this);
}

void ScrollView::pageToIndex(std::size_t index) {
    Size b = bounds().size;
    // Pages vertically only when the width fits and the height overflows; otherwise horizontally.
    bool horizontal = contentSize_.width > b.width || contentSize_.height <= b.height;
    Point target = horizontal ? Point{double(index) * b.width, contentOffset().y} : Point{contentOffset().x, double(index) * b.height};
    // Going through drag and release gives the delegate the same callbacks as a finger and snaps
    // the target to its resting place.
    dragToContentOffset(target);
    releaseDrag();
}

void ScrollView::scrollToTop() {
    if (!scrollsToTop_) return;
    auto keep = weak_from_this().lock();
    if (auto d = delegate_.lock(); d && !d->scrollViewShouldScrollToTop(*this)) return;
    setContentOffset({contentOffset().x, minimumContentOffset().y});
    if (auto d = delegate_.lock()) d->scrollViewDidScrollToTop(*this);
}

void ScrollView::scrollRectToVisibleAnimated(const Rect& r, bool animated) {
    Point o = contentOffset();
    Size b = bounds().size;
    // Bottom and right are fitted before top and left, so a rect larger than the bounds shows its
    // top-left corner.
    if (r.maxY() > o.y + b.height) o.y = r.maxY() - b.height;
    if (r.minY() < o.y) o.y = r.minY();
    if (r.maxX() > o.x + b.width) o.x = r.maxX() - b.width;
    if (r.minX() < o.x) o.x = r.minX();
    Point min = minimumContentOffset(), max = maximumContentOffset();
    setContentOffsetAnimated({std::clamp(o.x, min.x, max.x), std::clamp(o.y, min.y, max.y)}, animated);
}

void ScrollView::touchesBegan(const TouchSet& touches, const Event*) {
    if (touches.empty()) return;
    tracking_ = true;
    touchStart_ = touches.front()->locationInView(nullptr);
    offsetAtTouch_ = contentOffset();
}

void ScrollView::touchesMoved(const TouchSet& touches, const Event*) {
    if (touches.empty() || !tracking_ || !scrollEnabled_) return;
    Point now = touches.front()->locationInView(nullptr);
    double dx = now.x - touchStart_.x, dy = now.y - touchStart_.y;
    // Below the threshold nothing moves; once dragging, every move counts.
    if (!dragging_ && std::hypot(dx, dy) < kDragThreshold) return;
    bool canX = contentSize_.width > bounds().size.width || alwaysBounceHorizontal_;
    // A view that overflows in neither direction still scrolls vertically.
    bool canY = contentSize_.height > bounds().size.height || alwaysBounceVertical_ || !canX;
    // The offset moves opposite the finger, measured from the offset at touch start.
    dragToContentOffset({offsetAtTouch_.x - (canX ? dx : 0), offsetAtTouch_.y - (canY ? dy : 0)});
}

void ScrollView::touchesEnded(const TouchSet& touches, const Event* event) {
    tracking_ = false;
    if (dragging_) {
        releaseDrag();
        return;
    }
    // A touch that never became a drag counts as a tap at its location in this view.
    if (!touches.empty()) tappedAt(touches.front()->locationInView(this), event);
}

void ScrollView::touchesCancelled(const TouchSet&, const Event*) {
    tracking_ = false;
    if (dragging_) releaseDrag();
}

void ScrollView::describeAttributes(std::vector<std::string>& out) const {
    // The offset is listed only when it is not zero.
    if (!(contentOffset() == Point{})) out.push_back("offset=" + contentOffset().description());
    out.push_back("content=" + contentSize_.description());
}

}  // namespace platform
