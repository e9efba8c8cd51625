/*
 * Works out where an image goes inside a view's bounds for each content mode, and draws it there.
 * rectForContentMode turns a bounds rectangle and a content size into the target rectangle.
 * ImageView::drawRect calls it on every redraw with the size of the image it is showing. It shows
 * the highlighted image only while highlighted and only if one is set. The setters store the new
 * value and ask for a redraw.
 */
#include "platform/ui/image_view.h"

#include <algorithm>

#include "platform/foundation/format.h"

namespace platform {

// Example: bounds (0,0,100,50) with a 200x200 image. Fit takes r = min(0.5, 0.25) = 0.25, giving
// 50x50 at (25,0). Fill takes r = 0.5, giving 100x100 at (0,-25), which spills over the top and
// bottom edges.
Rect rectForContentMode(ViewContentMode mode, const Rect& b, Size s) {
    double x = b.origin.x, y = b.origin.y, w = b.size.width, h = b.size.height;
    switch (mode) {
        case ViewContentMode::ScaleToFill:
        case ViewContentMode::Redraw:
            return b;
        case ViewContentMode::ScaleAspectFit:
        case ViewContentMode::ScaleAspectFill: {
            // A zero or negative image dimension would divide by zero, so the image just fills the
            // bounds.
            if (s.width <= 0 || s.height <= 0) return b;
            double rx = w / s.width, ry = h / s.height;
            double r = mode == ViewContentMode::ScaleAspectFit ? std::min(rx, ry) : std::max(rx, ry);
            double cw = s.width * r, ch = s.height * r;
            return Rect(x + (w - cw) / 2, y + (h - ch) / 2, cw, ch);
        }
        // These modes keep the image's own size. An image larger than the bounds gets negative
        // offsets and hangs over both sides.
        case ViewContentMode::Center: return Rect(x + (w - s.width) / 2, y + (h - s.height) / 2, s.width, s.height);
        case ViewContentMode::Top: return Rect(x + (w - s.width) / 2, y, s.width, s.height);
        case ViewContentMode::Bottom: return Rect(x + (w - s.width) / 2, y + h - s.height, s.width, s.height);
        case ViewContentMode::Left: return Rect(x, y + (h - s.height) / 2, s.width, s.height);
        case ViewContentMode::Right: return Rect(x + w - s.width, y + (h - s.height) / 2, s.width, s.height);
        case ViewContentMode::TopLeft: return Rect(x, y, s.width, s.height);
        case ViewContentMode::TopRight: return Rect(x + w - s.width, y, s.width, s.height);
        case ViewContentMode::BottomLeft: return Rect(x, y + h - s.height, s.width, s.height);
        case ViewContentMode::BottomRight: return Rect(x + w - s.width, y + h - s.height, s.width, s.height);
    }
    // Reached only for a value outside the listed enumerators.
    return b;
}

// The frame is the image's size at the origin, or zero for a null image. The frame constructor
// runs first so its defaults apply, and only then is the image stored.
ImageView::ImageView(std::shared_ptr<Image> image) : ImageView(Rect(Point{}, image ? image->size() : Size{})) {
    image_ = std::move(image);
}

ImageView::ImageView(Rect frame) : View(frame) {
    setUserInteractionEnabled(false);
    setOpaque(false);
}

void ImageView::setImage(std::shared_ptr<Image> image) {
    // Compares pointers, so passing the same image object again skips the redraw.
    if (image == image_) return;
    image_ = std::move(image);
    setNeedsDisplay();
}

void ImageView::setHighlightedImage(std::shared_ptr<Image> image) {
    highlightedImage_ = std::move(image);
    setNeedsDisplay();
}

void ImageView::setHighlighted(bool on) {
    highlighted_ = on;
    setNeedsDisplay();
}

Size ImageView::sizeThatFits(Size) const { return image_ ? image_->size() : Size{}; }

void ImageView::drawRect(const Rect&) {
    // If highlighted but no highlighted image is set, the normal image is drawn.
    auto& img = highlighted_ && highlightedImage_ ? highlightedImage_ : image_;
    if (img) img->drawInRect(rectForContentMode(contentMode(), bounds(), img->size()));
}

void ImageView::describeAttributes(std::vector<std::string>& out) const {
    // The dump shows only the normal image, never the highlighted one.
    if (image_) out.push_back(format("image=%gx%g", image_->size().width, image_->size().height));
    else out.push_back("image=nil");
}

}  // namespace platform
