/*
 * Keeps the page count and the current page within range and draws the dots centred in the bounds,
 * the current one opaque. A tap on either half moves the current page by one and reports
 * ValueChanged only when the page moved. Changing the count clamps the current page again and
 * hides the control when hidesForSinglePage is on.
 */
#include "platform/ui/page_control.h"

#include <algorithm>

#include "platform/foundation/format.h"
#include "platform/ui/current_context.h"
#include "platform/ui/graphics_context.h"

namespace platform {

namespace {
constexpr double kDot = 7;
constexpr double kSpacing = 9;
}  // namespace

PageControl::PageControl(Rect frame) : Control(frame) {}

void PageControl::setNumberOfPages(long n) {
    pages_ = std::max(0L, n);
    // With zero pages the upper bound is max(0, -1) = 0, so current_ stays 0 rather than -1.
    current_ = std::clamp(current_, 0L, std::max(0L, pages_ - 1));
    updateHidden();
    setNeedsDisplay();
}

void PageControl::setCurrentPage(long page) {
    current_ = std::clamp(page, 0L, std::max(0L, pages_ - 1));
    setNeedsDisplay();
}

void PageControl::setHidesForSinglePage(bool on) {
    hidesForSinglePage_ = on;
    updateHidden();
}

void PageControl::updateHidden() {
    if (hidesForSinglePage_) setHidden(pages_ <= 1);
}

Size PageControl::sizeForNumberOfPages(long pages) const {
    // Five pages: 5·7 + 4·9 = 71 wide; the height is always 36.
    return {pages > 0 ? double(pages) * kDot + double(pages - 1) * kSpacing : 0, 36};
}

void PageControl::tappedAt(Point p, const Event* event) {
    long before = current_;
    setCurrentPage(p.x < bounds().midX() ? current_ - 1 : current_ + 1);
    // At the first or last page the clamp leaves current_ where it was, so no ValueChanged is
    // sent.
    if (current_ != before) sendActionsForControlEvents(ControlEvent::ValueChanged, event);
}

void PageControl::drawRect(const Rect&) {
    auto ctx = GraphicsGetCurrentContext();
    if (!ctx || pages_ <= 0) return;
    Rect b = bounds();
    double w = sizeForNumberOfPages(pages_).width;
    double x = b.midX() - w / 2;
    for (long i = 0; i < pages_; ++i, x += kDot + kSpacing) {
        ctx->setFillColor(Color::colorWithWhiteAlpha(1, i == current_ ? 1 : 0.35));
        ctx->fillEllipseInRect(Rect(x, b.midY() - kDot / 2, kDot, kDot));
    }
}

void PageControl::describeAttributes(std::vector<std::string>& out) const {
    out.push_back(format("page=%d/%d", current_ + 1, pages_));
}

}  // namespace platform
