// Geometry of the screen: points, sizes, rectangles, edge insets and affine transforms, in
// points with the origin at the top left (y grows downwards), as views use them.
//
// Plain values; the helpers behave as the platform's rectangle functions do: a rectangle
// with a negative width or height is standardised first, an empty intersection is the
// null rectangle, integral() rounds outwards to whole points.
//
//   platform::Rect r{0, 0, 320, 480};
//   auto inner = r.inset(10, 10);                   // {10, 10, 300, 460}
//   bool in = inner.contains(platform::Point{5, 5});  // false
//
// Any thread.
#pragma once

#include <string>

namespace platform {

struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
    // "{x, y}"
    std::string description() const;
};

struct Size {
    double width = 0, height = 0;
    bool operator==(const Size&) const = default;
    // "{width, height}"
    std::string description() const;
};

struct EdgeInsets {
    double top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const EdgeInsets&) const = default;
};

struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(Point o, Size s) : origin(o), size(s) {}
    Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}

    // The null rectangle: the result of intersecting rectangles that do not meet.
    static Rect null();
    bool isNull() const;
    // Zero width or height (or null).
    bool isEmpty() const;

    double minX() const;
    double midX() const;
    double maxX() const;
    double minY() const;
    double midY() const;
    double maxY() const;
    double width() const;   // absolute
    double height() const;  // absolute

    Rect standardized() const;
    Rect inset(double dx, double dy) const;
    Rect insetBy(const EdgeInsets& insets) const;
    Rect offset(double dx, double dy) const;
    Rect integral() const;
    Rect intersection(const Rect& other) const;
    Rect unionWith(const Rect& other) const;
    bool intersects(const Rect& other) const;
    // Minimum edges inside, maximum edges outside, as the platform's test.
    bool contains(Point p) const;
    bool contains(const Rect& other) const;

    bool operator==(const Rect&) const = default;
    // "{{x, y}, {width, height}}"
    std::string description() const;
};

// A 2-D affine transform [a b 0; c d 0; tx ty 1]: a point maps to
// (a*x + c*y + tx, b*x + d*y + ty).
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static AffineTransform identity() { return {}; }
    static AffineTransform makeTranslation(double tx, double ty);
    static AffineTransform makeScale(double sx, double sy);
    static AffineTransform makeRotation(double radians);

    bool isIdentity() const;
    // t.translate(...) = translation first, then t (as the platform's functions compose).
    AffineTransform translate(double tx, double ty) const;
    AffineTransform scale(double sx, double sy) const;
    AffineTransform rotate(double radians) const;
    // This transform followed by `next`.
    AffineTransform concat(const AffineTransform& next) const;
    // The inverse; the transform itself when it cannot be inverted.
    AffineTransform invert() const;

    Point apply(Point p) const;
    Size apply(Size s) const;  // no translation
    // The bounding box of the transformed rectangle.
    Rect apply(const Rect& r) const;

    bool operator==(const AffineTransform&) const = default;
    // "[a, b, c, d, tx, ty]"
    std::string description() const;
};

// A 3-D transform: a 4 x 4 matrix, row by row (m[0] .. m[3] the first row), that maps a row
// vector (x, y, z, 1). Layers show only its 2-D part here (the compositor is 2-D); the whole
// matrix is kept so an animation of it says what it was given.
struct Transform3D {
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static Transform3D identity() { return {}; }
    // The 3-D form of a 2-D transform (a, b, c, d in the upper left, tx, ty in the last row).
    static Transform3D makeAffineTransform(const AffineTransform& t);
    bool isIdentity() const;
    // The 2-D part: what a 2-D compositor shows of it.
    AffineTransform affineTransform() const;

    bool operator==(const Transform3D&) const = default;
    // "[m11, m12, ..., m44]"
    std::string description() const;
};

}  // namespace platform
