/*
 * Keeps a tagged image view as the backmost subview of a navigation bar. It is found by a search
 * of the bar's direct subviews by tag, added once, removed, or sent to the back again after other
 * subviews have been added on top of it.
 */
#include "src/app/views/navigation_bar_background.h"

#include "platform/ui/image_view.h"

namespace {
std::shared_ptr<platform::View> subviewWithTag(platform::NavigationBar& bar, int tag) {
    // The first direct subview with a matching tag wins; deeper views are not searched.
    for (const auto& view : bar.subviews())
        if (view->tag() == tag) return view;
    return nullptr;
}
}  // namespace

void setBackgroundImageWithTag(platform::NavigationBar& bar, const std::shared_ptr<platform::Image>& image, int tag) {
    if (!image || subviewWithTag(bar, kHeaderImageViewTag)) return;
    auto imageView = std::make_shared<platform::ImageView>(image);
    // The width is fixed at 320 and only the height follows the bar.
    imageView->setFrame(platform::Rect(0, 0, 320, bar.frame().size.height));
    imageView->setAutoresizingMask(platform::ViewAutoresizing::FlexibleHeight);
    imageView->setTag(tag);
    // Index 0 puts it behind the title and buttons the bar already holds.
    bar.insertSubviewAtIndex(imageView, 0);
    bar.setTranslucent(false);
    bar.setOpaque(true);
}

void removeBackgroundWithTag(platform::NavigationBar& bar, int tag) {
    if (auto view = subviewWithTag(bar, tag)) view->removeFromSuperview();
}

void resetBackground(platform::NavigationBar& bar, int tag) {
    if (auto view = subviewWithTag(bar, tag)) bar.sendSubviewToBack(view);
}
