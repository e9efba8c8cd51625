/*
 * A drawing context over a cairo bitmap that also records each public operation as a text line in
 * operations_, so tests can compare what was drawn as well as the pixels. Fill colour, stroke
 * colour, alpha and interpolation quality live in states_, a stack that saveGState and
 * restoreGState keep in step with cairo_save and cairo_restore. Line width, cap, join,
 * antialiasing, the clip and the transform live in cairo's own state. createBitmap contexts flip y
 * to grow upwards; image and bitmap contexts keep y down and scale by the given scale. Path calls
 * build cairo's current path until a fill, stroke, clip or drawPath uses it up; the rectangle,
 * ellipse, segment and image operations work on a path of their own.
 */
#include "platform/ui/graphics_context.h"

#include <numbers>
#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/foundation/format.h"
#include "platform/ui/font_faces.h"

namespace platform {

namespace {

std::string n(double v) {
    // Writes -0 as 0 in recorded lines.
    if (v == 0) v = 0;
    return format("%g", v);
}

std::string pt(double x, double y) { return Point{x, y}.description(); }

cairo_filter_t filterFor(InterpolationQuality q) {
    switch (q) {
        case InterpolationQuality::None: return CAIRO_FILTER_NEAREST;
        case InterpolationQuality::Low: return CAIRO_FILTER_FAST;
        case InterpolationQuality::High: return CAIRO_FILTER_BEST;
        // Any other quality, such as the default, maps to the good filter.
        default: return CAIRO_FILTER_GOOD;
    }
}

// Runs `fn` on a path of its own, leaving the context's current path as it was: the
// rectangle and ellipse operations do not touch the path being built.
template <class Fn>
void withOwnPath(cairo_t* cr, Fn fn) {
    // Copying the path first and appending it again afterwards lets fillRect and the like run
    // between moveToPoint and fillPath without losing the path being built. If the copy failed,
    // the path is left empty.
    cairo_path_t* saved = cairo_copy_path(cr);
    cairo_new_path(cr);
    fn();
    cairo_new_path(cr);
    if (saved->status == CAIRO_STATUS_SUCCESS) cairo_append_path(cr, saved);
    cairo_path_destroy(saved);
}

void ellipse(cairo_t* cr, const Rect& r) {
    Rect s = r.standardized();
    // After standardising, a zero or negative side adds nothing to the path.
    if (s.size.width <= 0 || s.size.height <= 0) return;
    // cairo stores path points in device space as they are added, so restoring the matrix before
    // any stroke keeps the pen from being stretched along with the circle.
    cairo_save(cr);
    cairo_translate(cr, s.midX(), s.midY());
    cairo_scale(cr, s.size.width / 2, s.size.height / 2);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
    cairo_close_path(cr);
    cairo_restore(cr);
}

double stopLocation(const Gradient& g, std::size_t i) {
    std::size_t count = g.colors.size();
    // Missing locations are spread evenly by index: three colours without locations sit at 0, 0.5
    // and 1, and a single colour sits at 0.
    return i < g.locations.size() ? g.locations[i] : (count > 1 ? double(i) / double(count - 1) : 0);
}

void addStops(cairo_pattern_t* p, const Gradient& g, double alpha) {
    for (std::size_t i = 0; i < g.colors.size(); ++i) {
        auto c = g.colors[i].rgba();
        // Every caller passes 1 here; the state's alpha is applied later, through
        // cairo_paint_with_alpha.
        cairo_pattern_add_color_stop_rgba(p, stopLocation(g, i), c[0], c[1], c[2], c[3] * alpha);
    }
}

// "[white 1 0.5 at 0, white 1 1 at 1] options 2": what a test needs to tell two gradients apart.
std::string describeStops(const Gradient& g, unsigned options) {
    std::string text = "[";
    for (std::size_t i = 0; i < g.colors.size(); ++i)
        text += (i ? ", " : "") + g.colors[i].description() + " at " + n(stopLocation(g, i));
    return text + "] options " + n(options);
}

}  // namespace

std::shared_ptr<GraphicsContext> GraphicsContext::createBitmap(int width, int height) {
    auto bitmap = Bitmap::create(width, height);
    // create returns null for a size it rejects, and that null is passed on.
    if (!bitmap) return nullptr;
    // top is false, so the constructor flips this context to y-up at scale 1.
    return std::shared_ptr<GraphicsContext>(new GraphicsContext(bitmap, false, 1));
}

std::shared_ptr<GraphicsContext> GraphicsContext::createImageContext(Size size, bool opaque, double scale) {
    // The negated test also sends a NaN scale to 1.
    if (!(scale > 0)) scale = 1;
    // The tiny subtraction keeps a product a hair above a whole number from gaining an extra
    // pixel; size 160 x 240 at scale 2 gives 320 x 480.
    double width = std::ceil(size.width * scale - 1e-9), height = std::ceil(size.height * scale - 1e-9);
    // Checked before the conversion: a side beyond int (or not a number) is no bitmap.
    if (!Bitmap::sizeAllowed(width >= 1 && width <= kMaxBitmapSide ? std::int64_t(width) : 0,
                             height >= 1 && height <= kMaxBitmapSide ? std::int64_t(height) : 0))
        return nullptr;
    auto bitmap = Bitmap::create(int(width), int(height));
    if (!bitmap) return nullptr;
    auto ctx = std::shared_ptr<GraphicsContext>(new GraphicsContext(bitmap, true, scale));
    if (opaque) {
        // An opaque context starts black, as the phone's does.
        cairo_set_source_rgb(ctx->cr_, 0, 0, 0);
        cairo_paint(ctx->cr_);
    }
    return ctx;
}

std::shared_ptr<GraphicsContext> GraphicsContext::createForBitmap(std::shared_ptr<Bitmap> bitmap, double scale) {
    if (!bitmap) return nullptr;
    return std::shared_ptr<GraphicsContext>(new GraphicsContext(std::move(bitmap), true, scale > 0 ? scale : 1));
}

GraphicsContext::GraphicsContext(std::shared_ptr<Bitmap> bitmap, bool top, double scale)
    : bitmap_(std::move(bitmap)), cr_(cairo_create(bitmap_->surface())), top_(top), scale_(scale) {
    if (top_) {
        // Top contexts keep y down, and one point covers scale pixels.
        cairo_scale(cr_, scale_, scale_);
    } else {
        // Bitmap contexts move the origin to the bottom edge and flip y, so (0, 0) is the
        // bottom-left pixel.
        cairo_translate(cr_, 0, bitmap_->height());
        cairo_scale(cr_, 1, -1);
    }
    cairo_set_line_width(cr_, 1);
    // states_ always holds at least this entry, and restoreGState never pops it, so states_.back()
    // is always valid.
    states_.push_back(State{});
}

GraphicsContext::~GraphicsContext() { cairo_destroy(cr_); }

std::shared_ptr<Bitmap> GraphicsContext::makeImage() const {
    // Flushes pending cairo drawing into the pixels before they are copied.
    cairo_surface_flush(bitmap_->surface());
    return bitmap_->copy();
}

void GraphicsContext::record(std::string line) { operations_.push_back(std::move(line)); }

void GraphicsContext::saveGState() {
    cairo_save(cr_);
    // Pushes a copy of the current state so that changes made after the save are undone by the
    // restore; cairo_save alongside covers line width, clip and transform.
    states_.push_back(states_.back());
    record("saveGState");
}

void GraphicsContext::restoreGState() {
    if (states_.size() <= 1) return;  // unbalanced restore: ignored, as the phone logs and goes on
    cairo_restore(cr_);
    states_.pop_back();
    record("restoreGState");
}

void GraphicsContext::setFillColor(const Color& c) {
    states_.back().fill = c;
    record("setFillColor " + c.description());
}

void GraphicsContext::setStrokeColor(const Color& c) {
    states_.back().stroke = c;
    record("setStrokeColor " + c.description());
}

Color GraphicsContext::fillColor() const { return states_.back().fill; }

void GraphicsContext::setLineWidth(double w) {
    cairo_set_line_width(cr_, w);
    record("setLineWidth " + n(w));
}

void GraphicsContext::setLineCap(LineCap cap) {
    cairo_set_line_cap(cr_, cap == LineCap::Round ? CAIRO_LINE_CAP_ROUND : cap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE : CAIRO_LINE_CAP_BUTT);
    record("setLineCap " + n(int(cap)));
}

void GraphicsContext::setLineJoin(LineJoin join) {
    cairo_set_line_join(cr_, join == LineJoin::Round ? CAIRO_LINE_JOIN_ROUND : join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL : CAIRO_LINE_JOIN_MITER);
    record("setLineJoin " + n(int(join)));
}

void GraphicsContext::setAlpha(double alpha) {
    // The clamped value is stored, but the record keeps the value given: setAlpha(2) records
    // "setAlpha 2" and draws at 1.
    states_.back().alpha = std::clamp(alpha, 0.0, 1.0);
    record("setAlpha " + n(alpha));
}

void GraphicsContext::setShouldAntialias(bool on) {
    cairo_set_antialias(cr_, on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    record(std::string("setShouldAntialias ") + (on ? "YES" : "NO"));
}

void GraphicsContext::setInterpolationQuality(InterpolationQuality q) {
    states_.back().quality = q;
    record("setInterpolationQuality " + n(int(q)));
}

InterpolationQuality GraphicsContext::interpolationQuality() const { return states_.back().quality; }

void GraphicsContext::translateCTM(double tx, double ty) {
    cairo_translate(cr_, tx, ty);
    record("translateCTM " + n(tx) + " " + n(ty));
}

void GraphicsContext::scaleCTM(double sx, double sy) {
    if (sx == 0 || sy == 0) return;  // a singular matrix would poison the context
    cairo_scale(cr_, sx, sy);
    record("scaleCTM " + n(sx) + " " + n(sy));
}

void GraphicsContext::rotateCTM(double radians) {
    cairo_rotate(cr_, radians);
    record("rotateCTM " + n(radians));
}

void GraphicsContext::concatCTM(const AffineTransform& t) {
    // A singular transform is dropped and leaves no record line, as in scaleCTM.
    if (t.a * t.d - t.b * t.c == 0) return;
    cairo_matrix_t m{t.a, t.b, t.c, t.d, t.tx, t.ty};
    cairo_transform(cr_, &m);
    record("concatCTM " + t.description());
}

AffineTransform GraphicsContext::getCTM() const {
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    // cairo's xx, yx, xy and yy line up with a, b, c and d, since both map x to a*x + c*y + tx.
    return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

void GraphicsContext::beginPath() {
    cairo_new_path(cr_);
    record("beginPath");
}

void GraphicsContext::moveToPoint(double x, double y) {
    cairo_move_to(cr_, x, y);
    record("moveToPoint " + pt(x, y));
}

void GraphicsContext::addLineToPoint(double x, double y) {
    // With no current point, the line starts the path instead of drawing from nowhere.
    if (cairo_has_current_point(cr_)) cairo_line_to(cr_, x, y);
    else cairo_move_to(cr_, x, y);
    record("addLineToPoint " + pt(x, y));
}

void GraphicsContext::addCurveToPoint(double c1x, double c1y, double c2x, double c2y, double x, double y) {
    // With no current point, the curve starts at its first control point.
    if (!cairo_has_current_point(cr_)) cairo_move_to(cr_, c1x, c1y);
    cairo_curve_to(cr_, c1x, c1y, c2x, c2y, x, y);
    record("addCurveToPoint " + pt(c1x, c1y) + " " + pt(c2x, c2y) + " " + pt(x, y));
}

void GraphicsContext::addQuadCurveToPoint(double cx, double cy, double x, double y) {
    double x0 = cx, y0 = cy;
    if (cairo_has_current_point(cr_)) cairo_get_current_point(cr_, &x0, &y0);
    else cairo_move_to(cr_, cx, cy);
    // The quadratic becomes a cubic whose controls lie two thirds of the way from each end to the
    // quadratic control. From (0, 0) with control (3, 0) to (3, 3), the cubic controls are (2, 0)
    // and (3, 1).
    cairo_curve_to(cr_, x0 + 2.0 / 3 * (cx - x0), y0 + 2.0 / 3 * (cy - y0), x + 2.0 / 3 * (cx - x), y + 2.0 / 3 * (cy - y), x, y);
    record("addQuadCurveToPoint " + pt(cx, cy) + " " + pt(x, y));
}

void GraphicsContext::addArc(double x, double y, double r, double a0, double a1, bool clockwise) {
    // A negative radius adds nothing and is not recorded.
    if (r < 0) return;
    // Counter-clockwise in a y-up space is the direction of growing angles.
    if (clockwise) cairo_arc_negative(cr_, x, y, r, a0, a1);
    else cairo_arc(cr_, x, y, r, a0, a1);
    record("addArc " + pt(x, y) + " " + n(r) + " " + n(a0) + " " + n(a1) + (clockwise ? " cw" : " ccw"));
}

void GraphicsContext::addArcToPoint(double x1, double y1, double x2, double y2, double r) {
    // Recorded before the early returns, so the log shows the call even when it only moves or
    // draws a line.
    record("addArcToPoint " + pt(x1, y1) + " " + pt(x2, y2) + " " + n(r));
    if (!cairo_has_current_point(cr_)) {
        cairo_move_to(cr_, x1, y1);
        return;
    }
    double x0, y0;
    cairo_get_current_point(cr_, &x0, &y0);
    double ux = x0 - x1, uy = y0 - y1, vx = x2 - x1, vy = y2 - y1;
    double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
    double cross = (x1 - x0) * (y2 - y1) - (y1 - y0) * (x2 - x1);
    // A zero radius, a leg of zero length or collinear points give a straight line to the corner
    // instead of an arc.
    if (r <= 0 || lu == 0 || lv == 0 || std::fabs(cross) < 1e-12) {
        cairo_line_to(cr_, x1, y1);
        return;
    }
    ux /= lu; uy /= lu; vx /= lv; vy /= lv;
    // theta is the angle between the two legs at the corner, d is the distance from the corner to
    // each tangent point, and h is the distance from the corner to the arc's centre along the
    // bisector. For a right angle with r 10, d is 10 and h is about 14.14.
    double theta = std::acos(std::clamp(ux * vx + uy * vy, -1.0, 1.0));
    double d = r / std::tan(theta / 2);
    double t1x = x1 + ux * d, t1y = y1 + uy * d, t2x = x1 + vx * d, t2y = y1 + vy * d;
    double bx = ux + vx, by = uy + vy, lb = std::hypot(bx, by);
    double h = r / std::sin(theta / 2);
    double cx = x1 + bx / lb * h, cy = y1 + by / lb * h;
    cairo_line_to(cr_, t1x, t1y);
    double a0 = std::atan2(t1y - cy, t1x - cx), a1 = std::atan2(t2y - cy, t2x - cx);
    // The sign of the cross product says which way the path turns at the corner, and picks the arc
    // direction to match.
    if (cross > 0) cairo_arc(cr_, cx, cy, r, a0, a1);
    else cairo_arc_negative(cr_, cx, cy, r, a0, a1);
}

void GraphicsContext::addRect(const Rect& r) {
    // cairo gets the standardised rectangle, while the record keeps the rectangle as given.
    Rect s = r.standardized();
    cairo_rectangle(cr_, s.origin.x, s.origin.y, s.size.width, s.size.height);
    record("addRect " + r.description());
}

void GraphicsContext::addEllipseInRect(const Rect& r) {
    ellipse(cr_, r);
    record("addEllipseInRect " + r.description());
}

void GraphicsContext::addRoundedRect(const Rect& rect, double radius) {
    record("addRoundedRect " + rect.description() + " " + n(radius));
    Rect s = rect.standardized();
    double x = s.origin.x, y = s.origin.y, w = s.size.width, h = s.size.height;
    // The radius is clamped to between 0 and half the shorter side, so a 100 x 20 rectangle asked
    // for radius 15 gets 10.
    double r = std::clamp(radius, 0.0, std::min(w, h) / 2);
    // A new sub-path keeps the first arc from being joined by a line to the current point.
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, x + w - r, y + r, r, -std::numbers::pi / 2, 0);
    cairo_arc(cr_, x + w - r, y + h - r, r, 0, std::numbers::pi / 2);
    cairo_arc(cr_, x + r, y + h - r, r, std::numbers::pi / 2, std::numbers::pi);
    cairo_arc(cr_, x + r, y + r, r, std::numbers::pi, 3 * std::numbers::pi / 2);
    cairo_close_path(cr_);
}

void GraphicsContext::closePath() {
    cairo_close_path(cr_);
    record("closePath");
}

// Empty here means cairo has no current point.
bool GraphicsContext::isPathEmpty() const { return !cairo_has_current_point(cr_); }

Point GraphicsContext::pathCurrentPoint() const {
    double x = 0, y = 0;
    if (cairo_has_current_point(cr_)) cairo_get_current_point(cr_, &x, &y);
    return {x, y};
}

void GraphicsContext::setSourceColor(const Color& c) {
    auto v = c.rgba();
    // The state's alpha multiplies the colour's own alpha at the moment of drawing, so setAlpha
    // affects later fills even when it is set after setFillColor.
    cairo_set_source_rgba(cr_, v[0], v[1], v[2], v[3] * states_.back().alpha);
}

void GraphicsContext::applyFill() { setSourceColor(states_.back().fill); }
void GraphicsContext::applyStroke() { setSourceColor(states_.back().stroke); }

void GraphicsContext::fillPath() {
    applyFill();
    // The even-odd operations put the fill rule back to winding, so non-zero winding is in force
    // between calls.
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr_);
    record("fillPath");
}

void GraphicsContext::eoFillPath() {
    applyFill();
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr_);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    record("eoFillPath");
}

