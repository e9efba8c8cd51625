// AdMobSearchAdView: a search ad in the banner, shown as a picture of a search field: the
// ad's icon bevelled at the left, a search bar tinted with the host's ad background colour
// showing the ad's text as its placeholder, and the "Ads by AdMob" line at the right. The
// picture is made once per ad (setAd); drawing shows it and sends the ad's impression
// pixels (once per ad). A tap asks the ad's driver (the banner's controller) for the
// search page, with the ad's search placeholder (else its text) and its help page.
//
// Main thread only.
#pragma once

#include <memory>

#include "src/ads/admob/admob_old_school_single_ad_view.h"

namespace platform {
class ImageView;
class SearchBar;
}  // namespace platform

class AdMobSearchAdView : public AdMobOldSchoolSingleAdView {
public:
    using AdMobOldSchoolSingleAdView::AdMobOldSchoolSingleAdView;

    // Also makes the banner's picture of the ad.
    void setAd(std::weak_ptr<AdMobAd> ad) override;
    // A search ad has no action icon.
    void setActionIcon(const std::shared_ptr<platform::Image>&) override {}
    void drawRect(const platform::Rect& rect) override;
    void clickDidHappen() override;

    // The picture drawn by drawRect (null before an ad is set).
    const std::shared_ptr<platform::ImageView>& searchAdImage() const { return searchAdImage_; }
    // Draws the picture of `ad` at `size` into the current context.
    static void drawSearchAdPicture(const AdMobAd& ad, platform::Size size);
    // The search bar the picture shows: right of the icon, left of the footer, as high as
    // the banner, tinted with the host's ad background colour, the ad's text as placeholder.
    static std::shared_ptr<platform::SearchBar> pictureSearchBar(const AdMobAd& ad, platform::Size size);
    // Where the "Ads by AdMob" line goes in a banner of `size`: its width and height
    // measured within 40 points, 4 points from the right, centred up and down, 2.2 lines high.
    static platform::Rect footerRectInSize(platform::Size size);

    std::string kindName() const override { return "AdMobSearchAdView"; }
    void describeAttributes(std::vector<std::string>& out) const override;

private:
    std::shared_ptr<platform::ImageView> searchAdImage_;
};
