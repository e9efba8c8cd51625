/*
 * Tests the image resizing helpers on small generated bitmaps. It covers aspect fit and fill
 * sizing, redraws that turn any stored orientation upright, outward rounding of target sizes, null
 * results where no bitmap can be made, cropping in raw bitmap coordinates, and the resizer's fixed
 * box. Each test builds its source with solidImage or markedBitmap, then checks the size and
 * pixels of the bitmap behind the returned image. Pixel placement is checked twice, against a
 * hand-written map per orientation and against what drawInRect renders, so both drawing paths must
 * agree.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "platform/foundation/exception.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/current_context.h"
#include "platform/ui/image.h"
#include "src/formats/image_resizing.h"

using platform::Bitmap;
using platform::Image;
using platform::ImageOrientation;
using platform::InterpolationQuality;
using platform::RGBA8;
using platform::Size;
using platform::ViewContentMode;

namespace {

// A bitmap whose every pixel has its own colour, so that a placement shows where each went.
RGBA8 marker(int x, int y) { return {std::uint8_t(40 * x + 10), std::uint8_t(60 * y + 20), 200, 255}; }

// Gives every pixel marker(x, y). The channels are uint8 and wrap, so colours stay distinct only
// for x up to 6 and y up to 3. The 4 x 2 bitmaps used here get red channels 10, 50, 90 and 130,
// and green channels 20 and 80.
std::shared_ptr<Bitmap> markedBitmap(int w, int h) {
    auto bitmap = Bitmap::create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bitmap->setPixel(x, y, marker(x, y));
    return bitmap;
}

// The orientation goes only into the Image, never into the bitmap, so the stored pixels are always
// w x h. Scale 1 makes points equal pixels.
std::shared_ptr<Image> solidImage(int w, int h, ImageOrientation orientation = ImageOrientation::Up) {
    auto bitmap = Bitmap::create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bitmap->setPixel(x, y, {255, 0, 0, 255});
    return Image::imageWithCGImage(bitmap, 1, orientation);
}

TEST(ImageResizing, ContentModesFitAndFill) {
    auto image = solidImage(400, 200);
    auto fit = resizedImageWithContentModeBoundsInterpolationQuality(*image, ViewContentMode::ScaleAspectFit,
                                                                     {100, 100}, InterpolationQuality::Default);
    auto fill = resizedImageWithContentModeBoundsInterpolationQuality(*image, ViewContentMode::ScaleAspectFill,
                                                                      {100, 100}, InterpolationQuality::Default);
    // For 400 x 200 into a 100 x 100 box, fit takes the smaller ratio, min(0.25, 0.5) = 0.25,
    // giving 100 x 50. Fill takes the larger ratio, 0.5, giving 200 x 100, which overflows the box
    // in width.
    ASSERT_TRUE(fit && fill);
    EXPECT_EQ(fit->size(), (Size{100, 50}));
    EXPECT_EQ(fill->size(), (Size{200, 100}));
    EXPECT_EQ(fit->CGImage()->width(), 100);
    EXPECT_EQ(fill->CGImage()->height(), 100);
    // A uniform red source stays exactly red at the centre even after interpolation.
    EXPECT_EQ(fit->CGImage()->pixel(50, 25), (RGBA8{255, 0, 0, 255}));

    // ScaleToFill must throw an invalid-argument exception whose reason names the mode's numeric
    // value. ADD_FAILURE records the case where nothing is thrown.
    try {
        resizedImageWithContentModeBoundsInterpolationQuality(*image, ViewContentMode::ScaleToFill, {100, 100},
                                                              InterpolationQuality::Default);
        ADD_FAILURE() << "content mode 0 must raise";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.name(), platform::kInvalidArgumentException);
        EXPECT_EQ(e.reason(), "Unsupported content mode: 0");
    }
}

TEST(ImageResizing, ASidewaysPhotoComesOutUprightWithItsSidesExchanged) {
    // With orientation Right the image reports 200 x 400. Fit scales by 0.25 to 50 x 100, and the
    // result is redrawn with orientation Up.
    auto photo = solidImage(400, 200, ImageOrientation::Right);  // stored landscape, shown portrait
    auto fit = resizedImageWithContentModeBoundsInterpolationQuality(*photo, ViewContentMode::ScaleAspectFit,
                                                                     {100, 100}, InterpolationQuality::High);
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->imageOrientation(), ImageOrientation::Up);
    EXPECT_EQ(fit->CGImage()->width(), 50);
    EXPECT_EQ(fit->CGImage()->height(), 100);
}

// turned marks the four orientations that swap width and height. where maps a stored bitmap
// coordinate to its place in the upright picture.
struct Placement {
    ImageOrientation orientation;
    bool turned;
    // Where bitmap pixel (x, y) of a w x h bitmap stands in the upright picture.
    std::function<std::pair<int, int>(int x, int y, int w, int h)> where;
};

TEST(ImageResizing, EveryOrientationPlacesEachPixelUpright) {
    const int w = 4, h = 2;
    // For example, Right maps (x, y) to (h - 1 - y, x), so pixel (3, 0) of the 4 x 2 bitmap lands
    // at (1, 3) of the 2 x 4 upright picture.
    const Placement placements[] = {
        {ImageOrientation::Up, false, [](int x, int y, int, int) { return std::pair{x, y}; }},
        {ImageOrientation::Down, false, [](int x, int y, int w, int h) { return std::pair{w - 1 - x, h - 1 - y}; }},
        {ImageOrientation::Left, true, [](int x, int y, int w, int) { return std::pair{y, w - 1 - x}; }},
        {ImageOrientation::Right, true, [](int x, int y, int, int h) { return std::pair{h - 1 - y, x}; }},
        {ImageOrientation::UpMirrored, false, [](int x, int y, int w, int) { return std::pair{w - 1 - x, y}; }},
        {ImageOrientation::DownMirrored, false, [](int x, int y, int, int h) { return std::pair{x, h - 1 - y}; }},
        {ImageOrientation::LeftMirrored, true, [](int x, int y, int, int) { return std::pair{y, x}; }},
        {ImageOrientation::RightMirrored, true,
         [](int x, int y, int w, int h) { return std::pair{h - 1 - y, w - 1 - x}; }},
    };
    for (const auto& p : placements) {
        // The orientation's integer value names the failing case in the test output.
        SCOPED_TRACE(int(p.orientation));
        auto image = Image::imageWithCGImage(markedBitmap(w, h), 1, p.orientation);
        // Redrawn at its own upright size without interpolation, every pixel lands whole.
        auto upright = resizedImageInterpolationQuality(*image, image->size(), InterpolationQuality::None);
        ASSERT_TRUE(upright);
        const Bitmap& out = *upright->CGImage();
        // Turned orientations must yield an h x w bitmap (here 2 x 4); the others yield w x h.
        ASSERT_EQ(out.width(), p.turned ? h : w);
        ASSERT_EQ(out.height(), p.turned ? w : h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                auto [u, v] = p.where(x, y, w, h);
                EXPECT_EQ(out.pixel(u, v), marker(x, y)) << "bitmap pixel " << x << "," << y;
            }

        // The same picture as the image shows itself when drawn.
        platform::GraphicsBeginImageContext(image->size());
        // Drawing into a context of the image's own point size renders it with its orientation
        // applied. This gives a second reference for every output pixel.
        image->drawInRect({0, 0, image->size().width, image->size().height});
        auto drawn = platform::GraphicsGetImageFromCurrentImageContext();
        platform::GraphicsEndImageContext();
        ASSERT_TRUE(drawn);
        for (int v = 0; v < out.height(); ++v)
            for (int u = 0; u < out.width(); ++u) EXPECT_EQ(out.pixel(u, v), drawn->CGImage()->pixel(u, v));
    }
}

TEST(ImageResizing, TheTargetIsRoundedOutwards) {
    auto image = solidImage(10, 10);
    // Fractional targets round up, so 33.3 x 16.2 becomes 34 x 17, and 0.2 x 0.2 still becomes a
    // single 1 x 1 pixel.
    auto resized = resizedImageInterpolationQuality(*image, {33.3, 16.2}, InterpolationQuality::Default);
    ASSERT_TRUE(resized);
    EXPECT_EQ(resized->size(), (Size{34, 17}));
    auto tiny = resizedImageInterpolationQuality(*image, {0.2, 0.2}, InterpolationQuality::Default);
    ASSERT_TRUE(tiny);
    EXPECT_EQ(tiny->size(), (Size{1, 1}));
}

TEST(ImageResizing, NoImageWhereNoBitmapCanBeMade) {
    auto image = solidImage(40, 20);
    // Zero, negative, enormous and NaN sizes must all return nullptr rather than throw. The same
    // holds for a zero fit box.
    EXPECT_EQ(resizedImageInterpolationQuality(*image, {0, 0}, InterpolationQuality::Default), nullptr);
    EXPECT_EQ(resizedImageInterpolationQuality(*image, {-5, 10}, InterpolationQuality::Default), nullptr);
    EXPECT_EQ(resizedImageInterpolationQuality(*image, {1e12, 10}, InterpolationQuality::Default), nullptr);
    EXPECT_EQ(resizedImageInterpolationQuality(*image, {std::nan(""), 10}, InterpolationQuality::Default), nullptr);
    EXPECT_EQ(resizedImageWithContentModeBoundsInterpolationQuality(*image, ViewContentMode::ScaleAspectFit, {0, 0},
                                                                    InterpolationQuality::Default),
              nullptr);
    // An image without pixels behind it.
    Image empty(nullptr, 1, ImageOrientation::Up);
    // An Image holding no bitmap yields nullptr from both resizing and cropping.
    EXPECT_EQ(resizedImageWithContentModeBoundsInterpolationQuality(empty, ViewContentMode::ScaleAspectFill,
                                                                    {100, 100}, InterpolationQuality::Default),
              nullptr);
    EXPECT_EQ(croppedImage(empty, {0, 0, 1, 1}), nullptr);
}

TEST(ImageResizing, CroppingTakesBitmapPixels) {
    auto image = Image::imageWithCGImage(markedBitmap(4, 2), 1, ImageOrientation::Right);
    // The crop rectangle is read in stored bitmap pixels of the 4 x 2 source, ignoring Right.
    // Output (0, 0) is therefore marker(1, 0), and (1, 1) is marker(2, 1).
    auto crop = croppedImage(*image, {1, 0, 2, 2});
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->imageOrientation(), ImageOrientation::Up);  // orientation is not applied
    EXPECT_EQ(crop->size(), (Size{2, 2}));
    EXPECT_EQ(crop->CGImage()->pixel(0, 0), marker(1, 0));
    EXPECT_EQ(crop->CGImage()->pixel(1, 1), marker(2, 1));
    // A rectangle wholly outside the bitmap gives nullptr.
    EXPECT_EQ(croppedImage(*image, {10, 10, 5, 5}), nullptr);
}

TEST(ImageResizing, TheResizerFillsA150PointBox) {
    // The 20 x 20 argument does not set the result here. 400 x 200 aspect-fills a 150 x 150 box at
    // scale max(150/400, 150/200) = 0.75, giving 300 x 150.
    auto resized = ImageResizer::resizeImageMaxSize(solidImage(400, 200), {20, 20});
    ASSERT_TRUE(resized);
    EXPECT_EQ(resized->size(), (Size{300, 150}));
    // A null image passes straight through as nullptr.
    EXPECT_EQ(ImageResizer::resizeImageMaxSize(nullptr, {20, 20}), nullptr);
}

}  // namespace