void GraphicsContext::strokePath() {
    applyStroke();
    cairo_stroke(cr_);
    record("strokePath");
}

void GraphicsContext::drawPath(PathDrawingMode mode) {
    record("drawPath " + n(int(mode)));
    bool fill = mode != PathDrawingMode::Stroke;
    // Every mode except Stroke fills; Stroke, FillStroke and EOFillStroke stroke.
    bool stroke = mode == PathDrawingMode::Stroke || mode == PathDrawingMode::FillStroke || mode == PathDrawingMode::EOFillStroke;
    bool eo = mode == PathDrawingMode::EOFill || mode == PathDrawingMode::EOFillStroke;
    if (fill) {
        applyFill();
        cairo_set_fill_rule(cr_, eo ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        // The preserve variants keep the path for the stroke after the fill; the final new_path
        // then uses it up, as fillPath does.
        cairo_fill_preserve(cr_);
        cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    }
    if (stroke) {
        applyStroke();
        cairo_stroke_preserve(cr_);
    }
    cairo_new_path(cr_);
}

void GraphicsContext::fillRect(const Rect& r) {
    withOwnPath(cr_, [&] {
        Rect s = r.standardized();
        cairo_rectangle(cr_, s.origin.x, s.origin.y, s.size.width, s.size.height);
        applyFill();
        cairo_fill(cr_);
    });
    record("fillRect " + r.description());
}

void GraphicsContext::strokeRect(const Rect& r) {
    withOwnPath(cr_, [&] {
        Rect s = r.standardized();
        cairo_rectangle(cr_, s.origin.x, s.origin.y, s.size.width, s.size.height);
        applyStroke();
        cairo_stroke(cr_);
    });
    record("strokeRect " + r.description());
}

void GraphicsContext::strokeRectWithWidth(const Rect& r, double width) {
    // The line width is put back afterwards, so the wider pen lasts only for this rectangle.
    double old = cairo_get_line_width(cr_);
    cairo_set_line_width(cr_, width);
    withOwnPath(cr_, [&] {
        Rect s = r.standardized();
        cairo_rectangle(cr_, s.origin.x, s.origin.y, s.size.width, s.size.height);
        applyStroke();
        cairo_stroke(cr_);
    });
    cairo_set_line_width(cr_, old);
    record("strokeRectWithWidth " + r.description() + " " + n(width));
}

void GraphicsContext::clearRect(const Rect& r) {
    withOwnPath(cr_, [&] {
        Rect s = r.standardized();
        cairo_save(cr_);
        // The CLEAR operator makes the pixels fully transparent whatever the source; the restore
        // puts back the previous operator.
        cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
        cairo_rectangle(cr_, s.origin.x, s.origin.y, s.size.width, s.size.height);
        cairo_fill(cr_);
        cairo_restore(cr_);
    });
    record("clearRect " + r.description());
}

void GraphicsContext::fillEllipseInRect(const Rect& r) {
    withOwnPath(cr_, [&] {
        ellipse(cr_, r);
        applyFill();
        cairo_fill(cr_);
    });
    record("fillEllipseInRect " + r.description());
}

void GraphicsContext::strokeEllipseInRect(const Rect& r) {
    withOwnPath(cr_, [&] {
        ellipse(cr_, r);
        applyStroke();
        cairo_stroke(cr_);
    });
    record("strokeEllipseInRect " + r.description());
}

void GraphicsContext::strokeLineSegments(const std::vector<Point>& points) {
    std::string line = "strokeLineSegments";
    withOwnPath(cr_, [&] {
        // Points are taken in pairs, each pair forming its own segment; an odd last point is not
        // drawn but is still recorded.
        for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
            cairo_move_to(cr_, points[i].x, points[i].y);
            cairo_line_to(cr_, points[i + 1].x, points[i + 1].y);
        }
        applyStroke();
        cairo_stroke(cr_);
    });
    for (auto& p : points) {
        line += ' ';
        line += p.description();
    }
    record(line);
}

