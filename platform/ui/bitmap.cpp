/*
 * Creates and reads the Cairo ARGB32 surfaces behind Bitmap. Large cleared surfaces sit on an
 * anonymous mapping of their own, which is unmapped through a Cairo user-data destroy callback.
 * Smaller ones are allocated by Cairo, and uncleared ones are malloc'd and freed the same way.
 * Pixel access converts between premultiplied B, G, R, A bytes and straight RGBA8. It flushes
 * before touching bytes and marks the surface dirty after writing, so Cairo drawing and direct
 * byte access stay in step.
 */
#include "platform/ui/bitmap.h"

#include <sys/mman.h>

#include <bit>
#include <cairo.h>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace platform {

// ARGB32 is a native 32-bit word, and it lies in memory as B, G, R, A only on a little-endian
// machine.
static_assert(std::endian::native == std::endian::little, "pixel byte order assumes a little-endian machine");

bool Bitmap::sizeAllowed(std::int64_t w, std::int64_t h) {
    // The 64-bit parameters keep w * h from overflowing. A 16384 x 16384 bitmap passes both side
    // checks but has 268,435,456 pixels, so it is refused.
    return w > 0 && h > 0 && w <= kMaxBitmapSide && h <= kMaxBitmapSide && w * h <= kMaxBitmapPixels;
}

namespace {

// Only its address matters, as the key under which the owner is attached.
const cairo_user_data_key_t kPixelsKey{};

// A surface over `pixels` that calls `release(owner)` when it goes; null (after releasing)
// when cairo refuses it.
cairo_surface_t* surfaceOwning(unsigned char* pixels, int width, int height, int stride, void* owner,
                               cairo_destroy_func_t release) {
    cairo_surface_t* s = cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, width, height, stride);
    // On either failure no destroy callback is attached, so the owner is released here exactly
    // once and the error surface is destroyed.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(s, &kPixelsKey, owner, release) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        release(owner);
        return nullptr;
    }
    return s;
}

// The pixels of a bitmap this large get a mapping of their own. Its pages cost memory only
// once painted, so a view that paints little of its area (a label on a wide clear view, or
// nothing at all) costs little, and a dropped bitmap goes back to the system at once rather
// than holding the heap at its high-water mark. Both kinds start as transparent black.
constexpr std::size_t kOwnMappingBytes = 64 * 1024;

// munmap needs both the address and the length, so the destroy callback carries both.
struct PixelMapping {
    void* address;
    std::size_t length;
};

void unmapPixels(void* mapping) {
    auto* m = static_cast<PixelMapping*>(mapping);
    ::munmap(m->address, m->length);
    delete m;
}

// A new transparent surface, or null.
cairo_surface_t* createSurface(int width, int height) {
    int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    // For example, width 128 gives a stride of 512, and at height 128 that is 65,536 bytes, so it
    // gets its own mapping. A 100 x 100 bitmap needs 40,000 bytes and goes to Cairo's allocator.
    std::size_t length = stride > 0 ? std::size_t(stride) * std::size_t(height) : 0;
    if (length >= kOwnMappingBytes) {
        // Anonymous pages read as zero, so the surface starts transparent without a clearing pass.
        void* pixels = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pixels == MAP_FAILED) return nullptr;
        // The PixelMapping is deleted by unmapPixels, either when the surface is destroyed or by
        // surfaceOwning on failure.
        return surfaceOwning(static_cast<unsigned char*>(pixels), width, height, stride, new PixelMapping{pixels, length},
                             unmapPixels);
    }
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return s;
}

}  // namespace

std::shared_ptr<Bitmap> Bitmap::create(int width, int height) {
    if (!sizeAllowed(width, height)) return nullptr;
    cairo_surface_t* s = createSurface(width, height);
    if (!s) return nullptr;
    return std::shared_ptr<Bitmap>(new Bitmap(width, height, s));
}

