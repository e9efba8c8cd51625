/*
 * Draws the glossy AdMob backgrounds into the current graphics context, sizing every gradient and
 * line from the view's bounds. The opaque shine paints white, then a vertical gradient of the base
 * color over it. The translucent variant paints the base color and a white gloss on the upper
 * half. It then adds edge lines chosen by where the view's frame sits inside its superview.
 */
#include "src/ads/admob/admob_shine_drawing.h"

#include "platform/ui/current_context.h"
#include "platform/ui/gradient.h"
#include "platform/ui/view.h"

namespace {

// The banner's shine: half transparent at the top, solid from 43.75 % of the height.
constexpr double kShineStartAlpha = 0.5;
// A fraction of the view's height: on a 48-point banner the gradient reaches solid base at 48 ×
// 0.4375 = 21 points.
constexpr double kShineEnd = 0.4375;

}  // namespace

// Only supplies the banner's fixed start alpha and end point to the general form below.
void drawShineBackgroundWithBaseColor(const platform::View& view, const platform::Color& base) {
    drawShineBackgroundWithBaseColorInitialAlphaEndPoint(view, base, kShineStartAlpha, kShineEnd);
}

void drawShineBackgroundWithBaseColorInitialAlphaEndPoint(const platform::View& view, const platform::Color& base,
                                                          double initialAlpha, double endPointY) {
    auto context = platform::GraphicsGetCurrentContext();
    // Without a current context the call draws nothing at all.
    if (!context) return;
    platform::Rect bounds = view.bounds();
    // White goes down first so the half-transparent top of the gradient blends over white, not
    // over whatever the view held before.
    context->setFillColor(platform::Color::whiteColor());
    context->fillRect(bounds);
    auto shine = platform::Gradient::create({base.colorWithAlphaComponent(initialAlpha), base}, {0, 1});
    double middle = bounds.size.width * 0.5;
    // The gradient runs top to bottom along the horizontal middle; the after-end flag keeps
    // filling below the end point with the solid base color.
    context->drawLinearGradient(shine, {middle, 0}, {middle, bounds.size.height * endPointY},
                                platform::kGradientDrawsAfterEndLocation);
}

void drawTranslucentShineBackgroundWithBaseColor(const platform::View& view, const platform::Color& base) {
    auto context = platform::GraphicsGetCurrentContext();
    if (!context) return;
    platform::Rect bounds = view.bounds();
    double width = bounds.size.width, height = bounds.size.height;
    context->setFillColor(base);
    context->fillRect(bounds);
    auto gloss = platform::Gradient::create(
        {platform::Color::colorWithWhiteAlpha(1, 0.4), platform::Color::colorWithWhiteAlpha(1, 0.16)}, {0, 1});
    // The gloss stops at half the height, so the lower half shows only the base color.
    context->drawLinearGradient(gloss, {width * 0.5, 0}, {width * 0.5, height * 0.5},
                                platform::kGradientDrawsBeforeStartLocation);

    // Saving and restoring the state keeps the line width, antialiasing and stroke colour set here
    // out of any drawing that follows.
    context->saveGState();
    context->setLineWidth(1);
    context->setShouldAntialias(true);
    auto line = [&](const platform::Color& color, platform::Point from, platform::Point to) {
        context->setStrokeColor(color);
        context->strokeLineSegments({from, to});
    };
    auto edge = platform::Color::colorWithWhiteAlpha(1, 0.5);
    // The half-point offsets keep each 1-point line inside the view's outermost row or column.
    line(edge, {0, 0.5}, {width, 0.5});
    line(edge, {0, height - 0.5}, {width, height - 0.5});
    platform::Rect frame = view.frame();
    // A 100-wide view at x 0 in a 320-wide superview gets the dark right line but no white left
    // line; without a superview there is never a right line.
    if (frame.origin.x > 0) line(platform::Color::whiteColor(), {0.5, 0}, {0.5, height});
    if (auto superview = view.superview(); superview && frame.origin.x + frame.size.width < superview->bounds().size.width)
        line(platform::Color::blackColor(), {width - 0.5, 0}, {width - 0.5, height});
    context->restoreGState();
}
