// MedialetsAdView's close buttons: the built-in one, and the cached skins (an image button
// placed by the skin's corner rule, with a hit button over part of it).
#include <numbers>

#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/screen.h"
#include "src/ads/medialets/ads/medialets_ad_view.h"
#include "src/ads/medialets/ads/medialets_ad_view_controller.h"
#include "src/ads/medialets/ads/medialets_interstitial_slots.h"
#include "src/ads/medialets/ads/mm_cached_ad.h"
#include "src/ads/medialets/ads/mm_cached_close_button.h"
#include "src/ads/medialets/ads/mm_cached_close_button_database.h"
#include "src/ads/medialets/ads/mm_folder_path.h"
#include "src/ads/medialets/ads/mm_resource_expander.h"

namespace {

// The key under which the built-in close image is looked up in the resource expander.
constexpr const char* kStandardCloseImage = "closebtn.png";

std::shared_ptr<platform::Image> standardCloseImage() {
    // The expander is built on the first call and reused. When it has no data for the key the
    // result is null, so the button gets no image and a zero-size frame.
    static MMResourceExpander images;
    auto data = images.dataForKey(kStandardCloseImage);
    return data ? platform::Image::imageWithData(*data) : nullptr;
}

// An image of the skin's folder; none for a name that leaves it or a file that is not there.
std::shared_ptr<platform::Image> skinImage(const std::optional<std::string>& folder,
                                           const std::optional<std::string>& name) {
    if (!folder || !name || name->empty()) return nullptr;
    auto path = pathInsideFolder(*folder, *name);
    // A path that pathInsideFolder refuses gives no image rather than a file read.
    return path ? platform::Image::imageWithContentsOfFile(*path) : nullptr;
}

// The skin's turn for its corner, in degrees.
double cornerAngle(int placement, bool landscape) {
    // The tables are indexed by corner placement 0 to 3, and the result is converted to radians
    // for makeRotation. For example, placement 1 upright gives 90, so pi/2; placement 3 in
    // landscape gives 0. Placements outside 0 to 3 get no turn.
    static constexpr double kNormal[] = {0, 90, 90, 180};
    static constexpr double kLandscape[] = {180, 270, 270, 0};
    if (placement < 0 || placement > 3) return 0;
    return (landscape ? kLandscape : kNormal)[placement] * std::numbers::pi / 180;
}

// The corner rules measure against the main screen and not the page they are added to.
platform::Size screenSize() { return platform::Screen::bounds().size; }

void addOnTop(platform::View& page, const std::shared_ptr<platform::Button>& button) {
    page.addSubview(button);
    // The button is brought to the front after it is added, so subviews the page already has
    // cannot cover it.
    page.bringSubviewToFront(button);
}

}  // namespace

void MedialetsAdView::placeCloseButtonInView(platform::View& page) {
    auto button = platform::Button::buttonWithType(platform::ButtonType::Custom);
    auto image = standardCloseImage();
    button->setImageForState(image, platform::ControlState::Normal);
    const platform::Size imageSize = image ? image->size() : platform::Size{};
    const platform::Size pageSize = page.frame().size;
    // A landscape interstitial puts the button at the bottom-left and turns it a quarter turn. For
    // example, with a 320x480 page and a 30x30 image, the frame is (0,450,30,30) turned; otherwise
    // it is (290,450,30,30).
    const bool sideways = adVC_ && adVC_->ad() && adVC_->ad()->adSlotType == medialets::kLandscapeInterstitial;
    if (sideways) {
        button->setFrame(platform::Rect(0, pageSize.height - imageSize.height, imageSize.width, imageSize.height));
        button->setTransform(platform::AffineTransform::makeRotation(std::numbers::pi / 2));
    } else {
        button->setFrame(platform::Rect(pageSize.width - imageSize.width, pageSize.height - imageSize.height,
                                        imageSize.width, imageSize.height));
    }
    // The action holds the ad view weakly, so the button does not keep it alive. The action fires
    // on TouchUpInside.
    button->addTargetActionForControlEvents(
        selfView(),
        [weak = std::weak_ptr(selfAdView())](platform::Control&, const platform::Event*) {
            if (auto self = weak.lock()) self->dismissInterstitial();
        },
        platform::ControlEvent::TouchUpInside);
    button->setAdjustsImageWhenHighlighted(true);
    addOnTop(page, button);
}

