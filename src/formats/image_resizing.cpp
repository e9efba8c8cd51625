/*
 * Resizes an image by drawing its bitmap into a new bitmap context. The content-mode entry point
 * picks one scale factor. The size entry point builds the orientation transform and the
 * transposition flag. The drawing step applies both. A missing bitmap or an unusable size gives
 * null; only an unsupported content mode throws. ImageResizer runs the content-mode path under one
 * process-wide mutex.
 */
#include "src/formats/image_resizing.h"

#include <cmath>
#include <mutex>
#include <numbers>

#include "platform/foundation/exception.h"
#include "platform/foundation/format.h"
#include "platform/ui/bitmap.h"

using platform::AffineTransform;
using platform::Image;
using platform::ImageOrientation;
using platform::Rect;
using platform::Size;

namespace {

// The four Left and Right orientations are quarter turns, so their bitmap is drawn into a
// rectangle with width and height swapped.
bool drawnTransposed(ImageOrientation o) {
    return o == ImageOrientation::Left || o == ImageOrientation::Right || o == ImageOrientation::LeftMirrored ||
           o == ImageOrientation::RightMirrored;
}

// A side a bitmap can have: finite, at least one pixel, within the bitmap caps.
bool usableSide(double pixels) { return std::isfinite(pixels) && pixels >= 1 && pixels <= platform::kMaxBitmapSide; }

}  // namespace

std::shared_ptr<Image> croppedImage(const Image& image, const Rect& bounds) {
    const auto& bitmap = image.CGImage();
    if (!bitmap) return nullptr;
    return Image::imageWithCGImage(bitmap->cropped(bounds));
}

std::shared_ptr<Image> resizedImageWithContentModeBoundsInterpolationQuality(const Image& image,
                                                                             platform::ViewContentMode contentMode,
                                                                             Size bounds,
                                                                             platform::InterpolationQuality quality) {
    if (contentMode != platform::ViewContentMode::ScaleAspectFit &&
        contentMode != platform::ViewContentMode::ScaleAspectFill)
        throw platform::Exception(platform::kInvalidArgumentException,
                                  platform::format("Unsupported content mode: %d", int(contentMode)));
    if (!image.CGImage()) return nullptr;
    Size size = image.size();
    if (!(size.width > 0 && size.height > 0)) return nullptr;  // no ratio to scale by

    double horizontalRatio = bounds.width / size.width;
    double verticalRatio = bounds.height / size.height;
    // Fit takes the smaller ratio, so both sides stay inside the bounds; Fill takes the larger, so
    // both cover them. For example, a 400 x 200 image in 100 x 100 gives ratios 0.25 and 0.5, so
    // Fit draws 100 x 50 and Fill draws 200 x 100.
    double ratio = contentMode == platform::ViewContentMode::ScaleAspectFit ? std::min(horizontalRatio, verticalRatio)
                                                                            : std::max(horizontalRatio, verticalRatio);
    return resizedImageInterpolationQuality(image, {size.width * ratio, size.height * ratio}, quality);
}

std::shared_ptr<Image> resizedImageInterpolationQuality(const Image& image, Size newSize,
                                                        platform::InterpolationQuality quality) {
    if (!image.CGImage()) return nullptr;
    // The transform and the transposition flag both come from the image's orientation and must
    // agree, because the quarter-turn transforms assume the swapped rectangle.
    return resizedImageTransformDrawTransposedInterpolationQuality(
        image, newSize, transformForOrientation(image, newSize), drawnTransposed(image.imageOrientation()), quality);
}

AffineTransform transformForOrientation(const Image& image, Size newSize) {
    constexpr double pi = std::numbers::pi;
    AffineTransform transform = AffineTransform::identity();
    // This switch undoes the rotation. The translation first moves the origin to the corner the
    // rotation swings into view; for example, Down translates by the full size and then turns by
    // pi.
    switch (image.imageOrientation()) {
        case ImageOrientation::Down:
        case ImageOrientation::DownMirrored:
            transform = transform.translate(newSize.width, newSize.height).rotate(pi);
            break;
        case ImageOrientation::Left:
        case ImageOrientation::LeftMirrored:
            transform = transform.translate(newSize.width, 0).rotate(pi / 2);
            break;
        case ImageOrientation::Right:
        case ImageOrientation::RightMirrored:
            transform = transform.translate(0, newSize.height).rotate(-pi / 2);
            break;
        default: break;
    }
    // Applied after the rotation, this switch undoes the mirroring by flipping x within the
    // drawing space. For the quarter turns that space is the transposed rectangle, whose width is
    // newSize.height.
    switch (image.imageOrientation()) {
        case ImageOrientation::UpMirrored:
        case ImageOrientation::DownMirrored:
            transform = transform.translate(newSize.width, 0).scale(-1, 1);
            break;
        case ImageOrientation::LeftMirrored:
        case ImageOrientation::RightMirrored:
            transform = transform.translate(newSize.height, 0).scale(-1, 1);
            break;
        default: break;
    }
    return transform;
}

std::shared_ptr<Image> resizedImageTransformDrawTransposedInterpolationQuality(const Image& image, Size newSize,
                                                                             const AffineTransform& transform,
                                                                             bool transpose,
                                                                             platform::InterpolationQuality quality) {
    const auto& bitmap = image.CGImage();
    if (!bitmap || !(newSize.width > 0 && newSize.height > 0)) return nullptr;
    // Rounds outwards to whole pixels from the zero origin, e.g. 100.4 x 50.6 becomes 101 x 51.
    Rect newRect = Rect(0, 0, newSize.width, newSize.height).integral();
    if (newRect.isNull() || !usableSide(newRect.size.width) || !usableSide(newRect.size.height)) return nullptr;
    // The context keeps newRect's size, while a transposed bitmap is drawn at height x width and
    // turned into place by the transform.
    Rect transposedRect(0, 0, newRect.size.height, newRect.size.width);

    auto context = platform::GraphicsContext::createBitmap(int(newRect.size.width), int(newRect.size.height));
    if (!context) return nullptr;
    // The transform must be in place before drawImage; the quality affects only the scaling that
    // drawImage does.
    context->concatCTM(transform);
    context->setInterpolationQuality(quality);
    context->drawImage(transpose ? transposedRect : newRect, *bitmap);
    return Image::imageWithCGImage(context->makeImage());
}

std::shared_ptr<Image> ImageResizer::resizeImageMaxSize(const std::shared_ptr<Image>& image, Size maxSize) {
    // Created on the first call and never destroyed; every call, even one with a null image, waits
    // for the lock.
    static auto* lock = new std::mutex;
    std::lock_guard guard(*lock);
    if (!image) return nullptr;
    return resizedImageWithContentModeBoundsInterpolationQuality(*image, platform::ViewContentMode::ScaleAspectFill,
                                                                 {150, 150}, platform::InterpolationQuality::None);
}
