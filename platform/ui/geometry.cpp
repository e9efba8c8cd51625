/*
 * Implements rectangle and transform arithmetic. Most rectangle operations standardise first, so a
 * negative width or height is flipped into a positive one. They pass the null rectangle (an
 * infinite origin) through rather than computing with it. Transforms use row vectors, so
 * a.concat(b) applies a and then b. translate, scale and rotate put their new step before the
 * existing transform. The description methods print with %g and write -0 as 0.
 */
#include "platform/ui/geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/foundation/concatenated.h"
#include "platform/foundation/format.h"

namespace platform {

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();

std::string num(double v) {
    if (v == 0) v = 0;  // no "-0"
    return format("%g", v);
}
}  // namespace

std::string Point::description() const { return concatenated("{", num(x), ", ", num(y), "}"); }
std::string Size::description() const { return concatenated("{", num(width), ", ", num(height), "}"); }
std::string Rect::description() const { return concatenated("{", origin.description(), ", ", size.description(), "}"); }

Rect Rect::null() { return Rect(kInf, kInf, 0, 0); }
// Only the origin is checked, so any rectangle with an infinite x or y counts as null, whatever
// its size.
bool Rect::isNull() const { return std::isinf(origin.x) || std::isinf(origin.y); }
bool Rect::isEmpty() const { return isNull() || size.width == 0 || size.height == 0; }

Rect Rect::standardized() const {
    Rect r = *this;
    // Example: {10, 0, -4, 5} becomes {6, 0, 4, 5}.
    if (r.size.width < 0) { r.origin.x += r.size.width; r.size.width = -r.size.width; }
    if (r.size.height < 0) { r.origin.y += r.size.height; r.size.height = -r.size.height; }
    return r;
}

double Rect::minX() const { return standardized().origin.x; }
double Rect::minY() const { return standardized().origin.y; }
double Rect::maxX() const { auto s = standardized(); return s.origin.x + s.size.width; }
double Rect::maxY() const { auto s = standardized(); return s.origin.y + s.size.height; }
double Rect::midX() const { auto s = standardized(); return s.origin.x + s.size.width / 2; }
double Rect::midY() const { auto s = standardized(); return s.origin.y + s.size.height / 2; }
// Absolute values, not standardised, so a negative width still reads as positive here.
double Rect::width() const { return std::fabs(size.width); }
double Rect::height() const { return std::fabs(size.height); }

Rect Rect::inset(double dx, double dy) const {
    if (isNull()) return *this;
    Rect r = standardized();
    r.origin.x += dx;
    r.origin.y += dy;
    r.size.width -= 2 * dx;
    r.size.height -= 2 * dy;
    // Insetting by more than half a side gives null: {0, 0, 10, 10}.inset(6, 0) leaves width -2
    // and returns null. An exact fit leaves a zero-size rectangle, not null.
    if (r.size.width < 0 || r.size.height < 0) return null();
    return r;
}

Rect Rect::insetBy(const EdgeInsets& e) const {
    // Unlike inset, this does not check for null and does not turn a negative result into null;
    // the insets are subtracted as given.
    Rect r = standardized();
    return Rect(r.origin.x + e.left, r.origin.y + e.top, r.size.width - e.left - e.right,
                r.size.height - e.top - e.bottom);
}

Rect Rect::offset(double dx, double dy) const {
    if (isNull()) return *this;
    Rect r = standardized();
    r.origin.x += dx;
    r.origin.y += dy;
    return r;
}