void MedialetsAdView::placeCustomCloseButtonInView(platform::View& page, const std::string& closeButtonName,
                                                   bool landscape) {
    auto found = MMCachedCloseButtonDatabase::sharedInstance()->closebuttonWithName(closeButtonName);
    // When the database has no skin, a default skin carrying only the name is used and folder
    // stays empty, so every skinImage call gives null and the frames come from default fields.
    MMCachedCloseButton skin = found.value_or(MMCachedCloseButton{});
    skin.closebuttonName = closeButtonName;
    const std::optional<std::string> folder = found ? skin.path() : std::nullopt;

    auto imageButton = platform::Button::buttonWithType(platform::ButtonType::Custom);
    auto hitButton = platform::Button::buttonWithType(platform::ButtonType::Custom);
    // The slot type of the loaded ad is used when there is one, and otherwise the view's own
    // adSlotType_.
    const int slotType = adVC_ && adVC_->ad() ? adVC_->ad()->adSlotType : adSlotType_;
    const platform::Size pageSize = page.frame().size;

    auto showImages = [&](const std::optional<std::string>& normal, const std::optional<std::string>& hit) {
        imageButton->setImageForState(skinImage(folder, normal), platform::ControlState::Normal);
        // The highlighted image is set only when the hit name differs from the normal one, so the
        // same file is not loaded twice.
        if (hit != normal)
            imageButton->setImageForState(skinImage(folder, hit), platform::ControlState::Highlighted);
    };
    // For any slot type other than the two interstitials, neither branch runs: both buttons keep
    // default frames and no images, yet they are still added with the dismiss action.
    if (slotType == medialets::kPortraitInterstitial) {
        showImages(skin.verticalImageName, skin.verticalHitImageName);
        platform::Rect frame =
            verticalPlaceCustomCloseButtonInCornerBigHeightBigWidth(skin, pageSize.height, pageSize.width);
        imageButton->setFrame(frame);
        // The hit rectangle is taken from the skin's hit corners, relative to the image frame. For
        // example, a frame origin of (280,10) with hit corners (5,5)-(35,35) gives (285,15,30,30).
        hitButton->setFrame(platform::Rect(frame.origin.x + skin.verticalHitX1, frame.origin.y + skin.verticalHitY1,
                                           skin.verticalHitX2 - skin.verticalHitX1,
                                           skin.verticalHitY2 - skin.verticalHitY1));
    } else if (slotType == medialets::kLandscapeInterstitial) {
        showImages(skin.horizonalImageName, skin.horizonalHitImageName);
        const auto turn = platform::AffineTransform::makeRotation(cornerAngle(skin.horizonalCornerPlacement, landscape));
        imageButton->setTransform(turn);
        // The same turn is put on both buttons so that the hit area stays over the turned image.
        hitButton->setTransform(turn);
        platform::Rect frame =
            landscape ? horizonalLeftPlaceCustomCloseButtonInCornerBigHeightBigWidth(skin, pageSize.height, pageSize.width)
                      : horizonalRightPlaceCustomCloseButtonInCornerBigHeightBigWidth(skin, pageSize.height, pageSize.width);
        imageButton->setFrame(frame);
        // Because the button is turned, the hit rectangle swaps axes: x comes from HitY and y from
        // HitX.
        double hitY = frame.origin.y + skin.horizonalHitX1;
        if (landscape && (skin.horizonalCornerPlacement == 0 || skin.horizonalCornerPlacement == 2))
            hitY = frame.origin.y + frame.size.width - skin.horizonalHitX2;
        hitButton->setFrame(platform::Rect(frame.origin.x + skin.horizonalHitY1, hitY,
                                           skin.horizonalHitY2 - skin.horizonalHitY1,
                                           skin.horizonalHitX2 - skin.horizonalHitX1));
    }
    // The skin's hit button dismisses on TouchDown, the first touch, unlike the built-in button's
    // TouchUpInside.
    hitButton->addTargetActionForControlEvents(
        selfView(),
        [weak = std::weak_ptr(selfAdView())](platform::Control&, const platform::Event*) {
            if (auto self = weak.lock()) self->dismissInterstitial();
        },
        platform::ControlEvent::TouchDown);
    // The skin provides its own highlighted image, so no automatic dimming is applied.
    imageButton->setAdjustsImageWhenHighlighted(false);
    addOnTop(page, imageButton);
    // The hit button is added last, so it sits above the image and receives the touches.
    addOnTop(page, hitButton);
}

