// MMImageAdViewController: the controller of a still-image ad: one clipped image view of the
// ad view's size showing the ad's main file (or the image the record carries), whose single
// tap clicks through when the ad has a click-through address.
//
// Made by name ("MMImageAdViewController") by the ad server; owned by its ad view. Main
// thread only.
#pragma once

#include <memory>

#include "src/ads/medialets/ads/medialets_ad_view_controller.h"

class MMClippedImageView;

class MMImageAdViewController : public MedialetsAdViewController {
public:
    static constexpr const char* kClassName = "MMImageAdViewController";

    MMImageAdViewController() = default;
    // initWithResourceDict: a non-null dictionary becomes the ad.
    explicit MMImageAdViewController(const platform::Value& resourceDict);

    const std::shared_ptr<MMClippedImageView>& imageView() const { return imageView_; }

    void loadView() override;
    // The clip type and the image again; the ad view hears it rendered 0.01 s later.
    void refresh();
    bool pointInside(platform::Point point, const platform::Event* event) const;

private:
    std::shared_ptr<MMClippedImageView> imageView_;
};
