// The current graphics context: a per-thread stack that views' drawRect, image drawing and
// text drawing paint into, and the image contexts that make a new image by drawing.
//
//   platform::GraphicsBeginImageContext({320, 44});
//   headerImage->drawInRect({0, 0, 320, 44});
//   auto ctx = platform::GraphicsGetCurrentContext();
//   ctx->setStrokeColor(platform::Color::blackColor());
//   ...
//   auto result = platform::GraphicsGetImageFromCurrentImageContext();
//   platform::GraphicsEndImageContext();
//
// Each thread has its own stack, so image work off the main thread does not disturb it.
#pragma once

#include <memory>

#include "platform/ui/graphics_context.h"

namespace platform {

class Image;

// Pushes a new top-left image context of `size` points at scale 1, transparent.
void GraphicsBeginImageContext(Size size);
// Scale 0 means the screen's scale (1 here).
void GraphicsBeginImageContextWithOptions(Size size, bool opaque, double scale);
// The image drawn so far in the current context (null without one).
std::shared_ptr<Image> GraphicsGetImageFromCurrentImageContext();
// Pops what GraphicsBeginImageContext pushed.
void GraphicsEndImageContext();

// The top of this thread's stack, or null.
std::shared_ptr<GraphicsContext> GraphicsGetCurrentContext();
void GraphicsPushContext(std::shared_ptr<GraphicsContext> context);
void GraphicsPopContext();

// Fills a rectangle of the current context with its fill colour.
void RectFill(const Rect& rect);

}  // namespace platform