// ---- Corner geometry: W and H are the main screen's; the button of the horizontal rules
// is turned, so their sizes are swapped.

platform::Rect MedialetsAdView::horizonalLeftPlaceCustomCloseButtonInCornerBigHeightBigWidth(
    const MMCachedCloseButton& skin, double, double) {
    // Both double arguments are unused. With W=320 and H=480, a 40x30 skin with no offsets at
    // placement 3 gives origin (290,440) and size (30,40), with width and height swapped.
    const auto [W, H] = screenSize();
    const double offX = skin.horizonalCornerOffsetX, offY = skin.horizonalCornerOffsetY;
    const double w = skin.horizonalWidth, h = skin.horizonalHeight;
    const platform::Size size{h + offY, w + offX};
    switch (skin.horizonalCornerPlacement) {
        case 0: return platform::Rect(platform::Point{offY, offX}, size);
        case 1: return platform::Rect(platform::Point{W - h + offY, offX}, size);
        case 2: return platform::Rect(platform::Point{offY, H - w + offX}, size);
        case 3: return platform::Rect(platform::Point{W - h + offY, H - w + offX}, size);
        default: return {};
    }
}

platform::Rect MedialetsAdView::horizonalRightPlaceCustomCloseButtonInCornerBigHeightBigWidth(
    const MMCachedCloseButton& skin, double, double) {
    const auto [W, H] = screenSize();
    const double offX = skin.horizonalCornerOffsetX, offY = skin.horizonalCornerOffsetY;
    const double w = skin.horizonalWidth, h = skin.horizonalHeight;
    // Here placements 0, 1 and 3 keep width and height unswapped; only placement 2 swaps them. For
    // example, placement 1 gives origin (offX, H-h+offY).
    switch (skin.horizonalCornerPlacement) {
        case 0: return platform::Rect(W - w + offX, H - h + offY, w + offX, h + offY);
        case 1: return platform::Rect(offX, H - h + offY, w + offX, h + offY);
        case 2: return platform::Rect(W - h + offY, offX, h + offY, w + offX);
        case 3: return platform::Rect(offX, offY, w + offX, h + offY);
        default: return {};
    }
}

platform::Rect MedialetsAdView::verticalPlaceCustomCloseButtonInCornerBigHeightBigWidth(const MMCachedCloseButton& skin,
                                                                                       double, double) {
    const auto [W, H] = screenSize();
    const double offX = skin.verticalCornerOffsetX, offY = skin.verticalCornerOffsetY;
    const double w = skin.verticalWidth, h = skin.verticalHeight;
    const platform::Size size{w + offX, h + offY};
    // With W=320, H=480, a 30x30 skin and no offsets, placement 1 gives (290,450,30,30) and
    // placement 2 gives (0,0,30,30). Placements outside 0 to 3 give an empty rect.
    switch (skin.verticalCornerPlacement) {
        case 0: return platform::Rect(platform::Point{W + offX, offY}, size);
        case 1: return platform::Rect(platform::Point{W - w + offX, H - h + offY}, size);
        case 2: return platform::Rect(platform::Point{offX, offY}, size);
        case 3: return platform::Rect(platform::Point{offX, H + offY}, size);
        default: return {};
    }
}
