/*
 * Builds the view of an image ad. loadView makes a clipped image view of the ad view's size and
 * ties its tap to the click-through action when the record has an address. It then calls refresh,
 * which sets the clip type and the image and schedules adDidFinishRendering a hundredth of a
 * second later. The closures hold the controller weakly, so a tap or a timer firing after it is
 * gone does nothing.
 */
#include "src/ads/medialets/ads/mm_image_ad_view_controller.h"

#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/image.h"
#include "src/ads/medialets/ads/medialets_ad_view.h"
#include "src/ads/medialets/ads/mm_cached_ad.h"
#include "src/ads/medialets/ads/mm_clipped_image_view.h"

namespace {

constexpr double kRenderedAfterSeconds = 0.01;
constexpr const char* kRenderedSelector = "adDidFinishRendering";

}  // namespace

MMImageAdViewController::MMImageAdViewController(const platform::Value& resourceDict) {
    loadResourcesFromDict(resourceDict);
}

void MMImageAdViewController::loadView() {
    const auto& record = ad();
    auto adView = this->adView();
    // With no record, the view starts with no image and clip type 0.
    imageView_ = std::make_shared<MMClippedImageView>(record ? record->image : nullptr);
    imageView_->setClipType(record ? record->clipType : 0);
    imageView_->setFrame(platform::Rect(platform::Point{}, adView ? adView->frame().size : platform::Size{}));
    // Without a non-empty click-through address the image view gets no action.
    if (record && record->clickThroughURLString && !record->clickThroughURLString->empty()) {
        imageView_->setAction([weak = std::weak_ptr(selfController())](platform::View&) {
            if (auto self = platform::pointerCast<MedialetsAdViewController>(weak.lock())) self->performTouchAction();
        });
    }
    setView(imageView_);
    refresh();
}

void MMImageAdViewController::refresh() {
    const auto& record = ad();
    if (!record || !imageView_) return;
    imageView_->setClipType(record->clipType);
    if (record->mainFile && !record->mainFile->empty()) {
        // A main file that would lie outside the ad's folder names no image.
        auto path = record->mainFilePath();
        imageView_->setImage(path ? platform::Image::imageWithContentsOfFile(*path) : nullptr);
    } else {
        imageView_->setImage(record->image);
    }
    // The call is scheduled on the main run loop under kRenderedSelector with this controller as
    // target.
    platform::RunLoop::main().performAfterDelay(this, kRenderedSelector, kRenderedAfterSeconds,
                                                [weak = std::weak_ptr(selfController())] {
                                                    if (auto self = platform::pointerCast<MedialetsAdViewController>(weak.lock()))
                                                        self->adDidFinishRendering();
                                                });
}

bool MMImageAdViewController::pointInside(platform::Point point, const platform::Event* event) const {
    // Hits follow the image's clip rather than the view's rectangle; before loadView nothing is
    // inside.
    return imageView_ && imageView_->clipPointInside(point, event);
}
