/*
 * Downloads a flex-ad image element's picture and reports the result to the flex ad, then draws
 * it. The download's success and failure callbacks hold the view weakly, so a finished download
 * cannot keep a destroyed view alive. A decoded image is stored and redrawn and counts as a loaded
 * asset. Empty data, data that doesn't decode and a failed download each count as a failed asset.
 * Drawing either stretches the image over the bounds or clips it to a rounded inset rectangle and
 * strokes a dark edge along the top and bottom.
 */
#include "src/ads/admob/flex/admob_image_view.h"

#include <numbers>

#include "platform/foundation/pointer_cast.h"
#include "platform/ui/current_context.h"
#include "platform/ui/graphics_context.h"
#include "src/ads/admob/admob_url_download.h"
#include "src/ads/admob/flex/admob_flex_ad.h"

AdMobImageView::AdMobImageView(platform::Rect frame) : AdMobFlexTouchRecordingView(frame) {
    setBackgroundColor(platform::Color::clearColor());
}

AdMobImageView::~AdMobImageView() {
    // Stops a download that is still running so that it does not outlive the view.
    if (download_) download_->cancel();
}

void AdMobImageView::setImageURL(const std::string& url) {
    // A new URL stops the earlier download before replacing it.
    if (download_) download_->cancel();
    download_ = AdMobURLDownload::create();
    download_->setDelegate(weak_from_this());
    std::weak_ptr<AdMobImageView> weakSelf = platform::pointerCast<AdMobImageView>(selfView());
    download_->setSuccessSelector([weakSelf](AdMobURLDownload& d) {
        if (auto self = weakSelf.lock()) self->downloadDidSucceed(d);
    });
    download_->setFailureSelector([weakSelf](AdMobURLDownload& d) {
        if (auto self = weakSelf.lock()) self->downloadDidFail(d);
    });
    download_->loadContentsOfURLAtString(url);
}

void AdMobImageView::downloadDidSucceed(AdMobURLDownload& download) {
    platform::Data data = download.data();
    // Empty data is treated as a failure without trying to decode it; data that fails to decode
    // ends the same way.
    auto image = data.empty() ? nullptr : platform::Image::imageWithData(data);
    auto flexAd = flexAd_.lock();
    if (!image) {
        if (flexAd) flexAd->assetFailedToLoad();
        return;
    }
    // The image is stored before the redraw request so that the next drawRect finds it.
    image_ = image;
    setNeedsDisplay();
    if (flexAd) flexAd->assetLoaded();
    download.cancel();
}

void AdMobImageView::downloadDidFail(AdMobURLDownload&) {
    if (auto flexAd = flexAd_.lock()) flexAd->assetFailedToLoad();
}

void AdMobImageView::drawRect(const platform::Rect&) {
    if (!image_) return;
    platform::Rect area = bounds();
    if (!beveled_) {
        // Without a bevel the image fills the whole bounds, whatever its own proportions.
        image_->drawInRect(area);
        return;
    }
    auto context = platform::GraphicsGetCurrentContext();
    if (!context) return;
    const double r = bevelRadius_;
    // For example, 100×50 bounds with a 0.5 bevel width give an inner 99×49 rectangle at (0.5,
    // 0.5).
    platform::Rect inner = area.inset(bevelWidth_, bevelWidth_);
    // Saving and restoring the graphics state keeps the rounded clip from cutting into the stroke
    // drawn afterwards.
    context->saveGState();
    context->beginPath();
    context->addRoundedRect(inner, r);
    context->clip();
    image_->drawInRect(inner);
    context->restoreGState();

    // The dark edge: the top run into the top-right corner, the bottom run into the
    // bottom-left corner.
    const double left = inner.origin.x, top = inner.origin.y;
    const double right = left + inner.size.width, bottom = top + inner.size.height;
    context->setStrokeColor(bevelDarkColor_);
    context->setLineWidth(bevelWidth_);
    context->beginPath();
    context->moveToPoint(left + r, top);
    context->addLineToPoint(right - r, top);
    // The arc runs from angle 1.5π to 2π around (right − r, top + r) and joins the top run to the
    // right side. With the default r of 6.5, it bends over 6.5 points.
    context->addArc(right - r, top + r, r, 1.5 * std::numbers::pi, 2 * std::numbers::pi, false);
    // A move, not a line, so the bottom run starts a separate subpath with no stroke joining it to
    // the top-right arc.
    context->moveToPoint(right - r, bottom);
    context->addLineToPoint(left + r, bottom);
    context->addArc(left + r, bottom - r, r, 0.5 * std::numbers::pi, std::numbers::pi, false);
    context->strokePath();
}
