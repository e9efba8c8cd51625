// Bitmap: the pixels behind an image and behind a bitmap graphics context: 8-bit
// premultiplied ARGB in a Cairo image surface. Immutable once handed out as an image's
// bitmap; a graphics context draws into its own.
//
// Sizes are capped (kMaxBitmapSide per side, kMaxBitmapPixels in all): create() answers
// null beyond them, so a huge image from outside becomes "no image", not an exhausted heap.
//
// Shared with std::shared_ptr. Any thread, one writer at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace platform {

inline constexpr int kMaxBitmapSide = 16384;
inline constexpr std::int64_t kMaxBitmapPixels = 30'000'000;

// One pixel, not premultiplied.
struct RGBA8 {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const RGBA8&) const = default;
};

class Bitmap {
public:
    // A transparent bitmap; null when a side is not positive or the size is over the caps.
    static std::shared_ptr<Bitmap> create(int width, int height);
    // The same, its pixels not set: for a decoder that writes every one of them (clearing
    // them first would be a pass over the picture for nothing).
    static std::shared_ptr<Bitmap> createUncleared(int width, int height);
    static bool sizeAllowed(std::int64_t width, std::int64_t height);

    ~Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    int stride() const;
    // Premultiplied B, G, R, A bytes per pixel, row by row (Cairo's ARGB32 in memory).
    std::uint8_t* data();
    const std::uint8_t* data() const;
    cairo_surface_t* surface() const { return surface_; }

    RGBA8 pixel(int x, int y) const;
    void setPixel(int x, int y, RGBA8 color);
    // Whether any pixel is not fully opaque.
    bool hasAlpha() const;

    // The pixels inside `rect` (bitmap pixels, clipped to the bitmap), as a new bitmap;
    // null when nothing is left.
    std::shared_ptr<Bitmap> cropped(const Rect& rect) const;
    std::shared_ptr<Bitmap> copy() const;

    // Tells Cairo that the bytes were written directly.
    void markDirty();

private:
    Bitmap(int width, int height, cairo_surface_t* surface);
    int width_;
    int height_;
    cairo_surface_t* surface_;
};

}  // namespace platform
