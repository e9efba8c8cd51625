// PNG through libpng's simplified interface (no setjmp in our code).
#include <png.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/ui/image_codec.h"

namespace platform {

namespace {

// libpng hands out straight alpha; Cairo wants it premultiplied.
void premultiply(std::uint8_t* p, std::size_t pixels) {
    for (std::size_t i = 0; i < pixels; ++i, p += 4) {
        unsigned a = p[3];
        if (a == 255) continue;
        p[0] = std::uint8_t((p[0] * a + 127) / 255);
        p[1] = std::uint8_t((p[1] * a + 127) / 255);
        p[2] = std::uint8_t((p[2] * a + 127) / 255);
    }
}

}  // namespace

std::optional<DecodedImage> decodePNG(const std::uint8_t* bytes, std::size_t length) {
    if (!bytes || length < 8 || png_sig_cmp(bytes, 0, 8) != 0) return std::nullopt;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes, length)) {
        png_image_free(&image);
        return std::nullopt;
    }
    if (!Bitmap::sizeAllowed(image.width, image.height)) {
        png_image_free(&image);
        return std::nullopt;
    }
    image.format = PNG_FORMAT_BGRA;
    auto bitmap = Bitmap::create(int(image.width), int(image.height));
    if (!bitmap) {
        png_image_free(&image);
        return std::nullopt;
    }
    if (!png_image_finish_read(&image, nullptr, bitmap->data(), bitmap->stride(), nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    for (int y = 0; y < bitmap->height(); ++y)
        premultiply(bitmap->data() + std::size_t(y) * bitmap->stride(), std::size_t(bitmap->width()));
    bitmap->markDirty();
    return DecodedImage{bitmap, ImageOrientation::Up};
}

std::optional<Data> encodePNG(const Bitmap& bitmap) {
    // Back to straight alpha for the file.
    std::vector<std::uint8_t> rows(std::size_t(bitmap.width()) * bitmap.height() * 4);
    for (int y = 0; y < bitmap.height(); ++y) {
        const std::uint8_t* src = bitmap.data() + std::size_t(y) * bitmap.stride();
        std::uint8_t* dst = rows.data() + std::size_t(y) * bitmap.width() * 4;
        for (int x = 0; x < bitmap.width(); ++x, src += 4, dst += 4) {
            unsigned a = src[3];
            for (int k = 0; k < 3; ++k) dst[k] = a == 0 ? 0 : a == 255 ? src[k] : std::uint8_t(std::min(255u, (src[k] * 255 + a / 2) / a));
            dst[3] = std::uint8_t(a);
        }
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(bitmap.width());
    image.height = png_uint_32(bitmap.height());
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rows.data(), 0, nullptr)) return std::nullopt;
    Data out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, rows.data(), 0, nullptr)) return std::nullopt;
    out.resize(size);
    return out;
}

}  // namespace platform
