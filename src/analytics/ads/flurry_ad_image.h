// FlurryAdImage: one ad image of the analytics library's ad side (an ad's icon, a theme's
// banner background, the canvas tab): its id, the size and MIME type the ad block gave,
// and the decoded picture. Bytes that do not decode (or a picture over the decoders'
// caps) give a record without a picture.
//
// A plain record archived by key as "FlurryAdImage"; "imageData" holds the picture
// re-encoded as PNG, and decoding rebuilds it from those bytes. The image cache keeps one
// archive per image (flurry_image_cache.h). Any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/keyed_archiver.h"

namespace platform {
class Image;
}

class FlurryAdImage : public platform::Archivable {
public:
    FlurryAdImage() = default;
    explicit FlurryAdImage(platform::KeyedUnarchiver& coder);
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;

    std::int64_t imageId = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::string mimeFormat;
    std::int32_t imageDataSize = 0;
    std::shared_ptr<platform::Image> image;
    std::optional<std::string> fileName;
};
