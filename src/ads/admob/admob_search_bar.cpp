/*
 * Builds a composite search bar view: an inner platform search bar plus, when an icon is given, an
 * image view behind it. That view's picture is the bar's own left edge stretched across the frame
 * with the icon drawn on top. The picture comes from rendering the bar offscreen, cropping one
 * pixel column and repeating it, so the bar must already have its frame and look when the picture
 * is taken. Text, placeholder, delegate and responder calls pass straight to the inner bar.
 */
#include "src/ads/admob/admob_search_bar.h"

#include "platform/ui/current_context.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/search_bar.h"
#include "src/ads/admob/admob_old_school_single_ad_view.h"

namespace {

// What `view` looks like, at its bounds' size.
std::shared_ptr<platform::Image> renderedImageOf(platform::View& view) {
    // Its own image context keeps this rendering out of whatever context the caller is drawing
    // into; ending it restores the caller's.
    platform::GraphicsBeginImageContext(view.bounds().size);
    if (auto context = platform::GraphicsGetCurrentContext()) view.layer().renderInContext(*context);
    auto image = platform::GraphicsGetImageFromCurrentImageContext();
    platform::GraphicsEndImageContext();
    return image;
}

}  // namespace

AdMobSearchBar::AdMobSearchBar(platform::Rect frame, const std::shared_ptr<platform::Image>& tileImage)
    : platform::View(frame) {
    // Bounds in the view's own coordinates, since both subviews are placed inside it.
    platform::Rect bounds(0, 0, frame.size.width, frame.size.height);
    searchBar_ = std::make_shared<platform::SearchBar>(bounds);
    if (tileImage) {
        // The inner bar is narrowed to start at the tile's right edge before the tile picture is
        // taken, so the sampled column is from the bar's final look.
        platform::Rect tile = AdMobOldSchoolSingleAdView::rectForTileImageParentContainer(tileImage, bounds);
        double left = tile.origin.x + tile.size.width;
        searchBar_->setFrame({left, 0, bounds.size.width - left, bounds.size.height});
        searchBar_->setTintColor(platform::Color::blackColor());
        // The tile view is added before the bar, so the bar lies above it.
        addSubview(tileImageViewWithFrameImageSearchBar(bounds, tileImage, *searchBar_));
    }
    // Flexible width lets the inner bar follow the outer view's width changes.
    searchBar_->setAutoresizingMask(platform::ViewAutoresizing::FlexibleWidth);
    searchBar_->setTintColor(platform::Color::blackColor());
    searchBar_->traits().autocorrectionType = platform::TextAutocorrectionType::No;
    searchBar_->traits().autocapitalizationType = platform::TextAutocapitalizationType::None;
    searchBar_->setShowsCancelButton(true);
    addSubview(searchBar_);
}

// Responder and text calls are forwarded, so focusing this view focuses the inner bar and raises
// its keyboard.
bool AdMobSearchBar::becomeFirstResponder() { return searchBar_->becomeFirstResponder(); }
bool AdMobSearchBar::resignFirstResponder() { return searchBar_->resignFirstResponder(); }

void AdMobSearchBar::setShowsCancelButton(bool shows) { searchBar_->setShowsCancelButton(shows); }
const std::string& AdMobSearchBar::placeholder() const { return searchBar_->placeholder(); }
void AdMobSearchBar::setPlaceholder(std::string placeholder) { searchBar_->setPlaceholder(std::move(placeholder)); }
const std::string& AdMobSearchBar::text() const { return searchBar_->text(); }
void AdMobSearchBar::setText(std::string text) { searchBar_->setText(std::move(text)); }
std::shared_ptr<platform::SearchBarDelegate> AdMobSearchBar::delegate() const { return searchBar_->delegate(); }
void AdMobSearchBar::setDelegate(std::weak_ptr<platform::SearchBarDelegate> delegate) {
    searchBar_->setDelegate(std::move(delegate));
}

void AdMobSearchBar::drawTileBackground(platform::Size size, const std::shared_ptr<platform::Image>& icon,
                                        platform::View& bar) {
    // The bar's left pixel column, as high as the bar: repeated, it stretches the bar's
    // background (its gradient and edges) under the icon and across the whole width.
    std::shared_ptr<platform::Image> strip;
    // The rendered look and its backing image may both be missing; then no strip is made and only
    // the icon is drawn.
    if (auto look = renderedImageOf(bar); look && look->CGImage()) {
        // The crop is in the backing image's pixels, one column wide and its full pixel height.
        auto column = look->CGImage()->cropped({0, 0, 1, double(look->CGImage()->height())});
        // Passing the look's scale keeps the strip's point size in step with the bar's.
        if (column) strip = platform::Image::imageWithCGImage(std::move(column), look->scale());
    }
    if (strip) {
        double stripHeight = strip->size().height;
        // One draw per point of width: a 320-wide frame repeats the strip 320 times from x 0 to
        // 319.
        for (double x = 0; x < size.width; x += 1) strip->drawInRect({x, 0, 1, stripHeight});
    }
    // The icon is drawn last, over the stretched background, at the same tile rect the bar's frame
    // was computed from.
    platform::Rect tile = AdMobOldSchoolSingleAdView::rectForTileImageParentContainer(icon, {0, 0, size.width, size.height});
    AdMobOldSchoolSingleAdView::drawTileImageRect(icon, tile);
}

std::shared_ptr<platform::ImageView> AdMobSearchBar::tileImageViewWithFrameImageSearchBar(
    platform::Rect frame, const std::shared_ptr<platform::Image>& icon, platform::View& bar) {
    // The picture is drawn at the frame's size and the view is given that frame, so it lines up in
    // the parent's coordinates.
    platform::GraphicsBeginImageContext(frame.size);
    drawTileBackground(frame.size, icon, bar);
    auto picture = platform::GraphicsGetImageFromCurrentImageContext();
    platform::GraphicsEndImageContext();
    auto view = std::make_shared<platform::ImageView>(picture);
    view->setFrame(frame);
    return view;
}
