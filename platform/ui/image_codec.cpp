/*
 * Picks PNG, JPEG or GIF decoding by the first bytes, and gives no image for null input, fewer
 * than four bytes or any other start.
 */
#include "platform/ui/image_codec.h"

namespace platform {

std::optional<DecodedImage> decodeImage(const std::uint8_t* bytes, std::size_t length) {
    if (!bytes || length < 4) return std::nullopt;
    if (bytes[0] == 0x89 && bytes[1] == 'P') return decodePNG(bytes, length);
    if (bytes[0] == 0xFF && bytes[1] == 0xD8) return decodeJPEG(bytes, length);
    if (bytes[0] == 'G' && bytes[1] == 'I' && bytes[2] == 'F') return decodeGIF(bytes, length);
    return std::nullopt;
}

}  // namespace platform
