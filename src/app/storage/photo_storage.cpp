/*
 * Decides which bytes of a downloaded photo to keep. Bytes that do not decode give nullopt. A
 * photo within the bounds on both sides keeps its bytes. A larger one is scaled to fit and encoded
 * again as JPEG.
 */
#include "src/app/storage/photo_storage.h"

#include "platform/ui/image.h"
#include "src/formats/image_resizing.h"

std::optional<platform::Data> storablePhotoData(const platform::Data& downloaded) {
    auto image = platform::Image::imageWithData(downloaded);
    if (!image) return std::nullopt;
    platform::Size size = image->size();
    // Both sides must fit, so a 1000 by 500 photo is still scaled: by 0.96, to 960 by 480.
    if (size.width <= kStoredPhotoBounds.width && size.height <= kStoredPhotoBounds.height) return downloaded;
    // Fit, not fill: filling the box would enlarge a tall photo far past it.
    auto scaled = resizedImageWithContentModeBoundsInterpolationQuality(
        *image, platform::ViewContentMode::ScaleAspectFit, kStoredPhotoBounds, platform::InterpolationQuality::None);
    // If scaling or JPEG encoding fails, the downloaded bytes are kept rather than none.
    if (!scaled) return downloaded;
    auto jpeg = platform::ImageJPEGRepresentation(*scaled, kStoredPhotoJPEGQuality);
    if (!jpeg) return downloaded;
    return jpeg;
}
