// ImageView: shows an image (or its highlighted image while highlighted) placed by the
// view's content mode: stretched (scale to fill, the default), fitted, filled, centred or
// pinned to an edge or corner. Made with an image, it takes the image's size.
//
// No touches and not opaque by default. Main thread only.
#pragma once

#include <memory>

#include "platform/ui/image.h"
#include "platform/ui/view.h"

namespace platform {

// Where content of `size` goes in `bounds` under `mode`.
Rect rectForContentMode(ViewContentMode mode, const Rect& bounds, Size size);

class ImageView : public View {
public:
    explicit ImageView(std::shared_ptr<Image> image);
    explicit ImageView(Rect frame = {});

    const std::shared_ptr<Image>& image() const { return image_; }
    void setImage(std::shared_ptr<Image> image);
    const std::shared_ptr<Image>& highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(std::shared_ptr<Image> image);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool on);

    Size sizeThatFits(Size size) const override;
    void drawRect(const Rect& rect) override;
    std::string kindName() const override { return "ImageView"; }
    void describeAttributes(std::vector<std::string>& out) const override;

private:
    std::shared_ptr<Image> image_;
    std::shared_ptr<Image> highlightedImage_;
    bool highlighted_ = false;
};

}  // namespace platform
