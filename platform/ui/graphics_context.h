// GraphicsContext: the 2-D drawing destination, painting real pixels on a Cairo surface
// and recording every operation as a line of text, so a test can check both what was
// drawn and where ("fillRect {{0, 0}, {320, 44}}").
//
// Two kinds, as on the phone:
//   - a bitmap context (createBitmap) has whole pixels and the origin at the bottom left,
//     y growing upwards; drawImage() there shows an image upright;
//   - an image or view context (createImageContext, and the contexts views draw into)
//     has the origin at the top left, y growing downwards, and a scale.
// Image::drawInRect and text drawing work in the top-left kind (they flip for themselves
// in the other).
//
//   auto ctx = platform::GraphicsContext::createBitmap(100, 50);
//   ctx->setFillColor(platform::Color::redColor());
//   ctx->fillRect({0, 0, 100, 50});
//   auto pixels = ctx->makeImage();
//
// One thread at a time; contexts are cheap to make and are not shared between threads.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/bitmap.h"
#include "platform/ui/color.h"
#include "platform/ui/font.h"
#include "platform/ui/geometry.h"
#include "platform/ui/gradient.h"
#include "platform/ui/image_codec.h"

typedef struct _cairo cairo_t;

namespace platform {

enum class InterpolationQuality { Default = 0, None = 1, Low = 2, High = 3, Medium = 4 };
enum class LineCap { Butt = 0, Round = 1, Square = 2 };
enum class LineJoin { Miter = 0, Round = 1, Bevel = 2 };
enum class PathDrawingMode { Fill = 0, EOFill = 1, Stroke = 2, FillStroke = 3, EOFillStroke = 4 };

class GraphicsContext {
public:
    // Null when the size is not positive or over the bitmap caps.
    static std::shared_ptr<GraphicsContext> createBitmap(int width, int height);
    static std::shared_ptr<GraphicsContext> createImageContext(Size size, bool opaque, double scale);
    // Draws into `bitmap` with the origin at the top left, `scale` pixels per point.
    static std::shared_ptr<GraphicsContext> createForBitmap(std::shared_ptr<Bitmap> bitmap, double scale);

    ~GraphicsContext();
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    const std::shared_ptr<Bitmap>& bitmap() const { return bitmap_; }
    // A copy of the pixels drawn so far.
    std::shared_ptr<Bitmap> makeImage() const;
    double scale() const { return scale_; }
    bool originAtTop() const { return top_; }

    void saveGState();
    void restoreGState();

    void setFillColor(const Color& c);
    void setStrokeColor(const Color& c);
    Color fillColor() const;
    void setLineWidth(double w);
    void setLineCap(LineCap cap);
    void setLineJoin(LineJoin join);
    void setAlpha(double alpha);
    void setShouldAntialias(bool on);
    void setInterpolationQuality(InterpolationQuality q);
    InterpolationQuality interpolationQuality() const;

    void translateCTM(double tx, double ty);
    void scaleCTM(double sx, double sy);
    void rotateCTM(double radians);
    void concatCTM(const AffineTransform& t);
    // User space to device pixels.
    AffineTransform getCTM() const;

    void beginPath();
    void moveToPoint(double x, double y);
    void addLineToPoint(double x, double y);
    void addCurveToPoint(double cp1x, double cp1y, double cp2x, double cp2y, double x, double y);
    void addQuadCurveToPoint(double cpx, double cpy, double x, double y);
    // Angles in radians; `clockwise` as the phone counts it in a y-up space.
    void addArc(double x, double y, double radius, double startAngle, double endAngle, bool clockwise);
    // The arc of `radius` tangent to the lines current point -> (x1, y1) -> (x2, y2).
    void addArcToPoint(double x1, double y1, double x2, double y2, double radius);
    void addRect(const Rect& r);
    void addEllipseInRect(const Rect& r);
    // A closed rectangle with four quarter-circle corners (radius capped at half a side).
    void addRoundedRect(const Rect& r, double radius);
    void closePath();
    bool isPathEmpty() const;
    Point pathCurrentPoint() const;

    void fillPath();
    void eoFillPath();
    void strokePath();
    void drawPath(PathDrawingMode mode);
    void fillRect(const Rect& r);
    void strokeRect(const Rect& r);
    void strokeRectWithWidth(const Rect& r, double width);
    // Makes the rectangle transparent.
    void clearRect(const Rect& r);
    void fillEllipseInRect(const Rect& r);
    void strokeEllipseInRect(const Rect& r);
    // Pairs of points, each pair one segment.
    void strokeLineSegments(const std::vector<Point>& points);

    void clip();
    void eoClip();
    void clipToRect(const Rect& r);

    // Draws the bitmap into `rect` as the phone's 2-D library does: upright in a bottom-left
    // context, upside down in a top-left one.
    void drawImage(const Rect& rect, const Bitmap& bitmap);
    // Draws the bitmap upright into `rect` (as an image shows itself), turning it by its
    // orientation, with `alpha`; in a bottom-left context too.
    void drawUprightImage(const Rect& rect, const Bitmap& bitmap, ImageOrientation orientation, double alpha);
    void drawLinearGradient(const Gradient& g, Point start, Point end, unsigned options);
    void drawRadialGradient(const Gradient& g, Point startCenter, double startRadius, Point endCenter,
                            double endRadius, unsigned options);

    // One laid-out line of text with its top-left corner at `origin`, in the fill colour,
    // stretched to `width` (the measuring model's width of the line).
    void drawTextLine(const std::string& text, Point origin, const Font& font, double width);

    // Every operation so far, one line each.
    const std::vector<std::string>& operations() const { return operations_; }
    void clearOperations() { operations_.clear(); }
    // Lets drawing helpers add their own line ("image {{...}}", "text ...").
    void record(std::string line);

    cairo_t* cairo() const { return cr_; }

private:
    GraphicsContext(std::shared_ptr<Bitmap> bitmap, bool top, double scale);
    void setSourceColor(const Color& c);
    void applyFill();
    void applyStroke();

    std::shared_ptr<Bitmap> bitmap_;
    cairo_t* cr_;
    bool top_;
    double scale_;
    struct State {
        Color fill = Color::blackColor();
        Color stroke = Color::blackColor();
        double alpha = 1;
        InterpolationQuality quality = InterpolationQuality::Default;
    };
    std::vector<State> states_;
    std::vector<std::string> operations_;
};

}  // namespace platform
