/*
 * Checks how the platform's Image decodes, encodes, draws and looks up images by name. Most tests
 * build pixels in memory with a bitmap context, libpng or giflib, turn them into bytes and decode
 * them with Image::imageWithData. They then compare pixels read back through CGImage(), either
 * within a tolerance or byte for byte against a Bitmap filled by setPixel. Other tests check that
 * broken input gives null, that an orientation turns the drawn picture, and that imageNamed uses
 * an installed loader or else the bundle of a temporary home.
 */
#include "platform/ui/image.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <optional>
#include <vector>

#include "platform/ui/current_context.h"
#include "tests/support/temp_home.h"

namespace platform {
namespace {

// Fills a w by h bitmap context with one colour and wraps the snapshot as an Image. Each 0–255
// channel is scaled to 0–1, so 128 becomes about 0.502.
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
    // The picture is camera-sized and JPEG at quality 0.8 is lossy, so the centre pixel's red and
    // green may differ from 200 and 30 by up to 4.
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
    // The pixel is stored premultiplied at half alpha, so green read back straight may be off by
    // up to 2 after rounding, and alpha by 1.
    EXPECT_NEAR(p.a, 128, 1);
    EXPECT_NEAR(p.g, 200, 2);
}

// A PNG's straight alpha becomes the bitmap's premultiplied B, G, R, A exactly as the
// platform's own pixel writing makes it: every alpha, channels told apart, a width whose
// rows end with a partial block of pixels.
TEST(Image, PngPixelsArePremultipliedAsTheBitmapWritesThem) {
    // With a width of 259, x % 256 gives every alpha from 0 to 255 in the first 256 columns, then
    // 0, 1 and 2 again in the last three.
    constexpr int kWidth = 259, kHeight = 3;
    std::vector<std::uint8_t> straight(std::size_t(kWidth) * kHeight * 4);
    auto expected = Bitmap::create(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // The uint8_t casts wrap. At x 10, y 1 the straight pixel is r 245, g 120, b 131, a
            // 10.
            RGBA8 c{std::uint8_t(255 - x % 256), std::uint8_t(x * 7 + y * 50), std::uint8_t(x * 13 + 1), std::uint8_t(x % 256)};
            std::uint8_t* p = straight.data() + (std::size_t(y) * kWidth + std::size_t(x)) * 4;
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
            // Each pixel goes through the same setPixel path that the decoder's output is held to.
            expected->setPixel(x, y, c);
        }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // Called with no buffer, this only reports the size needed. The second call writes into a Data
    // of that size and may set size to the bytes actually used, hence the resize.
    ASSERT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, straight.data(), 0, nullptr));
    Data png(size);
    ASSERT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, straight.data(), 0, nullptr));
    png.resize(size);

    auto decoded = Image::imageWithData(png);
    ASSERT_TRUE(decoded);
    const Bitmap& got = *decoded->CGImage();
    ASSERT_EQ(got.width(), kWidth);
    // Rows are compared through each bitmap's stride, since a row may be padded. Only the first
    // 259 × 4 = 1036 pixel bytes of each row count.
    for (int y = 0; y < kHeight; ++y)
        EXPECT_EQ(0, std::memcmp(got.data() + std::size_t(y) * got.stride(),
                                 expected->data() + std::size_t(y) * expected->stride(), std::size_t(kWidth) * 4))
            << "row " << y;
}

// A PNG of one kind, written with libpng's row interface: `samples` holds the rows as
// stored (palette indices, grey, RGB or RGBA samples at `depth` bits, packed as in the file).
struct PngKind {
    const char* name;
    int type, depth;
    int interlace = PNG_INTERLACE_NONE;
    std::optional<double> gamma;  // a gAMA chunk
    bool transparentEntry = false;  // tRNS: palette entry 1, or the grey or RGB value of the first sample
};

