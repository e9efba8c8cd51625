/*
 * Paints views with cairo. paintView recursively draws a view's background, its contents bitmap,
 * its subviews under their transforms, and then its border, clipping and applying alpha as needed.
 * renderViewInContext draws one view into a given context. renderImage composes the screen from
 * the window at its frame, the status bar and the modal panels into an image, and render encodes
 * that image as PNG, or gives nothing when no image could be made.
 */
#include "platform/ui/render.h"

#include <numbers>
#include <cairo.h>

#include "platform/ui/application.h"
#include "platform/ui/current_context.h"
#include "platform/ui/graphics_context.h"
#include "platform/ui/image.h"
#include "platform/ui/layer.h"
#include "platform/ui/modal_panel.h"
#include "platform/ui/screen.h"
#include "platform/ui/screen_update.h"
#include "platform/ui/window.h"

namespace platform {

namespace {

void roundedRectPath(cairo_t* cr, const Rect& r, double radius) {
    double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
    // The radius is capped at half the shorter side, so a 40x10 rect asked for radius 8 uses 5 and
    // the arcs meet without crossing.
    double rad = std::min(radius, std::min(w, h) / 2);
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - rad, y + rad, rad, -std::numbers::pi / 2, 0);
    cairo_arc(cr, x + w - rad, y + h - rad, rad, 0, std::numbers::pi / 2);
    cairo_arc(cr, x + rad, y + h - rad, rad, std::numbers::pi / 2, std::numbers::pi);
    cairo_arc(cr, x + rad, y + rad, rad, std::numbers::pi, 3 * std::numbers::pi / 2);
    cairo_close_path(cr);
}

void setColor(cairo_t* cr, const Color& c) {
    auto v = c.rgba();
    cairo_set_source_rgba(cr, v[0], v[1], v[2], v[3]);
}

// Paints the view in its own bounds coordinates (the caller has set them up).
void paintView(cairo_t* cr, View& v) {
    Rect b = v.bounds();
    double radius = v.layer().cornerRadius();
    bool clip = v.clipsToBounds();
    bool group = v.alpha() < 1;
    // A view below full alpha is painted into a group and then composited once with its alpha.
    // Overlapping subviews therefore do not show through one another.
    if (group) cairo_push_group(cr);
    // Restored before the group is popped, so the clip applies only to this view and its subtree.
    cairo_save(cr);
    if (clip) {
        cairo_new_path(cr);
        if (radius > 0) roundedRectPath(cr, b, radius);
        else cairo_rectangle(cr, b.origin.x, b.origin.y, b.size.width, b.size.height);
        cairo_clip(cr);
    }
    if (auto& bg = v.backgroundColor(); bg && bg->alpha() > 0) {
        cairo_new_path(cr);
        if (radius > 0) roundedRectPath(cr, b, radius);
        else cairo_rectangle(cr, b.origin.x, b.origin.y, b.size.width, b.size.height);
        setColor(cr, *bg);
        cairo_fill(cr);
    }
    if (auto& contents = v.contents()) {
        auto& bitmap = contents->bitmap();
        cairo_save(cr);
        cairo_translate(cr, b.origin.x, b.origin.y);
        // Contents drawn for another size are stretched to the bounds until they are redrawn.
        if (bitmap->width() > 0 && bitmap->height() > 0)
            cairo_scale(cr, b.size.width / bitmap->width() * contents->scale(), b.size.height / bitmap->height() * contents->scale());
        // The scales combine. A 300-pixel bitmap with contents scale 2 in bounds 150 wide gets
        // 150/300*2 = 1 and then 1/2, so it is drawn 150 wide. A bitmap with zero width or height
        // gets only the 1/scale.
        cairo_scale(cr, 1 / contents->scale(), 1 / contents->scale());
        // Finishes pending drawing on the bitmap's surface before cairo reads it as a source.
        cairo_surface_flush(bitmap->surface());
        cairo_set_source_surface(cr, bitmap->surface(), 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    for (auto& sub : v.subviews()) {
        // A subview that is hidden or below 0.01 alpha is skipped together with its whole subtree.
        if (sub->isHidden() || sub->alpha() < 0.01) continue;
        cairo_save(cr);
        double w = sub->bounds().size.width, h = sub->bounds().size.height;
        // Moves the subview's bounds centre to the origin, applies its transform, then moves it to
        // its centre in the parent. With bounds 100x40 at (0,0), centre (200,50) and the identity
        // transform, its bounds origin lands at (150,30).
        AffineTransform t = AffineTransform::makeTranslation(-(sub->bounds().origin.x + w / 2), -(sub->bounds().origin.y + h / 2))
                                .concat(sub->transform())
                                .concat(AffineTransform::makeTranslation(sub->center().x, sub->center().y));
        // Cairo's matrix order xx, yx, xy, yy, x0, y0 matches a, b, c, d, tx, ty.
        cairo_matrix_t m{t.a, t.b, t.c, t.d, t.tx, t.ty};
        cairo_transform(cr, &m);
        paintView(cr, *sub);
        cairo_restore(cr);
    }
    if (double bw = v.layer().borderWidth(); bw > 0 && v.layer().borderColor()) {
        cairo_new_path(cr);
        // The stroke runs along a rect inset by half the line width, so a border 4 wide lies
        // wholly inside the bounds.
        Rect inner = b.inset(bw / 2, bw / 2);
        if (radius > 0) roundedRectPath(cr, inner, radius);
        else cairo_rectangle(cr, inner.origin.x, inner.origin.y, inner.size.width, inner.size.height);
        setColor(cr, *v.layer().borderColor());
        cairo_set_line_width(cr, bw);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
    if (group) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, v.alpha());
    }
}

void paintStatusBar(GraphicsContext& ctx) {
    auto app = Application::sharedApplication();
    if (app->isStatusBarHidden()) return;
    Rect f = app->statusBarFrame();
    // Any style other than Default paints a black bar.
    bool black = app->statusBarStyle() != StatusBarStyle::Default;
    ctx.setFillColor(black ? Color::blackColor() : Color::colorWithWhiteAlpha(0.62, 1));
    ctx.fillRect(f);
}

}  // namespace

void renderViewInContext(View& view, GraphicsContext& context) {
    // Layout and display run first, so the contents painted are current.
    view.layoutIfNeeded();
    view.displayIfNeeded();
    cairo_t* cr = context.cairo();
    cairo_save(cr);
    // Shifts the drawing so the view's bounds origin lands at the context's origin.
    cairo_translate(cr, -view.bounds().origin.x, -view.bounds().origin.y);
    paintView(cr, view);
    cairo_restore(cr);
    context.record("renderInContext " + view.kindName());
}

std::shared_ptr<Image> renderImage(const std::shared_ptr<Window>& window) {
    updateScreen();
    Rect screen = Screen::bounds();
    auto ctx = GraphicsContext::createImageContext(screen.size, true, Screen::scale());
    // When no image context can be made the result is null, and render then returns no data.
    if (!ctx) return nullptr;
    if (window) {
        window->layoutIfNeeded();
        window->displayIfNeeded();
        if (!window->isHidden()) {
            cairo_t* cr = ctx->cairo();
            cairo_save(cr);
            Rect f = window->frame();
            cairo_translate(cr, f.origin.x, f.origin.y);
            // The window is placed at its frame, offset by its own bounds origin.
            cairo_translate(cr, -window->bounds().origin.x, -window->bounds().origin.y);
            paintView(cr, *window);
            cairo_restore(cr);
        }
    }
    // Drawn after the window, so the status bar and modal panels cover it.
    paintStatusBar(*ctx);
    paintModalPanels(*ctx);
    return Image::imageWithCGImage(ctx->makeImage(), Screen::scale());
}

std::optional<Data> render(const std::shared_ptr<Window>& window) {
    auto img = renderImage(window);
    if (!img) return std::nullopt;
    return ImagePNGRepresentation(*img);
}

}  // namespace platform