void GraphicsContext::clip() {
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    // cairo_clip uses up the current path, and the clip only narrows until a restoreGState.
    cairo_clip(cr_);
    record("clip");
}

void GraphicsContext::eoClip() {
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr_);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    record("eoClip");
}

void GraphicsContext::clipToRect(const Rect& r) {
    withOwnPath(cr_, [&] {
        Rect s = r.standardized();
        cairo_rectangle(cr_, s.origin.x, s.origin.y, s.size.width, s.size.height);
        cairo_clip(cr_);
    });
    record("clipToRect " + r.description());
}

void GraphicsContext::drawImage(const Rect& rect, const Bitmap& bitmap) {
    // Recorded even when the rectangle is empty and nothing is drawn.
    record("drawImage " + rect.description() + " " + n(bitmap.width()) + "x" + n(bitmap.height()));
    Rect r = rect.standardized();
    if (r.size.width <= 0 || r.size.height <= 0) return;
    withOwnPath(cr_, [&] {
        cairo_save(cr_);
        // Bitmap row 0 goes to the rectangle's maxY edge: the image is upright in a y-up context
        // and upside down in a y-down one.
        cairo_translate(cr_, r.origin.x, r.origin.y + r.size.height);
        cairo_scale(cr_, r.size.width / bitmap.width(), -r.size.height / bitmap.height());
        cairo_rectangle(cr_, 0, 0, bitmap.width(), bitmap.height());
        cairo_clip(cr_);
        cairo_set_source_surface(cr_, bitmap.surface(), 0, 0);
        cairo_pattern_t* p = cairo_get_source(cr_);
        cairo_pattern_set_filter(p, filterFor(states_.back().quality));
        // PAD repeats the edge pixels when filtering samples past the border, so a scaled image
        // does not fade at its edges; the clip keeps the paint inside the rectangle.
        cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
        cairo_paint_with_alpha(cr_, states_.back().alpha);
        cairo_restore(cr_);
    });
}