// Writes samples with libpng's row interface so each PngKind's colour type, depth, interlace, gAMA
// and tRNS reach the file as given. samples must hold height rows of png_get_rowbytes bytes each.
Data writePng(const PngKind& kind, int width, int height, const std::vector<std::uint8_t>& samples) {
    Data out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Output goes to a callback that finds out again through the io pointer and appends each block
    // of bytes to it. No flush function is given.
    png_set_write_fn(png, &out, [](png_structp p, png_bytep bytes, std::size_t n) {
        auto* data = static_cast<Data*>(png_get_io_ptr(p));
        data->insert(data->end(), bytes, bytes + n);
    }, nullptr);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), kind.depth, kind.type, kind.interlace,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The four entries are written as PLTE only for palette kinds, where every 2-bit index, 0 to
    // 3, names one of them.
    png_color palette[4] = {{200, 10, 10}, {10, 200, 10}, {10, 10, 200}, {90, 90, 90}};
    if (kind.type == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette, 4);
    png_byte paletteAlpha[2] = {255, 0};
    png_color_16 transparent{};
    // The tRNS call carries both the alpha list (entry 0 opaque, entry 1 clear) and a colour whose
    // grey and red are samples[0]. libpng writes the list for a palette image and the colour for a
    // grey or RGB one.
    transparent.gray = transparent.red = samples[0];
    if (kind.transparentEntry) png_set_tRNS(png, info, paletteAlpha, 2, &transparent);
    if (kind.gamma) png_set_gAMA(png, info, *kind.gamma);
    png_write_info(png, info);
    // For grey 4-bit at width 13 this is (13 × 4 + 7) / 8 = 7 bytes, the same sum the caller makes
    // when sizing samples.
    std::size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<png_bytep> rows;
    for (int y = 0; y < height; ++y) rows.push_back(const_cast<png_bytep>(samples.data()) + std::size_t(y) * rowBytes);
    // png_write_image writes each interlace pass from these full rows, so an Adam7 kind needs
    // nothing more.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Every kind of PNG decodes to what libpng's simplified interface makes of it (8-bit sRGB,
// straight alpha), premultiplied as the platform's pixel writing does it.
TEST(Image, EveryKindOfPngDecodesAsLibpngConvertsIt) {
    const PngKind kinds[] = {
        {"rgba", PNG_COLOR_TYPE_RGB_ALPHA, 8},
        {"rgba interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, PNG_INTERLACE_ADAM7},
        {"rgba of sRGB gamma", PNG_COLOR_TYPE_RGB_ALPHA, 8, PNG_INTERLACE_NONE, 1 / 2.2},
        {"rgba of gamma 1", PNG_COLOR_TYPE_RGB_ALPHA, 8, PNG_INTERLACE_NONE, 1.0},
        {"rgb", PNG_COLOR_TYPE_RGB, 8},
        {"rgb with a transparent colour", PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_NONE, std::nullopt, true},
        {"rgba 16-bit", PNG_COLOR_TYPE_RGB_ALPHA, 16},
        {"palette 2-bit with transparency", PNG_COLOR_TYPE_PALETTE, 2, PNG_INTERLACE_NONE, std::nullopt, true},
        {"palette 8-bit", PNG_COLOR_TYPE_PALETTE, 8},
        {"grey 4-bit", PNG_COLOR_TYPE_GRAY, 4},
        {"grey and alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8},
    };
    constexpr int kWidth = 13, kHeight = 9;
    for (const PngKind& kind : kinds) {
        int channels = kind.type == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : kind.type == PNG_COLOR_TYPE_RGB ? 3
                       : kind.type == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
        // Bytes per row packed at the kind's depth. Palette 2-bit is (13 × 1 × 2 + 7) / 8 = 4
        // bytes; RGBA 16-bit is 13 × 4 × 16 / 8 = 104.
        std::size_t rowBytes = (std::size_t(kWidth) * channels * kind.depth + 7) / 8;
        std::vector<std::uint8_t> samples(rowBytes * kHeight);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = kind.type == PNG_COLOR_TYPE_PALETTE && kind.depth == 8 ? std::uint8_t(i % 4) : std::uint8_t(i * 37 + i / 7);
        Data png = writePng(kind, kWidth, kHeight, samples);

        // libpng's simplified reader converts any kind to 8-bit straight RGBA. The platform
        // decoder is held to that conversion, premultiplied through setPixel.
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size())) << kind.name;
        image.format = PNG_FORMAT_RGBA;
        std::vector<std::uint8_t> straight(std::size_t(kWidth) * kHeight * 4);
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, straight.data(), 0, nullptr)) << kind.name;
        auto expected = Bitmap::create(kWidth, kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const std::uint8_t* p = straight.data() + (std::size_t(y) * kWidth + std::size_t(x)) * 4;
                expected->setPixel(x, y, {p[0], p[1], p[2], p[3]});
            }

        auto decoded = Image::imageWithData(png);
        ASSERT_TRUE(decoded) << kind.name;
        const Bitmap& got = *decoded->CGImage();
        for (int y = 0; y < kHeight; ++y)
            EXPECT_EQ(0, std::memcmp(got.data() + std::size_t(y) * got.stride(),
                                     expected->data() + std::size_t(y) * expected->stride(), std::size_t(kWidth) * 4))
                << kind.name << ", row " << y;
    }
}

