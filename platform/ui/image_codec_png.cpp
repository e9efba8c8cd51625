// PNG through libpng's simplified interface (no setjmp in our code).
#include <png.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/ui/image_codec.h"

namespace platform {

namespace {

// libpng hands out R, G, B, A with straight alpha; Cairo wants B, G, R, A premultiplied.
// One pass does both, in place (libpng's own swap would be a second pass over the rows),
// four pixels at a time where SSE2 is there. Each channel becomes (c * a + 127) / 255,
// computed as (x + 1 + (x >> 8)) >> 8 with x = c * a + 127, which is exact for every x
// a channel and an alpha can make; alpha itself is multiplied by 255, so it stays.
std::uint8_t premultiplied(unsigned c, unsigned a) {
    unsigned x = c * a + 127;
    return std::uint8_t((x + 1 + (x >> 8)) >> 8);
}

void toPremultipliedBGRA(std::uint8_t* p, std::size_t pixels) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i colourLanes = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    const __m128i alphaFactor = _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0);
    const __m128i rounding = _mm_set1_epi16(127);
    const __m128i one = _mm_set1_epi16(1);
    // Two pixels in 16-bit lanes, R G B A each: B G R A times their alpha (255 for A), / 255.
    auto twoPixels = [&](__m128i rgba) {
        __m128i bgra = _mm_shufflehi_epi16(_mm_shufflelo_epi16(rgba, _MM_SHUFFLE(3, 0, 1, 2)), _MM_SHUFFLE(3, 0, 1, 2));
        __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(rgba, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
        __m128i factor = _mm_or_si128(_mm_and_si128(alpha, colourLanes), alphaFactor);
        __m128i x = _mm_add_epi16(_mm_mullo_epi16(bgra, factor), rounding);
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, one), _mm_srli_epi16(x, 8)), 8);
    };
    for (; i + 4 <= pixels; i += 4) {
        __m128i* block = reinterpret_cast<__m128i*>(p + i * 4);
        __m128i v = _mm_loadu_si128(block);
        __m128i low = twoPixels(_mm_unpacklo_epi8(v, zero));
        __m128i high = twoPixels(_mm_unpackhi_epi8(v, zero));
        _mm_storeu_si128(block, _mm_packus_epi16(low, high));
    }
#endif
    for (; i < pixels; ++i) {
        std::uint8_t* px = p + i * 4;
        std::uint8_t r = px[0];
        px[0] = premultiplied(px[2], px[3]);
        px[1] = premultiplied(px[1], px[3]);
        px[2] = premultiplied(r, px[3]);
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
    image.format = PNG_FORMAT_RGBA;
    auto bitmap = Bitmap::create(int(image.width), int(image.height));
    if (!bitmap) {
        png_image_free(&image);
        return std::nullopt;
    }
    if (!png_image_finish_read(&image, nullptr, bitmap->data(), bitmap->stride(), nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    std::uint8_t* pixels = bitmap->data();
    std::size_t stride = std::size_t(bitmap->stride()), width = std::size_t(bitmap->width());
    if (stride == width * 4)  // rows without padding: one run
        toPremultipliedBGRA(pixels, width * std::size_t(bitmap->height()));
    else
        for (int y = 0; y < bitmap->height(); ++y) toPremultipliedBGRA(pixels + std::size_t(y) * stride, width);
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