Rect Rect::integral() const {
    if (isNull()) return *this;
    Rect r = standardized();
    // Rounds outwards on every edge: {0.5, 1.2, 2, 2} gives x0 0, y0 1, x1 ceil(2.5) = 3, y1
    // ceil(3.2) = 4, so the result is {0, 1, 3, 3}.
    double x0 = std::floor(r.origin.x), y0 = std::floor(r.origin.y);
    double x1 = std::ceil(r.origin.x + r.size.width), y1 = std::ceil(r.origin.y + r.size.height);
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

Rect Rect::intersection(const Rect& other) const {
    if (isNull() || other.isNull()) return null();
    Rect a = standardized(), b = other.standardized();
    double x0 = std::max(a.origin.x, b.origin.x), y0 = std::max(a.origin.y, b.origin.y);
    double x1 = std::min(a.maxX(), b.maxX()), y1 = std::min(a.maxY(), b.maxY());
    // Rectangles that only touch give a zero-width result rather than null. For example, {0, 0,
    // 10, 10} and {10, 0, 5, 5} give {10, 0, 0, 5}, which is why intersects also requires a
    // positive size.
    if (x1 < x0 || y1 < y0) return null();
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

Rect Rect::unionWith(const Rect& other) const {
    // Null acts as the identity for union: the result is the other rectangle, standardised.
    if (isNull()) return other.standardized();
    if (other.isNull()) return standardized();
    Rect a = standardized(), b = other.standardized();
    double x0 = std::min(a.origin.x, b.origin.x), y0 = std::min(a.origin.y, b.origin.y);
    double x1 = std::max(a.maxX(), b.maxX()), y1 = std::max(a.maxY(), b.maxY());
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

bool Rect::intersects(const Rect& other) const {
    Rect r = intersection(other);
    return !r.isNull() && r.size.width > 0 && r.size.height > 0;
}

bool Rect::contains(Point p) const {
    if (isNull()) return false;
    Rect r = standardized();
    // Half-open on the maximum edges: {0, 0, 10, 10} contains (0, 0) but not (10, 5).
    return p.x >= r.origin.x && p.x < r.maxX() && p.y >= r.origin.y && p.y < r.maxY();
}

bool Rect::contains(const Rect& other) const {
    if (isNull() || other.isNull()) return false;
    // The other rectangle is inside when the union with it does not grow this one; the comparison
    // is exact.
    return unionWith(other) == standardized();
}

AffineTransform AffineTransform::makeTranslation(double tx, double ty) { return {1, 0, 0, 1, tx, ty}; }
AffineTransform AffineTransform::makeScale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
AffineTransform AffineTransform::makeRotation(double r) {
    // Quarter turns come out exact, so frames of rotated views stay whole numbers.
    auto snap = [](double v) { return std::fabs(v) < 1e-12 ? 0.0 : std::fabs(std::fabs(v) - 1) < 1e-12 ? std::copysign(1.0, v) : v; };
    // Values within 1e-12 of 0 or ±1 are snapped, so a rotation by pi/2 gives c = 0 and s = 1
    // exactly instead of a cosine like 6e-17.
    double c = snap(std::cos(r)), s = snap(std::sin(r));
    // A positive angle maps (1, 0) to (cos, sin); for pi/2 that is (0, 1), which points down on a
    // y-down screen.
    return {c, s, -s, c, 0, 0};
}

bool AffineTransform::isIdentity() const { return *this == AffineTransform{}; }

AffineTransform AffineTransform::concat(const AffineTransform& n) const {
    // The row-vector product of this and n, so a point goes through this and then n. For example,
    // translation(5, 0).concat(scale(2, 2)) maps (1, 0) to (12, 0).
    return {a * n.a + b * n.c,           a * n.b + b * n.d,
            c * n.a + d * n.c,           c * n.b + d * n.d,
            tx * n.a + ty * n.c + n.tx,  tx * n.b + ty * n.d + n.ty};
}

// The translation acts on points before this transform does. For example, scale(2, 2).translate(5,
// 0) maps (1, 0) to (12, 0), not (7, 0).
AffineTransform AffineTransform::translate(double x, double y) const { return makeTranslation(x, y).concat(*this); }
AffineTransform AffineTransform::scale(double sx, double sy) const { return makeScale(sx, sy).concat(*this); }
AffineTransform AffineTransform::rotate(double r) const { return makeRotation(r).concat(*this); }

AffineTransform AffineTransform::invert() const {
    double det = a * d - b * c;
    // A singular or non-finite determinant returns the transform unchanged rather than dividing by
    // it.
    if (det == 0 || !std::isfinite(det)) return *this;
    AffineTransform r{d / det, -b / det, -c / det, a / det, 0, 0};
    // The inverse's translation is the original translation passed through the inverse linear part
    // and negated.
    r.tx = -(tx * r.a + ty * r.c);
    r.ty = -(tx * r.b + ty * r.d);
    return r;
}

Point AffineTransform::apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
// Only the linear part is applied, so a flip or a rotation can give a negative width or height.
Size AffineTransform::apply(Size s) const { return {a * s.width + c * s.height, b * s.width + d * s.height}; }

Rect AffineTransform::apply(const Rect& r) const {
    if (r.isNull()) return r;
    Rect s = r.standardized();
    // All four corners are transformed and their bounding box is taken, so a 45 degree rotation
    // returns a larger rectangle.
    Point p[4] = {apply(Point{s.minX(), s.minY()}), apply(Point{s.maxX(), s.minY()}),
                  apply(Point{s.minX(), s.maxY()}), apply(Point{s.maxX(), s.maxY()})};
    double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (auto& q : p) {
        x0 = std::min(x0, q.x); x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y); y1 = std::max(y1, q.y);
    }
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

std::string AffineTransform::description() const {
    return concatenated("[", num(a), ", ", num(b), ", ", num(c), ", ", num(d), ", ", num(tx), ", ", num(ty), "]");
}

Transform3D Transform3D::makeAffineTransform(const AffineTransform& t) {
    Transform3D out;
    // In row-vector layout, m[0] and m[1] start the first row, m[4] and m[5] the second, and m[12]
    // and m[13] hold the translation in the last row; the z row and column stay as in the
    // identity.
    out.m[0] = t.a, out.m[1] = t.b, out.m[4] = t.c, out.m[5] = t.d, out.m[12] = t.tx, out.m[13] = t.ty;
    return out;
}

bool Transform3D::isIdentity() const { return *this == identity(); }

// Drops the z and perspective entries and keeps only the entries that makeAffineTransform writes.
AffineTransform Transform3D::affineTransform() const { return {m[0], m[1], m[4], m[5], m[12], m[13]}; }

std::string Transform3D::description() const {
    std::string out = "[";
    for (int i = 0; i < 16; ++i) {
        if (i) out += ", ";
        out += num(m[i]);
    }
    return out + "]";
}

}  // namespace platform