TEST(Image, BrokenOrHugeBytesGiveNoImage) {
    auto png = *ImagePNGRepresentation(*solidImage(8, 8, {1, 2, 3, 255}));
    // Only the first half of the file remains, so the image data stops partway.
    Data truncated(png.begin(), png.begin() + png.size() / 2);

    Data corrupt = png;
    corrupt[corrupt.size() - 20] ^= 0xFF;  // inside the image data
    auto jpeg = *ImageJPEGRepresentation(*solidImage(64, 64, {1, 2, 3, 255}), 0.9);
    Data cutJpeg(jpeg.begin(), jpeg.begin() + jpeg.size() / 2);
    // A PNG header claiming 100000 x 100000 pixels and nothing behind it.
    Data hugePng = png;
    // After the 8-byte signature and the IHDR chunk's length and type, bytes 16 to 19 hold the
    // big-endian width and bytes 20 to 23 the height.
    hugePng[16] = 0x00; hugePng[17] = 0x01; hugePng[18] = 0x86; hugePng[19] = 0xA0;
    hugePng[20] = 0x00; hugePng[21] = 0x01; hugePng[22] = 0x86; hugePng[23] = 0xA0;
    // Empty data and plain text close the list. Every case must give nullptr.
    std::vector<Data> cases{truncated, corrupt, cutJpeg, hugePng, Data{}, dataFromString("not an image")};
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(Image::imageWithData(cases[i]), nullptr) << "case " << i;
}

// This is giflib's output callback. EGifOpen keeps its first argument as UserData, so each write
// appends to that Data, and returning n reports every byte as written.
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
    // A 2 × 1 screen with colour resolution 1, background colour 0 and the two-colour global map.
    EGifPutScreenDesc(gif, 2, 1, 1, 0, map);
    // Disposal 0, no user input, delay 0 and transparent index 1, packed into the four extension
    // bytes.
    GraphicsControlBlock gcb{0, false, 0, 1};
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    // One frame covering the whole screen, not interlaced, with no local map, so the global one
    // applies.
    EGifPutImageDesc(gif, 0, 0, 2, 1, false, nullptr);
    // Pixel 0 takes red. Pixel 1 takes colour 1, which the control block makes transparent.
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
    // With the Right orientation the stored 2 × 1 bitmap reports a size of 1 × 2.
    EXPECT_EQ(img->size(), (Size{1, 2}));
    GraphicsBeginImageContext(img->size());
    img->drawInRect({0, 0, 1, 2});
    auto drawn = GraphicsGetImageFromCurrentImageContext();
    GraphicsEndImageContext();
    ASSERT_TRUE(drawn);
    // Turning the stored row a quarter clockwise puts its left end on top: red at (0, 0), blue
    // below it at (0, 1).
    EXPECT_EQ(drawn->CGImage()->pixel(0, 0), (RGBA8{255, 0, 0, 255}));
    EXPECT_EQ(drawn->CGImage()->pixel(0, 1), (RGBA8{0, 0, 255, 255}));
}

TEST(Image, NamedImagesComeFromTheInstalledLoader) {
    testing::TempHome home;
    // With no loader installed and nothing in the temporary bundle, the lookup finds nothing.
    EXPECT_EQ(Image::imageNamed("header_image.png"), nullptr);
    auto red = solidImage(2, 2, {255, 0, 0, 255});
    // The loader returns the very red shared_ptr, so the next check compares identity. Any other
    // name gives nullptr.
    Image::setNamedImageLoader([&](const std::string& name) { return name == "red.png" ? red : nullptr; });
    EXPECT_EQ(Image::imageNamed("red.png"), red);
    EXPECT_EQ(Image::imageNamed("blue.png"), nullptr);
    // Clearing the loader leaves imageNamed to its default lookup for the tests that follow.
    Image::setNamedImageLoader(nullptr);
}

TEST(Image, NamedImagesComeFromTheMainBundleByDefault) {
    testing::TempHome home;
    auto png = *ImagePNGRepresentation(*solidImage(3, 2, {0, 255, 0, 255}));
    home.writeBundleFile("tabbar_images/news.png", std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
    // A leading slash names the same bundle file.
    for (const char* name : {"tabbar_images/news.png", "/tabbar_images/news.png"}) {
        auto img = Image::imageNamed(name);
        ASSERT_TRUE(img) << name;
        EXPECT_EQ(img->size().width, 3);
        // Named for a reader who cannot see it, by its file name.
        EXPECT_EQ(img->accessibilityLabel(), "news");
        // A stretchable copy keeps the label of the image it was made from.
        EXPECT_EQ(img->stretchableImageWithLeftCapWidthTopCapHeight(1, 1)->accessibilityLabel(), "news");
    }
    // An image made from a bitmap has no file name, so its label is empty.
    EXPECT_EQ(solidImage(3, 2, {0, 255, 0, 255})->accessibilityLabel(), "");
    EXPECT_EQ(Image::imageNamed("tabbar_images/missing.png"), nullptr);
    // A name that climbs out of the bundle with .. gives no image.
    EXPECT_EQ(Image::imageNamed("../outside.png"), nullptr);
}

}  // namespace
}  // namespace platform
