// Image: an immutable picture: a bitmap with a scale (pixels per point) and an
// orientation (how the bitmap must be turned to stand upright, as a camera records it).
//
// Images are decoded from PNG, JPEG and GIF bytes; broken or oversized bytes give no image
// (null), never a crash. Named images ("header_image.png") come from the application
// application bundle: by default the main bundle's resource of that name (a leading "/"
// counts from the bundle folder); setNamedImageLoader replaces the lookup.
//
//   auto img = platform::Image::imageWithData(bytes);
//   if (img) img->drawInRect({0, 0, 75, 75});        // into the current context
//   auto png = platform::ImagePNGRepresentation(*img);
//
// Shared with std::shared_ptr; an image never changes, so any thread may read one.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/data.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/geometry.h"
#include "platform/ui/image_codec.h"

namespace platform {

class Image : public std::enable_shared_from_this<Image> {
public:
    using NamedImageLoader = std::function<std::shared_ptr<Image>(const std::string& name)>;

    static std::shared_ptr<Image> imageWithData(const Data& data, double scale = 1);
    static std::shared_ptr<Image> imageWithContentsOfFile(const std::string& path);
    static std::shared_ptr<Image> imageNamed(const std::string& name);
    static std::shared_ptr<Image> imageWithCGImage(std::shared_ptr<const Bitmap> bitmap, double scale = 1,
                                                   ImageOrientation orientation = ImageOrientation::Up);
    // Installs the bundle's lookup for imageNamed (null removes it).
    static void setNamedImageLoader(NamedImageLoader loader);

    // In points, upright (a left- or right-turned image swaps its bitmap's sides).
    Size size() const;
    double scale() const { return scale_; }
    ImageOrientation imageOrientation() const { return orientation_; }
    const std::shared_ptr<const Bitmap>& CGImage() const { return bitmap_; }

    // The same picture stretched between caps when drawn larger (the caps are kept for
    // callers; drawing scales the whole picture).
    std::shared_ptr<Image> stretchableImageWithLeftCapWidthTopCapHeight(int leftCapWidth, int topCapHeight) const;
    // The same picture under another accessibility label (an image shared is never changed).
    std::shared_ptr<Image> withAccessibilityLabel(std::string label) const;
    int leftCapWidth() const { return leftCap_; }
    int topCapHeight() const { return topCap_; }

    // Draws upright into the current context (see current_context.h); nothing without one.
    void drawInRect(const Rect& rect, double alpha = 1) const;
    void drawAtPoint(Point point, double alpha = 1) const;

    std::string description() const;
    // What an image-only control showing this image is called for the reader who cannot
    // see it: a bundle image's file name without folder and extension ("close" for
    // "images/close.png"); empty for other images.
    const std::string& accessibilityLabel() const { return accessibilityLabel_; }

    Image(std::shared_ptr<const Bitmap> bitmap, double scale, ImageOrientation orientation);

private:
    std::shared_ptr<const Bitmap> bitmap_;
    double scale_;
    ImageOrientation orientation_;
    int leftCap_ = 0;
    int topCap_ = 0;
    std::string accessibilityLabel_;
};

// How the screen dump writes an image-only control showing `image`: [image "close"], or
// [image] for an image without an accessibility label.
std::string describedImageName(const Image& image);

// PNG and JPEG bytes of the bitmap (orientation is not applied); nullopt on failure.
std::optional<Data> ImagePNGRepresentation(const Image& image);
std::optional<Data> ImageJPEGRepresentation(const Image& image, double compressionQuality);

}  // namespace platform