void GraphicsContext::drawUprightImage(const Rect& rect, const Bitmap& bitmap, ImageOrientation o, double alpha) {
    record("drawImage " + rect.description() + " " + n(bitmap.width()) + "x" + n(bitmap.height()));
    Rect r = rect.standardized();
    if (r.size.width <= 0 || r.size.height <= 0) return;
    double bw = bitmap.width(), bh = bitmap.height();
    bool turned = o == ImageOrientation::Left || o == ImageOrientation::Right || o == ImageOrientation::LeftMirrored ||
                  o == ImageOrientation::RightMirrored;
    // Quarter turns swap the sides, so a 40 x 30 bitmap with Left orientation fills an upright box
    // 30 wide and 40 high.
    double W = turned ? bh : bw, H = turned ? bw : bh;
    // Bitmap pixels (y down) to upright pixels.
    cairo_matrix_t m;
    // m maps bitmap pixels to upright pixels. Down sends (x, y) to (bw - x, bh - y), and Left
    // sends (x, y) to (y, bw - x).
    switch (o) {
        case ImageOrientation::Down: m = {-1, 0, 0, -1, bw, bh}; break;
        case ImageOrientation::Left: m = {0, -1, 1, 0, 0, bw}; break;
        case ImageOrientation::Right: m = {0, 1, -1, 0, bh, 0}; break;
        case ImageOrientation::UpMirrored: m = {-1, 0, 0, 1, bw, 0}; break;
        case ImageOrientation::DownMirrored: m = {1, 0, 0, -1, 0, bh}; break;
        case ImageOrientation::LeftMirrored: m = {0, 1, 1, 0, 0, 0}; break;
        case ImageOrientation::RightMirrored: m = {0, -1, -1, 0, bh, bw}; break;
        default: m = {1, 0, 0, 1, 0, 0}; break;
    }
    withOwnPath(cr_, [&] {
        cairo_save(cr_);
        auto ctm = getCTM();
        // A negative determinant in a non-top context means y points up, so the picture is flipped
        // about the rectangle's middle: y becomes 2 * minY + height - y.
        if (ctm.a * ctm.d - ctm.b * ctm.c < 0 && !top_) {
            // A y-up space: stand the picture on its feet.
            cairo_translate(cr_, 0, r.origin.y * 2 + r.size.height);
            cairo_scale(cr_, 1, -1);
        }
        cairo_translate(cr_, r.origin.x, r.origin.y);
        cairo_scale(cr_, r.size.width / W, r.size.height / H);
        cairo_transform(cr_, &m);
        // The clip is set in bitmap space after all transforms, so PAD never paints past the
        // picture's own area.
        cairo_rectangle(cr_, 0, 0, bw, bh);
        cairo_clip(cr_);
        cairo_set_source_surface(cr_, bitmap.surface(), 0, 0);
        cairo_pattern_t* p = cairo_get_source(cr_);
        cairo_pattern_set_filter(p, filterFor(states_.back().quality));
        cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
        // The alpha given multiplies the state's alpha, after being clamped to 0..1.
        cairo_paint_with_alpha(cr_, states_.back().alpha * std::clamp(alpha, 0.0, 1.0));
        cairo_restore(cr_);
    });
}

