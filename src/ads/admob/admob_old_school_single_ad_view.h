// AdMobOldSchoolSingleAdView: the banner's view of an image banner or a classic text ad.
// An image banner is its picture at the top left; its impression pixels go out the first
// time it is drawn. A text ad is the shine in the host's background colour, the ad's icon
// with bevels at the left, the ad's text in bold between the icons, the "Ads by AdMob" line
// under a text that fits on one line, and the action icon at the right (the view that
// pulses on a click).
//
// A touch that ends inside the view is a click: the controller gets the touch records
// ({"interactions": ["0,12,20,1.500000", ...]}) and the records start afresh.
//
// Main thread only.
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/date.h"
#include "platform/ui/font.h"
#include "src/ads/admob/admob_single_ad_view.h"

namespace platform {
class Image;
}

// Where the text ad's parts go in a view of the given size (zero rectangles: not shown).
struct AdMobTextAdLayout {
    platform::Rect icon;                      // the bevelled icon
    platform::Rect text;                      // the ad's text, its measured size
    std::optional<platform::Rect> adsByLine;  // the "Ads by AdMob" line, when there is room
};

class AdMobOldSchoolSingleAdView : public AdMobSingleAdView {
public:
    using AdMobSingleAdView::AdMobSingleAdView;

    // Also shows the ad's action icon.
    void setAd(std::weak_ptr<AdMobAd> ad) override;
    // The icon at its own size, 4 points from the right edge, centred up and down; it is
    // the view that pulses on a click. None removes the last one.
    virtual void setActionIcon(const std::shared_ptr<platform::Image>& icon);

    void drawRect(const platform::Rect& rect) override;
    // Where drawRect puts the text ad's parts for the ad shown now.
    AdMobTextAdLayout textAdLayout() const;

    void touchesBegan(const platform::TouchSet& touches, const platform::Event* event) override;
    void touchesMoved(const platform::TouchSet& touches, const platform::Event* event) override;
    void touchesEnded(const platform::TouchSet& touches, const platform::Event* event) override;
    void touchesCancelled(const platform::TouchSet& touches, const platform::Event* event) override;
    // Seconds since the first draw (0 before it).
    double timeIntervalSinceFirstRender() const;
    // The touch records kept for the next click (an array of strings).
    const platform::Value& storedTouches() const { return storedTouches_; }
    // Sends the click with the touch records to the controller, then drops the records.
    virtual void clickDidHappen();

    // ---- Also used by the search ad views
    // The localized "Ads by AdMob" and its font (Helvetica 9.5).
    static std::string adsByAdMobText();
    static platform::Font adsByLineFont();
    // The image's size plus 1 point each way (the bevel).
    static platform::Size sizeWithBevelsAndRoundedCornersForImage(const std::shared_ptr<platform::Image>& image);
    // x 6, centred up and down in `container`, the image's size.
    static platform::Rect rectForTileImageParentContainer(const std::shared_ptr<platform::Image>& image,
                                                          const platform::Rect& container);
    static void drawTileImageRect(const std::shared_ptr<platform::Image>& image, const platform::Rect& rect);
    // The image at `point`, clipped to a rounded rectangle of radius + 0.5 from point +
    // (0.5, 0.5), with a 0.5-point outline of `radius`: grey 0.4 along the left and top,
    // 0.937 along the right and bottom.
    static void drawImageAtPointWithBevelsAndRoundedCornersOfRadius(const std::shared_ptr<platform::Image>& image,
                                                                    platform::Point point, double radius);

    std::string kindName() const override { return "AdMobOldSchoolSingleAdView"; }
    // The dump reads like the banner: the ad's kind, its text and the "Ads by AdMob" line.
    void describeAttributes(std::vector<std::string>& out) const override;

    static constexpr double kIconBevelRadius = 6.5;

protected:
    // Starts the clock of the touch records at the first draw.
    void noteFirstRender();

private:
    // The touch's record added to storedTouches.
    void storeTouch(const platform::Touch& touch, bool isTouchEnd);

    std::optional<platform::Date> dateOfFirstRender_;
    platform::Value storedTouches_;
};
