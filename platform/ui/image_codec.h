// Image codecs: PNG (libpng), JPEG (libjpeg-turbo) and GIF (giflib, first frame) into a
// Bitmap, and a Bitmap out as PNG or JPEG. Bytes from outside are never trusted: a
// format error, a truncated file or a size over the bitmap caps gives no image
// (std::nullopt), never a crash and never an allocation of the declared size first.
//
// Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/foundation/data.h"
#include "platform/ui/bitmap.h"

namespace platform {

// The platform's numbering.
enum class ImageOrientation { Up = 0, Down = 1, Left = 2, Right = 3, UpMirrored = 4, DownMirrored = 5, LeftMirrored = 6, RightMirrored = 7 };

struct DecodedImage {
    std::shared_ptr<Bitmap> bitmap;
    ImageOrientation orientation = ImageOrientation::Up;  // from a JPEG's EXIF tag
};

// Picks the decoder by the leading bytes.
std::optional<DecodedImage> decodeImage(const std::uint8_t* bytes, std::size_t length);
std::optional<DecodedImage> decodePNG(const std::uint8_t* bytes, std::size_t length);
std::optional<DecodedImage> decodeJPEG(const std::uint8_t* bytes, std::size_t length);
std::optional<DecodedImage> decodeGIF(const std::uint8_t* bytes, std::size_t length);

std::optional<Data> encodePNG(const Bitmap& bitmap);
// `quality` 0..1 as the platform takes it; transparent pixels come out over black.
std::optional<Data> encodeJPEG(const Bitmap& bitmap, double quality);

}  // namespace platform
