/*
 * Builds a search ad's banner picture offscreen once per ad and replays it on each draw. setAd
 * calls drawSearchAdPicture inside an image context the size of the view's bounds. That draws the
 * tile background from AdMobSearchBar, then a rendered image of the pictureSearchBar bar at its
 * frame, then the footer line at footerRectInSize. drawRect only draws the stored image, and
 * clickDidHappen hands the ad to its adDelegate.
 */
#include "src/ads/admob/admob_search_ad_view.h"

#include "platform/ui/current_context.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/search_bar.h"
#include "platform/ui/string_drawing.h"
#include "src/ads/admob/admob_ad.h"
#include "src/ads/admob/admob_ad_delegate.h"
#include "src/ads/admob/admob_delegate_wrapper.h"
#include "src/ads/admob/admob_search_bar.h"

namespace {

constexpr double kFooterMargin = 4;
constexpr double kFooterMeasureWidth = 40;
constexpr double kFooterHeightFactor = 2.2;

}  // namespace

// Example: a 320x48 banner whose footer measures 36x14 gives x = 320 - 4 - 36 = 280, y = (48 - 14)
// / 2 = 17, size 36 x 30.8.
platform::Rect AdMobSearchAdView::footerRectInSize(platform::Size size) {
    platform::Size footer =
        platform::sizeWithFontConstrainedToSize(adsByAdMobText(), adsByLineFont(), {kFooterMeasureWidth, size.height});
    return {size.width - kFooterMargin - footer.width, (size.height - footer.height) * 0.5, footer.width,
            footer.height * kFooterHeightFactor};
}

std::shared_ptr<platform::SearchBar> AdMobSearchAdView::pictureSearchBar(const AdMobAd& ad, platform::Size size) {
    platform::Rect footer = footerRectInSize(size);
    platform::Rect tile = rectForTileImageParentContainer(ad.userImage(), {0, 0, size.width, size.height});
    // The bar starts at the tile's right edge; if the tile ends at 42 in a 320-wide banner with a
    // 36-wide footer, the bar is 320 - 42 - 36 - 4 = 238 wide.
    double left = tile.origin.x + tile.size.width;
    auto bar = std::make_shared<platform::SearchBar>(
        platform::Rect(left, 0, size.width - left - footer.size.width - kFooterMargin, size.height));
    if (auto wrapper = ad.delegate()) bar->setTintColor(wrapper->adBackgroundColor());
    bar->setPlaceholder(ad.text().value_or(""));
    return bar;
}

void AdMobSearchAdView::drawSearchAdPicture(const AdMobAd& ad, platform::Size size) {
    auto context = platform::GraphicsGetCurrentContext();
    // Without a current context nothing is drawn; setAd supplies one before calling.
    if (!context) return;
    auto wrapper = ad.delegate();
    platform::Rect bounds(0, 0, size.width, size.height);
    platform::Rect footer = footerRectInSize(size);
    auto icon = ad.userImage();

    auto barView = pictureSearchBar(ad, size);
    platform::SearchBar& bar = *barView;
    // The bar is rendered into its own nested image context so it can later be drawn as an image
    // at its frame; `context` was captured before this, so later drawing still goes to the outer
    // picture.
    platform::GraphicsBeginImageContext(bar.bounds().size);
    if (auto barContext = platform::GraphicsGetCurrentContext()) bar.layer().renderInContext(*barContext);
    auto barImage = platform::GraphicsGetImageFromCurrentImageContext();
    platform::GraphicsEndImageContext();

    // The tile view samples the bar's look for its background, so the bar must be built first;
    // drawing the tile before the bar image keeps the bar on top of it.
    auto tileView = AdMobSearchBar::tileImageViewWithFrameImageSearchBar(bounds, icon, bar);
    tileView->layer().renderInContext(*context);
    if (barImage) barImage->drawInRect(bar.frame());
    // The fill colour set here is what the footer text below is drawn in.
    context->setFillColor(wrapper ? wrapper->primaryTextColor() : platform::Color::blackColor());
    platform::drawInRectWithFont(adsByAdMobText(), footer, adsByLineFont());
}

void AdMobSearchAdView::setAd(std::weak_ptr<AdMobAd> ad) {
    AdMobOldSchoolSingleAdView::setAd(std::move(ad));
    auto shown = this->ad();
    // Clearing the picture makes drawRect draw nothing until another ad is set.
    if (!shown) {
        searchAdImage_ = nullptr;
        return;
    }
    // The picture is drawn at the current bounds, so it matches the view only at the size it had
    // when the ad was set.
    platform::Size size = bounds().size;
    platform::GraphicsBeginImageContext(size);
    drawSearchAdPicture(*shown, size);
    auto picture = platform::GraphicsGetImageFromCurrentImageContext();
    platform::GraphicsEndImageContext();
    searchAdImage_ = std::make_shared<platform::ImageView>(picture);
    searchAdImage_->setFrame(bounds());
}

void AdMobSearchAdView::drawRect(const platform::Rect& rect) {
    auto shown = ad();
    // Both the ad and its picture are required; without either, nothing is drawn and no pixel is
    // loaded.
    if (!shown || !searchAdImage_) return;
    noteFirstRender();
    if (auto picture = searchAdImage_->image()) picture->drawAtPoint({0, 0});
    shown->loadAccountingPixel();
}

void AdMobSearchAdView::clickDidHappen() {
    auto shown = ad();
    if (!shown) return;
    auto driver = shown->adDelegate();
    if (!driver) return;
    // The search placeholder wins when present; with none, the ad's text is used, and both may be
    // absent.
    std::optional<std::string> placeholder = shown->searchPlaceholder() ? shown->searchPlaceholder() : shown->text();
    driver->displaySearchWithAdPlaceholderTextWebpageURL(shown, placeholder, shown->searchHelpURL());
}

void AdMobSearchAdView::describeAttributes(std::vector<std::string>& out) const {
    AdMobOldSchoolSingleAdView::describeAttributes(out);
    // The footer line is appended after the base attributes, quoted.
    out.push_back("line=" + platform::quoted(adsByAdMobText()));
}
