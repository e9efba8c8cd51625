// render(window): the screen as a person would see it, 320 by 480 pixels: the window's
// views composited back to front (background colour, what each view drew in drawRect,
// corner radius and border, alpha, transforms and clipping), the status bar, and any alert
// or action sheet on top. Text is drawn in a Debian font (DejaVu Sans) stretched to the
// measured widths, so it sits where the frames say.
//
//   auto png = platform::render(window);      // PNG bytes, for the host's "shot FILE"
//
// Runs the layout and display passes first. Main thread only.
#pragma once

#include <memory>
#include <optional>

#include "platform/foundation/data.h"

namespace platform {

class GraphicsContext;
class Image;
class View;
class Window;

std::shared_ptr<Image> renderImage(const std::shared_ptr<Window>& window);
std::optional<Data> render(const std::shared_ptr<Window>& window);

// Draws `view` and its subviews into `context`, with the view's bounds origin at the
// context's current origin.
void renderViewInContext(View& view, GraphicsContext& context);

}  // namespace platform
