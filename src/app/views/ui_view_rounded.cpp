/*
 * Paints a green filled rounded rectangle with a clear one-point outline, using the corner radius
 * from cornerRadiusFor.
 */
#include "src/app/views/ui_view_rounded.h"

#include <algorithm>

#include "platform/ui/current_context.h"
#include "platform/ui/graphics_context.h"

double UIViewRounded::cornerRadiusFor(platform::Size size) {
    // For example, 60x24 gives a radius of 10, 8x24 gives 4, and 60x12 gives 6.
    double radius = size.width < 10 ? size.width / 2 : 10;
    return std::min(radius, size.height / 2);
}

void UIViewRounded::drawRect(const platform::Rect& rect) {
    auto context = platform::GraphicsGetCurrentContext();
    if (!context) return;
    context->setLineWidth(1);
    context->setStrokeColor(platform::Color::clearColor());
    context->setFillColor(platform::Color::greenColor());

    double radius = cornerRadiusFor(rect.size);
    double minX = rect.origin.x, midX = rect.origin.x + rect.size.width / 2, maxX = rect.origin.x + rect.size.width;
    double minY = rect.origin.y, midY = rect.origin.y + rect.size.height / 2, maxY = rect.origin.y + rect.size.height;
    context->beginPath();
    // Starting at the left midpoint and arcing through each corner to the next edge midpoint
    // traces all four corners; closePath joins the path back to its start.
    context->moveToPoint(minX, midY);
    context->addArcToPoint(minX, minY, midX, minY, radius);
    context->addArcToPoint(maxX, minY, maxX, midY, radius);
    context->addArcToPoint(maxX, maxY, midX, maxY, radius);
    context->addArcToPoint(minX, maxY, minX, midY, radius);
    context->closePath();
    context->drawPath(platform::PathDrawingMode::FillStroke);
}
