// Image resizing: scaling and cropping of the UI stand-in's images with their orientation
// taken into account. A camera photo is stored sideways with an orientation that says how
// to turn it; every resized image comes out upright (orientation Up, scale 1), drawn
// through a bitmap graphics context (Cairo) with the given interpolation quality.
//
//   auto thumb = resizedImageWithContentModeBoundsInterpolationQuality(
//       *photo, platform::ViewContentMode::ScaleAspectFill, {75, 75}, platform::InterpolationQuality::High);
//   if (!thumb) return;  // an empty image, or a size no bitmap can have
//
// Sizes are the image's points as it reports them (upright). The drawing target is the new
// size rounded outwards to whole pixels; a zero or unusable size, or a context that cannot
// be made, gives no image (null), never a crash.
//
// Any thread: the operations keep no state. ImageResizer::resizeImageMaxSize serves one
// caller at a time.
#pragma once

#include <memory>

#include "platform/ui/geometry.h"
#include "platform/ui/graphics_context.h"
#include "platform/ui/image.h"
#include "platform/ui/view.h"

// The pixels of the bitmap inside `bounds` (bitmap pixels, orientation not applied) as a new
// image; null when the rectangle holds no pixel of it.
std::shared_ptr<platform::Image> croppedImage(const platform::Image& image, const platform::Rect& bounds);

// The image scaled by one factor so that it fits into (ScaleAspectFit) or fills
// (ScaleAspectFill) `bounds`. Any other mode throws NSInvalidArgumentException
// "Unsupported content mode: <n>".
std::shared_ptr<platform::Image> resizedImageWithContentModeBoundsInterpolationQuality(
    const platform::Image& image, platform::ViewContentMode contentMode, platform::Size bounds,
    platform::InterpolationQuality quality);

// The image redrawn upright at exactly `newSize`.
std::shared_ptr<platform::Image> resizedImageInterpolationQuality(const platform::Image& image, platform::Size newSize,
                                                                  platform::InterpolationQuality quality);

// The transform that turns the bitmap upright in a bottom-left (y up) context of `newSize`.
platform::AffineTransform transformForOrientation(const platform::Image& image, platform::Size newSize);

// The drawing step: a bitmap context of `newSize` rounded outwards, `transform` applied, the
// bitmap drawn into the target rectangle, or into its transposition (width and height
// swapped) when `transpose` is set.
std::shared_ptr<platform::Image> resizedImageTransformDrawTransposedInterpolationQuality(
    const platform::Image& image, platform::Size newSize, const platform::AffineTransform& transform, bool transpose,
    platform::InterpolationQuality quality);

class ImageResizer {
public:
    // The image scaled to fill a 150 x 150 box, without interpolation; `maxSize` is not
    // consulted. Callers are served one at a time.
    static std::shared_ptr<platform::Image> resizeImageMaxSize(const std::shared_ptr<platform::Image>& image,
                                                               platform::Size maxSize);
};
