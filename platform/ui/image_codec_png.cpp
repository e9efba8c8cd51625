// PNG through libpng. Files whose colours come out as stored (8-bit RGB, RGBA or palette,
// sRGB or no gamma: every PNG our own encoder writes, so every archived thumbnail) are read
// with libpng's row interface straight into the bitmap; any other file goes through its
// simplified interface, which converts gamma, 16-bit and grey files into 8-bit sRGB. The
// row interface reports fatal errors by longjmp, back to the setjmp in the small C-style
// functions below, whose state lives in a plain struct so nothing C++ is skipped by the jump.
#include <png.h>

#include <csetjmp>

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
    const __m128i alphaBytes = _mm_set1_epi32(int(0xFF000000u));
    const __m128i greenAndAlpha = _mm_set1_epi32(int(0xFF00FF00u));
    const __m128i lowByte = _mm_set1_epi32(0xFF);
    for (; i + 4 <= pixels; i += 4) {
        __m128i* block = reinterpret_cast<__m128i*>(p + i * 4);
        __m128i v = _mm_loadu_si128(block);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(v, alphaBytes), alphaBytes)) == 0xFFFF) {
            // Four opaque pixels (most pictures are all opaque): R and B only trade places.
            __m128i red = _mm_slli_epi32(_mm_and_si128(v, lowByte), 16);
            __m128i blue = _mm_and_si128(_mm_srli_epi32(v, 16), lowByte);
            _mm_storeu_si128(block, _mm_or_si128(_mm_and_si128(v, greenAndAlpha), _mm_or_si128(red, blue)));
            continue;
        }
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

namespace {

struct RowReadState {
    png_structp png;
    png_infop info;
    std::jmp_buf jump;
    const std::uint8_t* bytes;
    std::size_t length, at;
    png_uint_32 width, height;
};

void onRowReadError(png_structp png, png_const_charp) {
    std::longjmp(static_cast<RowReadState*>(png_get_error_ptr(png))->jump, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

void readFromMemory(png_structp png, png_bytep out, std::size_t n) {
    auto* s = static_cast<RowReadState*>(png_get_io_ptr(png));
    if (n > s->length - s->at) png_error(png, "truncated");
    std::memcpy(out, s->bytes + s->at, n);
    s->at += n;
}

enum class RowRead { Ready, Failed, NeedsColourHandling };

// The header; when the file's colours come out as stored, libpng is set up to hand out
// 8-bit R, G, B, A rows. The struct stays for readRows (or png_destroy_read_struct).
RowRead readRowHeader(RowReadState* s) {
    if (setjmp(s->jump)) return RowRead::Failed;
    png_set_read_fn(s->png, s, readFromMemory);
    png_read_info(s->png, s->info);
    s->width = png_get_image_width(s->png, s->info);
    s->height = png_get_image_height(s->png, s->info);
    if (!Bitmap::sizeAllowed(s->width, s->height)) return RowRead::Failed;
    int type = png_get_color_type(s->png, s->info);
    int depth = png_get_bit_depth(s->png, s->info);
    bool asStored = type == PNG_COLOR_TYPE_PALETTE ||
                    (depth == 8 && (type == PNG_COLOR_TYPE_RGB || type == PNG_COLOR_TYPE_RGB_ALPHA));
    // sRGB's gamma, or none (which libpng takes for sRGB): the simplified interface leaves
    // such colours as they are; a file of another gamma gets its conversion there.
    png_fixed_point gamma = 0;
    if (png_get_valid(s->png, s->info, PNG_INFO_gAMA) && png_get_gAMA_fixed(s->png, s->info, &gamma) &&
        (gamma < 44000 || gamma > 47000))
        asStored = false;
    if (!asStored) return RowRead::NeedsColourHandling;
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(s->png);
    if (png_get_valid(s->png, s->info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(s->png);
    else if (type != PNG_COLOR_TYPE_RGB_ALPHA) png_set_filler(s->png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(s->png);
    png_read_update_info(s->png, s->info);
    if (png_get_rowbytes(s->png, s->info) != std::size_t(s->width) * 4) return RowRead::Failed;
    return RowRead::Ready;
}

bool readRows(RowReadState* s, png_bytepp rows) {
    if (setjmp(s->jump)) return false;
    png_read_image(s->png, rows);
    return true;
}

// The pixels as 8-bit R, G, B, A rows through the row interface; Failed leaves `bitmap` null.
RowRead readAsStored(const std::uint8_t* bytes, std::size_t length, std::shared_ptr<Bitmap>& bitmap) {
    RowReadState s{};
    s.bytes = bytes;
    s.length = length;
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, onRowReadError, ignoreWarning);
    if (!s.png) return RowRead::Failed;
    s.info = png_create_info_struct(s.png);
    RowRead header = s.info ? readRowHeader(&s) : RowRead::Failed;
    if (header == RowRead::Ready) {
        bitmap = Bitmap::createUncleared(int(s.width), int(s.height));
        std::vector<png_bytep> rows(bitmap ? s.height : 0);
        for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = bitmap->data() + y * std::size_t(bitmap->stride());
        if (!bitmap || !readRows(&s, rows.data())) {
            bitmap = nullptr;
            header = RowRead::Failed;
        }
    }
    png_destroy_read_struct(&s.png, &s.info, nullptr);
    return header;
}

std::shared_ptr<Bitmap> readWithColourHandling(const std::uint8_t* bytes, std::size_t length) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes, length)) {
        png_image_free(&image);
        return nullptr;
    }
    if (!Bitmap::sizeAllowed(image.width, image.height)) {
        png_image_free(&image);
        return nullptr;
    }
    image.format = PNG_FORMAT_RGBA;
    auto bitmap = Bitmap::create(int(image.width), int(image.height));
    if (!bitmap || !png_image_finish_read(&image, nullptr, bitmap->data(), bitmap->stride(), nullptr)) {
        png_image_free(&image);
        return nullptr;
    }
    return bitmap;
}

}  // namespace

std::optional<DecodedImage> decodePNG(const std::uint8_t* bytes, std::size_t length) {
    if (!bytes || length < 8 || png_sig_cmp(bytes, 0, 8) != 0) return std::nullopt;
    std::shared_ptr<Bitmap> bitmap;
    RowRead read = readAsStored(bytes, length, bitmap);
    if (read == RowRead::NeedsColourHandling) bitmap = readWithColourHandling(bytes, length);
    if (!bitmap) return std::nullopt;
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
