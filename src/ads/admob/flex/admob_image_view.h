// AdMobImageView: an image element of a flex ad. It downloads its image (an asset the flex
// ad waits for), tells the flex ad whether it came, and draws it over its bounds, inside a
// bevel when the markup asks for one. Touches are recorded like every touchable element's.
//
// Main thread only (its download runs on the main loop).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/color.h"
#include "platform/ui/image.h"
#include "src/ads/admob/flex/admob_flex_element_views.h"

class AdMobURLDownload;

class AdMobImageView : public AdMobFlexTouchRecordingView<platform::View> {
public:
    explicit AdMobImageView(platform::Rect frame);
    ~AdMobImageView() override;

    // Starts the download of the image.
    void setImageURL(const std::string& url);
    const std::shared_ptr<platform::Image>& image() const { return image_; }

    bool beveled() const { return beveled_; }
    void setBeveled(bool on) { beveled_ = on; }
    double bevelRadius() const { return bevelRadius_; }
    void setBevelRadius(double radius) { bevelRadius_ = radius; }
    double bevelWidth() const { return bevelWidth_; }
    void setBevelWidth(double width) { bevelWidth_ = width; }
    double bevelCornerMeetingPoint() const { return bevelCornerMeetingPoint_; }
    void setBevelCornerMeetingPoint(double point) { bevelCornerMeetingPoint_ = point; }
    const platform::Color& bevelDarkColor() const { return bevelDarkColor_; }
    void setBevelDarkColor(platform::Color color) { bevelDarkColor_ = color; }

    void drawRect(const platform::Rect& rect) override;
    void setFlexAd(std::weak_ptr<AdMobFlexAd> flexAd) override { flexAd_ = std::move(flexAd); }
    bool requiresAsset() const override { return true; }
    std::string kindName() const override { return "AdMobImageView"; }

private:
    void downloadDidSucceed(AdMobURLDownload& download);
    void downloadDidFail(AdMobURLDownload& download);

    std::shared_ptr<platform::Image> image_;
    std::weak_ptr<AdMobFlexAd> flexAd_;
    bool beveled_ = false;
    double bevelRadius_ = 6.5;
    double bevelWidth_ = 0.5;
    double bevelCornerMeetingPoint_ = 0.5;
    platform::Color bevelDarkColor_ = platform::Color::colorWithWhiteAlpha(0.4, 1);
    std::shared_ptr<AdMobURLDownload> download_;
};
