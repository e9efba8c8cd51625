/*
 * Draws into bitmap-backed graphics contexts and checks both the recorded list of operations and
 * the resulting pixels. The tests cover fills, strokes, clipping, transforms, rounded paths,
 * gradients and the begin, get-image and end sequence of the current image context. The pixel
 * checks show that contexts made by createImageContext and by createBitmap count y in opposite
 * directions.
 */
#include "platform/ui/graphics_context.h"

#include <gtest/gtest.h>

#include "platform/ui/current_context.h"
#include "platform/ui/image.h"

namespace platform {
namespace {

TEST(GraphicsContext, PaintsPixelsAndRecordsOperations) {
    auto ctx = GraphicsContext::createImageContext({20, 10}, false, 1);
    ctx->setFillColor(Color::redColor());
    ctx->fillRect({0, 0, 10, 10});
    ctx->setStrokeColor(Color::blueColor());
    ctx->setLineWidth(2);
    ctx->moveToPoint(10, 5);
    ctx->addLineToPoint(20, 5);
    ctx->strokePath();
    // Each call is logged as text, with colours given as rgb components from 0 to 1.
    EXPECT_EQ(ctx->operations(), (std::vector<std::string>{
        "setFillColor rgb 1 0 0 1", "fillRect {{0, 0}, {10, 10}}", "setStrokeColor rgb 0 0 1 1", "setLineWidth 2",
        "moveToPoint {10, 5}", "addLineToPoint {20, 5}", "strokePath"}));
    EXPECT_EQ(ctx->bitmap()->pixel(5, 5), (RGBA8{255, 0, 0, 255}));
    // The 2-point line along y 5 covers pixel row 5 from x 10 to 20.
    EXPECT_EQ(ctx->bitmap()->pixel(15, 5), (RGBA8{0, 0, 255, 255}));
    // Row 1 is outside the line's width, so it stays transparent.
    EXPECT_EQ(ctx->bitmap()->pixel(15, 1).a, 0);
}

// Small bitmaps and large ones (whose pixels have memory of their own) alike: they start
// transparent, keep what is painted, and a copy outlives its original.
TEST(GraphicsContext, BitmapsOfEverySizeStartClearAndKeepTheirPixelsInCopies) {
    for (Size size : {Size{20, 10}, Size{320, 44}, Size{320, 480}, Size{1000, 1000}}) {
        auto ctx = GraphicsContext::createImageContext(size, false, 1);
        ASSERT_TRUE(ctx);
        EXPECT_EQ(ctx->bitmap()->pixel(int(size.width) - 1, int(size.height) - 1), (RGBA8{0, 0, 0, 0}));
        ctx->setFillColor(Color::redColor());
        ctx->fillRect({0, size.height - 5, 5, 5});
        // The copy is read after the context is released, so it must hold its own pixels.
        auto copy = ctx->bitmap()->copy();
        ctx.reset();
        EXPECT_EQ(copy->pixel(2, int(size.height) - 2), (RGBA8{255, 0, 0, 255})) << size.width;
        EXPECT_EQ(copy->pixel(int(size.width) - 1, 0), (RGBA8{0, 0, 0, 0})) << size.width;
    }
}

TEST(GraphicsContext, BitmapContextsCountYUpwards) {
    auto ctx = GraphicsContext::createBitmap(10, 10);
    ctx->setFillColor(Color::greenColor());
    ctx->fillRect({0, 0, 10, 3});  // the bottom three rows
    // Pixel row 9 is the last row of the bitmap, so the fill at y 0 to 3 shows there, and row 0
    // stays empty.
    EXPECT_EQ(ctx->bitmap()->pixel(5, 9).g, 255);
    EXPECT_EQ(ctx->bitmap()->pixel(5, 0).a, 0);
}

TEST(GraphicsContext, ClipAndTransformsApplyToLaterDrawing) {
    auto ctx = GraphicsContext::createImageContext({10, 10}, false, 1);
    ctx->saveGState();
    ctx->clipToRect({0, 0, 5, 10});
    // The clip is set before the translation, so it stays at x 0 to 5 while the fill moves right
    // by 2: x 1 is empty, x 3 is filled and x 7 is clipped.
    ctx->translateCTM(2, 0);
    ctx->setFillColor(Color::blackColor());
    ctx->fillRect({0, 0, 10, 10});
    ctx->restoreGState();
    EXPECT_EQ(ctx->bitmap()->pixel(1, 5).a, 0);    // left of the translated rectangle
    EXPECT_EQ(ctx->bitmap()->pixel(3, 5).a, 255);
    EXPECT_EQ(ctx->bitmap()->pixel(7, 5).a, 0);    // clipped
}

TEST(GraphicsContext, RoundedRectLeavesCornersEmpty) {
    auto ctx = GraphicsContext::createImageContext({40, 40}, false, 1);
    ctx->setFillColor(Color::greenColor());
    ctx->addRoundedRect({0, 0, 40, 40}, 10);
    ctx->fillPath();
    // With radius 10 the corner pixel lies outside the arc, while the middle of the top edge lies
    // inside the path.
    EXPECT_EQ(ctx->bitmap()->pixel(0, 0).a, 0);
    EXPECT_EQ(ctx->bitmap()->pixel(20, 20).a, 255);
    EXPECT_EQ(ctx->bitmap()->pixel(20, 0).a, 255);
}

TEST(GraphicsContext, LinearGradientRunsBetweenItsColours) {
    auto ctx = GraphicsContext::createImageContext({100, 1}, false, 1);
    ctx->drawLinearGradient(Gradient::create({Color::blackColor(), Color::whiteColor()}), {0, 0}, {100, 0}, 0);
    // Black to white over 100 pixels: pixel 2 is near black and pixel 97 is near white.
    EXPECT_LT(ctx->bitmap()->pixel(2, 0).r, 20);
    EXPECT_GT(ctx->bitmap()->pixel(97, 0).r, 235);
}

TEST(GraphicsContext, ImageContextMakesAnImageAndEndsCleanly) {
    GraphicsBeginImageContext({320, 44});
    auto ctx = GraphicsGetCurrentContext();
    ASSERT_TRUE(ctx);
    ctx->setStrokeColor(Color::blackColor());
    ctx->setLineWidth(1);
    ctx->moveToPoint(0, 44);
    ctx->addLineToPoint(320, 44);
    ctx->strokePath();
    auto img = GraphicsGetImageFromCurrentImageContext();
    // The image is taken before the context ends, and after the end there is no current context.
    GraphicsEndImageContext();
    EXPECT_EQ(GraphicsGetCurrentContext(), nullptr);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->size(), (Size{320, 44}));
    EXPECT_GT(img->CGImage()->pixel(100, 43).a, 0);  // the half of the line inside the image
}

TEST(GraphicsContext, ZeroSizedImageContextGivesNothing) {
    // A zero width gives no context and no image; End is still called to match the Begin.
    GraphicsBeginImageContext({0, 10});
    EXPECT_EQ(GraphicsGetCurrentContext(), nullptr);
    EXPECT_EQ(GraphicsGetImageFromCurrentImageContext(), nullptr);
    GraphicsEndImageContext();
}

}  // namespace
}  // namespace platform
