/*
 * Keeps a per-thread stack of graphics contexts, with the top as the current context. Image
 * contexts are pushed by begin and popped by end, and the image is read from the top between them.
 * Push and pop let drawing code install any context the same way.
 */
#include "platform/ui/current_context.h"

#include <vector>

#include "platform/ui/image.h"

namespace platform {

namespace {
// A failed image context is pushed as null so that begin and end stay paired.
thread_local std::vector<std::shared_ptr<GraphicsContext>> stack;
}  // namespace

void GraphicsBeginImageContext(Size size) { GraphicsBeginImageContextWithOptions(size, false, 1); }

void GraphicsBeginImageContextWithOptions(Size size, bool opaque, double scale) {
    // A scale of zero or below becomes 1.
    stack.push_back(GraphicsContext::createImageContext(size, opaque, scale > 0 ? scale : 1));
}

std::shared_ptr<Image> GraphicsGetImageFromCurrentImageContext() {
    auto ctx = GraphicsGetCurrentContext();
    // Null both when the stack is empty and when the top is a failed, null image context.
    if (!ctx) return nullptr;
    return Image::imageWithCGImage(ctx->makeImage(), ctx->scale(), ImageOrientation::Up);
}

void GraphicsEndImageContext() {
    // Popping an empty stack does nothing, so an unmatched end is harmless.
    if (!stack.empty()) stack.pop_back();
}

std::shared_ptr<GraphicsContext> GraphicsGetCurrentContext() { return stack.empty() ? nullptr : stack.back(); }

void GraphicsPushContext(std::shared_ptr<GraphicsContext> context) { stack.push_back(std::move(context)); }

void GraphicsPopContext() {
    if (!stack.empty()) stack.pop_back();
}

void RectFill(const Rect& rect) {
    if (auto ctx = GraphicsGetCurrentContext()) ctx->fillRect(rect);
}

}  // namespace platform
