#include "platform/ui/image.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <vector>

#include "platform/ui/current_context.h"
#include "tests/support/temp_home.h"

namespace platform {
namespace {

std::shared_ptr<Image> solidImage(int w, int h, RGBA8 c) {
    auto ctx = GraphicsContext::createBitmap(w, h);
    ctx->setFillColor(Color::colorWithRedGreenBlueAlpha(c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0));
    ctx->fillRect({0, 0, double(w), double(h)});
    return Image::imageWithCGImage(ctx->makeImage());
}

TEST(Image, LargeCameraJpegDecodes) {
    auto jpeg = ImageJPEGRepresentation(*solidImage(3264, 2448, {200, 30, 30, 255}), 0.8);
    ASSERT_TRUE(jpeg);
    auto img = Image::imageWithData(*jpeg);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->size(), (Size{3264, 2448}));
    auto p = img->CGImage()->pixel(1600, 1200);
    EXPECT_NEAR(p.r, 200, 4);
    EXPECT_NEAR(p.g, 30, 4);
}

TEST(Image, PngRoundTripKeepsTransparency) {
    auto png = ImagePNGRepresentation(*solidImage(4, 3, {10, 200, 30, 128}));
    ASSERT_TRUE(png);
    auto img = Image::imageWithData(*png);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->size(), (Size{4, 3}));
    auto p = img->CGImage()->pixel(2, 1);
    EXPECT_NEAR(p.a, 128, 1);
    EXPECT_NEAR(p.g, 200, 2);
}

// A PNG's straight alpha becomes the bitmap's premultiplied B, G, R, A exactly as the
// platform's own pixel writing makes it: every alpha, channels told apart, a width whose
// rows end with a partial block of pixels.
TEST(Image, PngPixelsArePremultipliedAsTheBitmapWritesThem) {
    constexpr int kWidth = 259, kHeight = 3;
    std::vector<std::uint8_t> straight(std::size_t(kWidth) * kHeight * 4);
    auto expected = Bitmap::create(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            RGBA8 c{std::uint8_t(255 - x % 256), std::uint8_t(x * 7 + y * 50), std::uint8_t(x * 13 + 1), std::uint8_t(x % 256)};
            std::uint8_t* p = straight.data() + (std::size_t(y) * kWidth + std::size_t(x)) * 4;
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
            expected->setPixel(x, y, c);
        }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    ASSERT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, straight.data(), 0, nullptr));
    Data png(size);
    ASSERT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, straight.data(), 0, nullptr));
    png.resize(size);

    auto decoded = Image::imageWithData(png);
    ASSERT_TRUE(decoded);
    const Bitmap& got = *decoded->CGImage();
    ASSERT_EQ(got.width(), kWidth);
    for (int y = 0; y < kHeight; ++y)
        EXPECT_EQ(0, std::memcmp(got.data() + std::size_t(y) * got.stride(),
                                 expected->data() + std::size_t(y) * expected->stride(), std::size_t(kWidth) * 4))
            << "row " << y;
}

TEST(Image, BrokenOrHugeBytesGiveNoImage) {
    auto png = *ImagePNGRepresentation(*solidImage(8, 8, {1, 2, 3, 255}));
    Data truncated(png.begin(), png.begin() + png.size() / 2);

    Data corrupt = png;
    corrupt[corrupt.size() - 20] ^= 0xFF;  // inside the image data
    auto jpeg = *ImageJPEGRepresentation(*solidImage(64, 64, {1, 2, 3, 255}), 0.9);
    Data cutJpeg(jpeg.begin(), jpeg.begin() + jpeg.size() / 2);
    // A PNG header claiming 100000 x 100000 pixels and nothing behind it.
    Data hugePng = png;
    hugePng[16] = 0x00; hugePng[17] = 0x01; hugePng[18] = 0x86; hugePng[19] = 0xA0;
    hugePng[20] = 0x00; hugePng[21] = 0x01; hugePng[22] = 0x86; hugePng[23] = 0xA0;
    std::vector<Data> cases{truncated, corrupt, cutJpeg, hugePng, Data{}, dataFromString("not an image")};
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(Image::imageWithData(cases[i]), nullptr) << "case " << i;
}

int writeToVector(GifFileType* gif, const GifByteType* bytes, int n) {
    auto* out = static_cast<Data*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + n);
    return n;
}

TEST(Image, GifFirstFrameWithTransparentColour) {
    Data bytes;
    int err = 0;
    GifFileType* gif = EGifOpen(&bytes, writeToVector, &err);
    ASSERT_TRUE(gif);
    GifColorType colors[2] = {{255, 0, 0}, {0, 0, 255}};
    ColorMapObject* map = GifMakeMapObject(2, colors);
    EGifPutScreenDesc(gif, 2, 1, 1, 0, map);
    GraphicsControlBlock gcb{0, false, 0, 1};
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    EGifPutImageDesc(gif, 0, 0, 2, 1, false, nullptr);
    GifPixelType line[2] = {0, 1};
    EGifPutLine(gif, line, 2);
    EGifCloseFile(gif, &err);
    GifFreeMapObject(map);

    auto img = Image::imageWithData(bytes);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->CGImage()->pixel(0, 0), (RGBA8{255, 0, 0, 255}));
    EXPECT_EQ(img->CGImage()->pixel(1, 0).a, 0);  // colour 1 is the transparent one
}

TEST(Image, DrawsUprightByItsOrientation) {
    auto bitmap = Bitmap::create(2, 1);
    bitmap->setPixel(0, 0, {255, 0, 0, 255});
    bitmap->setPixel(1, 0, {0, 0, 255, 255});
    // A camera's portrait picture: stored on its side, shown turned a quarter clockwise.
    auto img = Image::imageWithCGImage(bitmap, 1, ImageOrientation::Right);
    EXPECT_EQ(img->size(), (Size{1, 2}));
    GraphicsBeginImageContext(img->size());
    img->drawInRect({0, 0, 1, 2});
    auto drawn = GraphicsGetImageFromCurrentImageContext();
    GraphicsEndImageContext();
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->CGImage()->pixel(0, 0), (RGBA8{255, 0, 0, 255}));
    EXPECT_EQ(drawn->CGImage()->pixel(0, 1), (RGBA8{0, 0, 255, 255}));
}

TEST(Image, NamedImagesComeFromTheInstalledLoader) {
    testing::TempHome home;
    EXPECT_EQ(Image::imageNamed("header_image.png"), nullptr);
    auto red = solidImage(2, 2, {255, 0, 0, 255});
    Image::setNamedImageLoader([&](const std::string& name) { return name == "red.png" ? red : nullptr; });
    EXPECT_EQ(Image::imageNamed("red.png"), red);
    EXPECT_EQ(Image::imageNamed("blue.png"), nullptr);
    Image::setNamedImageLoader(nullptr);
}

TEST(Image, NamedImagesComeFromTheMainBundleByDefault) {
    testing::TempHome home;
    auto png = *ImagePNGRepresentation(*solidImage(3, 2, {0, 255, 0, 255}));
    home.writeBundleFile("tabbar_images/news.png", std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
    for (const char* name : {"tabbar_images/news.png", "/tabbar_images/news.png"}) {
        auto img = Image::imageNamed(name);
        ASSERT_TRUE(img) << name;
        EXPECT_EQ(img->size().width, 3);
    }
    EXPECT_EQ(Image::imageNamed("tabbar_images/missing.png"), nullptr);
    EXPECT_EQ(Image::imageNamed("../outside.png"), nullptr);
}

}  // namespace
}  // namespace platform
