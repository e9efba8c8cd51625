/*
 * Shows a short-lived message bezel over a host view and keeps at most one on screen through a
 * process-wide slot. initForViewWithText first removes whatever the slot holds and stores the new
 * bezel there. It then builds and places the bezel and runs two animations: a grow from three
 * times scale and zero alpha, and a fade that starts after the show time and ends in
 * removeAnimationDidStop. removeView empties the slot and detaches the bezel it held.
 */
#include "src/ads/millennial/mm_action_view.h"

#include "platform/foundation/singletons.h"
#include "platform/ui/image.h"
#include "platform/ui/layer.h"

namespace {

constexpr double kBezelShowSeconds = 3.0;
constexpr double kBezelFadeSeconds = 0.3;

// The one action view on screen.
struct ActionViewSlot {
    std::shared_ptr<MMActionView> view;
};

// The slot is created on first use and shared by every caller after that.
std::shared_ptr<ActionViewSlot> slot() {
    return platform::Singletons::instance<ActionViewSlot>([] { return std::make_shared<ActionViewSlot>(); });
}

}  // namespace

std::shared_ptr<MMActionView> MMActionView::current() { return slot()->view; }

std::shared_ptr<MMActionView> MMActionView::errorViewForViewWithText(const std::shared_ptr<platform::View>& view,
                                                                     const std::string& text) {
    return initForViewWithText(view, text);
}

std::shared_ptr<MMActionView> MMActionView::initForViewWithText(const std::shared_ptr<platform::View>& view,
                                                                const std::string& text) {
    // The old bezel leaves at once; its fade may still finish later, but by then the slot no
    // longer points at it.
    removeView();
    auto bezel = std::make_shared<MMActionView>();
    slot()->view = bezel;
    bezel->setOpaque(false);
    bezel->setBackgroundColor(platform::Color::colorWithWhiteAlpha(0, 0.75));
    bezel->layer().setCornerRadius(10);
    bezel->setUserInteractionEnabled(false);
    bezel->imageView_ = std::make_shared<platform::ImageView>(platform::Image::imageNamed("BWOwl.png"));
    bezel->addSubview(bezel->imageView_);
    bezel->textLabel()->setText(text);
    bezel->addSubview(bezel->textLabel());
    // With a null view the bezel is still stored and animated, but it is shown nowhere.
    if (view) view->addSubview(bezel);
    bezel->layoutSubviews();

    // These are the starting values of the grow animation; the block that follows animates them to
    // full opacity and normal size.
    bezel->setAlpha(0);
    bezel->setTransform(platform::AffineTransform::makeScale(3, 3));
    View::beginAnimationsContext("", nullptr);
    bezel->setAlpha(1);
    bezel->setTransform(platform::AffineTransform::identity());
    View::commitAnimations();

    // The completion closure holds the bezel weakly, so the pending fade does not keep it alive on
    // its own.
    std::weak_ptr<MMActionView> weak = bezel;
    View::beginAnimationsContext("", nullptr);
    View::setAnimationDelay(kBezelShowSeconds);
    View::setAnimationDuration(kBezelFadeSeconds);
    View::setAnimationDelegate(bezel);
    View::setAnimationDidStopSelector([weak](const std::string&, bool, void*) {
        if (auto self = weak.lock()) self->removeAnimationDidStop();
    });
    bezel->setAlpha(0);
    View::commitAnimations();
    return bezel;
}

void MMActionView::removeAnimationDidStop() {
    // Only the bezel still on show goes: one that replaced this one keeps its time.
    if (slot()->view.get() == this) removeView();
}

void MMActionView::removeView() {
    // Moving the pointer out empties the slot before the bezel is detached, so current() is
    // already null while removal runs.
    auto bezel = std::move(slot()->view);
    slot()->view.reset();
    if (bezel) bezel->removeFromSuperview();
}

const std::shared_ptr<platform::Label>& MMActionView::textLabel() {
    if (!textLabel_) {
        textLabel_ = std::make_shared<platform::Label>();
        textLabel_->setFont(platform::Font::systemFontOfSize(platform::Font::systemFontSize()));
        textLabel_->setNumberOfLines(0);
        textLabel_->setTextAlignment(platform::TextAlignment::Center);
        textLabel_->setTextColor(platform::Color::whiteColor());
        textLabel_->setBackgroundColor(platform::Color::clearColor());
    }
    return textLabel_;
}

void MMActionView::layoutSubviews() {
    // The frame is fixed at 240 by 154, whatever the size of the host view.
    setFrame({40, 96, 240, 154});
    if (imageView_) {
        platform::Size size = imageView_->frame().size;
        // The image is centred horizontally: an image 100 wide gets x = (240 - 100) / 2 = 70.
        imageView_->setFrame({(240 - size.width) / 2, 20, size.width, size.height});
    }
    // The label keeps a 20-point margin on each side of the 240-wide bezel.
    if (textLabel_) textLabel_->setFrame({20, 87, 200, 60});
}