void GraphicsContext::drawLinearGradient(const Gradient& g, Point a, Point b, unsigned options) {
    record("drawLinearGradient " + a.description() + " " + b.description() + " " + describeStops(g, options));
    cairo_pattern_t* p = cairo_pattern_create_linear(a.x, a.y, b.x, b.y);
    addStops(p, g, 1);
    // Any nonzero options pad both ends alike; with 0, nothing is painted before the start or
    // after the end.
    cairo_pattern_set_extend(p, options ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
    cairo_save(cr_);
    cairo_set_source(cr_, p);
    cairo_paint_with_alpha(cr_, states_.back().alpha);
    cairo_restore(cr_);
    // cairo_set_source holds its own reference and the restore drops it, so this releases the
    // pattern.
    cairo_pattern_destroy(p);
}

void GraphicsContext::drawRadialGradient(const Gradient& g, Point c0, double r0, Point c1, double r1, unsigned options) {
    record("drawRadialGradient " + c0.description() + " " + n(r0) + " " + c1.description() + " " + n(r1) + " " +
           describeStops(g, options));
    cairo_pattern_t* p = cairo_pattern_create_radial(c0.x, c0.y, r0, c1.x, c1.y, r1);
    addStops(p, g, 1);
    cairo_pattern_set_extend(p, options ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
    cairo_save(cr_);
    cairo_set_source(cr_, p);
    cairo_paint_with_alpha(cr_, states_.back().alpha);
    cairo_restore(cr_);
    cairo_pattern_destroy(p);
}

void GraphicsContext::drawTextLine(const std::string& text, Point origin, const Font& font, double width) {
    // Recorded even when nothing is painted: empty text, a zero size, or a missing font file.
    record("text \"" + text + "\" " + origin.description() + " " + font.description());
    if (text.empty() || font.pointSize() <= 0) return;
    withOwnPath(cr_, [&] {
        cairo_save(cr_);
        cairo_font_face_t* face = dejaVuFontFace(font.isBold(), font.isItalic());
        if (!face) {
            cairo_restore(cr_);
            return;
        }
        cairo_set_font_face(cr_, face);
        cairo_set_font_size(cr_, font.pointSize());
        cairo_text_extents_t ext;
        // Measured before any scaling, so x_advance is the DejaVu glyphs' natural width at this
        // size.
        cairo_text_extents(cr_, text.c_str(), &ext);
        cairo_translate(cr_, origin.x, origin.y);
        // Text reads upright whichever way the context's y axis points.
        auto m = getCTM();
        if (m.a * m.d - m.b * m.c < 0 && !top_) {
            // In a y-up bitmap context, text is flipped within one line height so that its top
            // stays at the origin.
            cairo_translate(cr_, 0, font.lineHeight());
            cairo_scale(cr_, 1, -1);
        }
        // Stretches the glyphs to the measuring model's width. A natural advance of 60 drawn at
        // width 75 scales x by 1.25, and a width of 0 keeps the natural width.
        if (ext.x_advance > 0 && width > 0) cairo_scale(cr_, width / ext.x_advance, 1);
        // The baseline sits one ascender below the origin: 19 for a 20 point font.
        cairo_move_to(cr_, 0, font.ascender());
        // Text is painted with the fill colour and the state's alpha.
        applyFill();
        cairo_show_text(cr_, text.c_str());
        cairo_restore(cr_);
    });
}

}  // namespace platform
