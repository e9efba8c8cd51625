/*
 * Treats a font as a name and a size and derives the rest from them. Bold and italic come from
 * substrings anywhere in the name, the family is the name up to its first dash, and the metrics
 * are fixed fractions of the size.
 */
#include "platform/ui/font.h"

#include <cmath>

#include "platform/foundation/format.h"

namespace platform {

// A negative, zero or NaN size is stored as 0.
Font::Font(std::string name, double pointSize) : name_(std::move(name)), size_(pointSize > 0 ? pointSize : 0) {}

Font Font::systemFontOfSize(double size) { return Font("Helvetica", size); }
Font Font::boldSystemFontOfSize(double size) { return Font("Helvetica-Bold", size); }
Font Font::italicSystemFontOfSize(double size) { return Font("Helvetica-Oblique", size); }
Font Font::fontWithNameSize(const std::string& name, double size) { return Font(name, size); }

std::string Font::familyName() const {
    auto dash = name_.find('-');
    return dash == std::string::npos ? name_ : name_.substr(0, dash);
}

bool Font::isBold() const { return name_.find("Bold") != std::string::npos; }
bool Font::isItalic() const {
    return name_.find("Oblique") != std::string::npos || name_.find("Italic") != std::string::npos;
}

// The tiny subtraction stops a product that lands a hair above a whole number from rounding up a
// line; size 15 gives 18.
double Font::lineHeight() const { return std::ceil(size_ * 1.2 - 1e-9); }

std::string Font::description() const { return format("%@ %g", name_, size_); }

}  // namespace platform