std::shared_ptr<Bitmap> Bitmap::createUncleared(int width, int height) {
    if (!sizeAllowed(width, height)) return nullptr;
    int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    auto* pixels = static_cast<unsigned char*>(std::malloc(std::size_t(stride) * std::size_t(height)));
    if (!pixels) return nullptr;
    // The buffer is both the pixels and the owner, so std::free releases it when the surface goes.
    cairo_surface_t* s = surfaceOwning(pixels, width, height, stride, pixels, std::free);
    if (!s) return nullptr;
    return std::shared_ptr<Bitmap>(new Bitmap(width, height, s));
}

Bitmap::Bitmap(int width, int height, cairo_surface_t* surface) : width_(width), height_(height), surface_(surface) {}

Bitmap::~Bitmap() { cairo_surface_destroy(surface_); }

int Bitmap::stride() const { return cairo_image_surface_get_stride(surface_); }

std::uint8_t* Bitmap::data() {
    // Flushing makes pending Cairo drawing land in the bytes before the caller reads or writes
    // them.
    cairo_surface_flush(surface_);
    return cairo_image_surface_get_data(surface_);
}

const std::uint8_t* Bitmap::data() const {
    cairo_surface_flush(surface_);
    return cairo_image_surface_get_data(surface_);
}

void Bitmap::markDirty() { cairo_surface_mark_dirty(surface_); }

RGBA8 Bitmap::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
    const std::uint8_t* p = data() + std::size_t(y) * stride() + std::size_t(x) * 4;
    // Memory order is B, G, R, A, so the bytes are reordered into r, g, b, a.
    RGBA8 c{p[2], p[1], p[0], p[3]};
    // This undoes premultiplication. With alpha 0 the channels stay zero, and with alpha 255 they
    // are already straight. For example, a stored red of 64 at alpha 128 becomes lround(127.5) =
    // 128.
    if (c.a != 0 && c.a != 255) {
        c.r = std::uint8_t(std::lround(c.r * 255.0 / c.a));
        c.g = std::uint8_t(std::lround(c.g * 255.0 / c.a));
        c.b = std::uint8_t(std::lround(c.b * 255.0 / c.a));
    }
    return c;
}

void Bitmap::setPixel(int x, int y, RGBA8 c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    std::uint8_t* p = data() + std::size_t(y) * stride() + std::size_t(x) * 4;
    // This premultiplies with rounding. For example, red 255 at alpha 128 gives (32640 + 127) /
    // 255 = 128.
    p[0] = std::uint8_t((c.b * c.a + 127) / 255);
    p[1] = std::uint8_t((c.g * c.a + 127) / 255);
    p[2] = std::uint8_t((c.r * c.a + 127) / 255);
    p[3] = c.a;
    // Cairo must know the bytes changed underneath it.
    markDirty();
}

bool Bitmap::hasAlpha() const {
    const std::uint8_t* d = data();
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t* row = d + std::size_t(y) * stride();
        for (int x = 0; x < width_; ++x)
            if (row[x * 4 + 3] != 255) return true;
    }
    return false;
}

std::shared_ptr<Bitmap> Bitmap::cropped(const Rect& rect) const {
    // The rect is snapped to whole pixels and then clipped. For example, (-5, 2, 20, 10) on a 10 x
    // 10 bitmap becomes (0, 2, 10, 8).
    Rect r = rect.integral().intersection(Rect(0, 0, width_, height_));
    if (r.isEmpty()) return nullptr;
    auto out = create(int(r.size.width), int(r.size.height));
    // The clipped size always fits the caps, so this is null only when allocation fails.
    if (!out) return nullptr;
    const std::uint8_t* src = data();
    std::uint8_t* dst = out->data();
    for (int y = 0; y < out->height_; ++y)
        std::memcpy(dst + std::size_t(y) * out->stride(),
                    src + std::size_t(y + int(r.origin.y)) * stride() + std::size_t(r.origin.x) * 4,
                    std::size_t(out->width_) * 4);
    out->markDirty();
    return out;
}

// A full-size crop, so the result is a new surface with the same size and pixels.
std::shared_ptr<Bitmap> Bitmap::copy() const { return cropped(Rect(0, 0, width_, height_)); }

}  // namespace platform
