/*
 * Draws the bundle's header image into a new 320 by 44 point image context, strokes a one-point
 * black line along y = 44, and returns the context's image.
 */
#include "src/app/launch/header_image.h"

#include "platform/ui/current_context.h"

std::shared_ptr<platform::Image> makeHeaderImage() {
    auto source = platform::Image::imageNamed("header_image.png");
    platform::GraphicsBeginImageContext({320, 44});
    if (source) source->drawInRect({0, 0, 320, 44});
    auto context = platform::GraphicsGetCurrentContext();
    context->setStrokeColor(platform::Color::blackColor());
    context->setLineWidth(1);
    context->beginPath();
    context->moveToPoint(0, 44);
    context->addLineToPoint(320, 44);
    context->strokePath();
    auto header = platform::GraphicsGetImageFromCurrentImageContext();
    // The context is ended only after the image is taken from it; the begin and end calls must
    // stay paired.
    platform::GraphicsEndImageContext();
    return header;
}
