// MMClippedImageView: the image of an image ad, drawn inside its clip shape (none, the
// largest centred circle or a rounded rectangle), whose single taps inside its bounds run
// its action. Its point test follows the shape, so a touch outside the circle misses it.
//
//   auto imageView = std::make_shared<MMClippedImageView>(image);
//   imageView->setClipType(kMMClipCircle);
//   imageView->setAction([weak](platform::View&) { ... });   // the target's action
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "platform/ui/image_view.h"

class MMClippedImageView : public platform::ImageView {
public:
    using Action = std::function<void(platform::View& sender)>;

    // initWithImage: (10 by 10, no clip) and initWithFrame: (no image, no clip).
    explicit MMClippedImageView(std::shared_ptr<platform::Image> image);
    explicit MMClippedImageView(platform::Rect frame);

    int clipType() const { return clipType_; }
    void setClipType(int clipType);
    // The target and its action in one (held as the target holds itself: weakly captured).
    const Action& action() const { return action_; }
    void setAction(Action action) { action_ = std::move(action); }

    // The point test of the clip shape (the zero point is outside a shaped view).
    bool clipPointInside(platform::Point point, const platform::Event* event) const;

    void drawRect(const platform::Rect& rect) override;
    void touchesEnded(const platform::TouchSet& touches, const platform::Event* event) override;
    std::string kindName() const override { return "MMClippedImageView"; }

private:
    int clipType_ = 0;
    Action action_;
};
