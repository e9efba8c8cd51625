/*
 * Implements a row of segments held in segments_. Each segment has a title or an image, an enabled
 * flag, and a width where 0 means it shares the leftover space. selected_ holds an index or
 * kNoSegment, and every insert, remove and set keeps it on the same segment or clears it. A tap
 * goes from tappedAt through segmentFrameAtIndex to tapSegmentAtIndex, which selects, redraws and
 * sends ValueChanged. Drawing and hit testing both use segmentFrameAtIndex, so custom widths
 * affect both in the same way.
 */
#include "platform/ui/segmented_control.h"

#include "platform/ui/current_context.h"
#include "platform/ui/graphics_context.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/string_drawing.h"

namespace platform {

SegmentedControl::SegmentedControl(std::vector<std::string> titles) : Control(Rect()) {
    for (auto& t : titles) segments_.push_back({t, nullptr, true, 0});
    // The starting frame gives each segment 60 points and is 44 tall, so three titles make a
    // 180-wide control.
    setFrame(Rect(0, 0, 60.0 * double(segments_.size()), 44));
}

SegmentedControl::SegmentedControl(std::vector<std::shared_ptr<Image>> images) : Control(Rect()) {
    for (auto& i : images) segments_.push_back({"", i, true, 0});
    setFrame(Rect(0, 0, 60.0 * double(segments_.size()), 44));
}

std::string SegmentedControl::titleForSegmentAtIndex(std::size_t i) const { return i < segments_.size() ? segments_[i].title : ""; }

void SegmentedControl::setTitleForSegmentAtIndex(std::string title, std::size_t i) {
    if (i >= segments_.size()) return;
    segments_[i].title = std::move(title);
    // A segment shows either a title or an image; setting one clears the other.
    segments_[i].image.reset();
    setNeedsDisplay();
}

std::shared_ptr<Image> SegmentedControl::imageForSegmentAtIndex(std::size_t i) const {
    return i < segments_.size() ? segments_[i].image : nullptr;
}

void SegmentedControl::setImageForSegmentAtIndex(std::shared_ptr<Image> image, std::size_t i) {
    if (i >= segments_.size()) return;
    segments_[i].image = std::move(image);
    segments_[i].title.clear();
    setNeedsDisplay();
}

bool SegmentedControl::isEnabledForSegmentAtIndex(std::size_t i) const { return i < segments_.size() && segments_[i].enabled; }

void SegmentedControl::setEnabledForSegmentAtIndex(bool enabled, std::size_t i) {
    if (i >= segments_.size()) return;
    segments_[i].enabled = enabled;
    setNeedsDisplay();
}

double SegmentedControl::widthForSegmentAtIndex(std::size_t i) const { return i < segments_.size() ? segments_[i].width : 0; }

void SegmentedControl::setWidthForSegmentAtIndex(double width, std::size_t i) {
    if (i >= segments_.size()) return;
    segments_[i].width = width;
    setNeedsDisplay();
}

void SegmentedControl::insertSegmentWithTitleAtIndexAnimated(std::string title, std::size_t i, bool) {
    // An index past the end is clamped, so the segment is appended.
    i = std::min(i, segments_.size());
    segments_.insert(segments_.begin() + std::ptrdiff_t(i), Segment{std::move(title), nullptr, true, 0});
    // Shifts the selection so it stays on the same segment: with segment 1 selected, inserting at
    // 0 makes the selection 2. kNoSegment (-1) is below every index, so it never shifts.
    if (selected_ >= long(i)) ++selected_;
    setNeedsDisplay();
}

void SegmentedControl::removeSegmentAtIndexAnimated(std::size_t i, bool) {
    if (i >= segments_.size()) return;
    segments_.erase(segments_.begin() + std::ptrdiff_t(i));
    // Removing the selected segment clears the selection; removing one before it moves the
    // selection down by one.
    if (selected_ == long(i)) selected_ = kNoSegment;
    else if (selected_ > long(i)) --selected_;
    setNeedsDisplay();
}

void SegmentedControl::removeAllSegments() {
    segments_.clear();
    selected_ = kNoSegment;
    setNeedsDisplay();
}

void SegmentedControl::setSelectedSegmentIndex(long i) {
    // Negative and too-large indices both become kNoSegment.
    selected_ = i >= 0 && i < long(segments_.size()) ? i : kNoSegment;
    setNeedsDisplay();
}

Rect SegmentedControl::segmentFrameAtIndex(std::size_t i) const {
    if (i >= segments_.size()) return Rect();
    double fixed = 0;
    int flexible = 0;
    for (auto& s : segments_) {
        if (s.width > 0) fixed += s.width;
        else ++flexible;
    }
    // Flexible segments split whatever width the fixed ones leave. With bounds 300 and widths
    // {100, 0, 0}, fixed is 100 and each share is 100. If the fixed widths exceed the bounds, the
    // share is clamped to 0.
    double share = flexible ? std::max(0.0, bounds().size.width - fixed) / flexible : 0;
    double x = 0;
    // x is the sum of the widths of the segments before i; in the example above, segment 2 starts
    // at 200.
    for (std::size_t k = 0; k < i; ++k) x += segments_[k].width > 0 ? segments_[k].width : share;
    return Rect(x, 0, segments_[i].width > 0 ? segments_[i].width : share, bounds().size.height);
}

bool SegmentedControl::tapSegmentAtIndex(std::size_t i) {
    if (!isEnabled() || i >= segments_.size() || !segments_[i].enabled) return false;
    // keep holds a strong reference, so action handlers can release the control without ending its
    // lifetime mid-call.
    auto keep = weak_from_this().lock();
    selected_ = long(i);
    setNeedsDisplay();
    // The selection is set before the actions run, so handlers read the new index.
    sendActionsForControlEvents(ControlEvent::ValueChanged);
    // A momentary control clears the selection only after the actions have seen it.
    if (momentary_) setSelectedSegmentIndex(kNoSegment);
    return true;
}

void SegmentedControl::tappedAt(Point p, const Event*) {
    for (std::size_t i = 0; i < segments_.size(); ++i)
        if (segmentFrameAtIndex(i).contains(p)) {
            tapSegmentAtIndex(i);
            return;
        }
}

void SegmentedControl::drawRect(const Rect&) {
    auto ctx = GraphicsGetCurrentContext();
    if (!ctx) return;
    // Without a tint, a fixed blue-gray is used as the base colour.
    Color base = tint_ ? *tint_ : Color::colorWithRedGreenBlueAlpha(0.43, 0.52, 0.64, 1);
    Font f = Font::boldSystemFontOfSize(13);
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        // Insetting by half a point keeps the one-point stroke inside the segment's frame.
        Rect r = segmentFrameAtIndex(i).inset(0.5, 0.5);
        bool on = long(i) == selected_;
        // A selected segment is filled with the base colour, an unselected Bar-style segment with
        // 60% of it, and any other segment with white.
        ctx->setFillColor(on ? base : style_ == SegmentedControlStyle::Bar ? base.colorWithAlphaComponent(0.6) : Color::whiteColor());
        ctx->setStrokeColor(Color::colorWithWhiteAlpha(0.5, 1));
        ctx->addRoundedRect(r, 4);
        ctx->drawPath(PathDrawingMode::FillStroke);
        auto& s = segments_[i];
        double alpha = s.enabled ? 1 : 0.4;
        // An image takes priority over a title, and a disabled segment draws its content at 40%
        // alpha.
        if (s.image) {
            Size is = s.image->size();
            s.image->drawInRect(Rect(r.midX() - is.width / 2, r.midY() - is.height / 2, is.width, is.height), alpha);
        } else if (!s.title.empty()) {
            Color text = on || style_ == SegmentedControlStyle::Bar ? Color::whiteColor() : Color::darkGrayColor();
            ctx->setFillColor(text.colorWithAlphaComponent(alpha));
            auto layout = layoutText(s.title, f, r.size.width - 4, 0, 1, LineBreakMode::TailTruncation);
            drawTextLayout(*ctx, layout, Rect(r.origin.x + 2, r.midY() - layout.size.height / 2, r.size.width - 4, layout.size.height), f,
                           TextAlignment::Center);
        }
    }
}

void SegmentedControl::describeAttributes(std::vector<std::string>& out) const {
    std::string s = "segments=[";
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        if (i) s += ", ";
        const auto& image = segments_[i].image;
        if (!image)
            s += quoted(segments_[i].title);
        else
            s += describedImageName(*image);
        // The selected segment gets a trailing "*" and a disabled one gets " (disabled)".
        if (long(i) == selected_) s += "*";
        if (!segments_[i].enabled) s += " (disabled)";
    }
    out.push_back(s + "]");
}

}  // namespace platform
