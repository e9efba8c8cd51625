/*
 * Builds immutable images from bytes, files or bundle names and draws them into the current
 * graphics context. imageWithContentsOfFile reads a file of bounded size and hands its bytes to
 * imageWithData to decode. imageNamed calls an installed loader when there is one; otherwise it
 * looks in the main bundle and caches each image it finds by name until the process ends. The
 * loader and the cache each have their own mutex. Stretchable or relabelled variants are new
 * objects, never changes to a shared image.
 */
#include "platform/ui/image.h"

#include "platform/foundation/bundle.h"
#include "platform/foundation/singletons.h"

#include <fstream>
#include <map>
#include <iterator>
#include <mutex>

#include "platform/foundation/format.h"
#include "platform/ui/current_context.h"
#include "platform/ui/label.h"

namespace platform {

namespace {

// imageNamed copies the loader out under this lock and calls the copy unlocked, so a loader may
// call setNamedImageLoader or imageNamed without deadlock.
std::mutex loaderMutex;
// Keyed by the exact name asked for, so "a.png" and "/a.png" are separate entries even though they
// find the same file.
struct NamedImageCache {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<Image>> images;
};

Image::NamedImageLoader& loader() {
    static Image::NamedImageLoader l;
    return l;
}

// Files larger than this are not images we would show (a 30-million-pixel photo compresses
// far below it).
constexpr std::streamoff kMaxImageFileBytes = 64 * 1024 * 1024;

// Quarter-turned orientations, whose upright width is the bitmap's height.
bool turned(ImageOrientation o) {
    return o == ImageOrientation::Left || o == ImageOrientation::Right || o == ImageOrientation::LeftMirrored ||
           o == ImageOrientation::RightMirrored;
}

}  // namespace

// A scale of zero, a negative scale or NaN becomes 1, so size never divides by zero.
Image::Image(std::shared_ptr<const Bitmap> bitmap, double scale, ImageOrientation orientation)
    : bitmap_(std::move(bitmap)), scale_(scale > 0 ? scale : 1), orientation_(orientation) {}

std::shared_ptr<Image> Image::imageWithData(const Data& data, double scale) {
    auto decoded = decodeImage(data.data(), data.size());
    if (!decoded) return nullptr;
    return std::make_shared<Image>(decoded->bitmap, scale, decoded->orientation);
}

std::shared_ptr<Image> Image::imageWithContentsOfFile(const std::string& path) {
    // Opened at the end so that tellg gives the size; an empty file, a failed tellg (-1) or a file
    // over the limit gives null before anything is read.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return nullptr;
    auto size = in.tellg();
    if (size <= 0 || size > kMaxImageFileBytes) return nullptr;
    in.seekg(0);
    Data bytes(static_cast<std::size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return nullptr;
    // A "@2x" file holds a picture for a screen of twice the density.
    double scale = path.find("@2x.") != std::string::npos ? 2 : 1;
    return imageWithData(bytes, scale);
}

std::shared_ptr<Image> Image::imageNamed(const std::string& name) {
    NamedImageLoader l;
    {
        std::lock_guard lock(loaderMutex);
        l = loader();
    }
    // A loader's answer is returned as it is and never cached.
    if (l) return l(name);
    // Without an installed loader, names are resources of the main bundle; a leading "/"
    // still means the bundle's own folder, as configuration files write image paths.
    // Found images are kept for the launch, as the platform keeps named images.
    auto cache = Singletons::instance<NamedImageCache>([] { return std::make_shared<NamedImageCache>(); });
    // The lock is held through the load, so two threads asking for the same uncached name decode
    // it once.
    std::lock_guard lock(cache->mutex);
    if (auto it = cache->images.find(name); it != cache->images.end()) return it->second;
    std::string_view resource = name;
    while (!resource.empty() && resource.front() == '/') resource.remove_prefix(1);
    auto path = Bundle::mainBundle()->pathForResourceOfType(resource, "");
    auto image = path ? imageWithContentsOfFile(*path) : nullptr;
    if (!image) return nullptr;
    // Named before anyone else holds it: an image never changes once shared.
    std::string_view label = resource.substr(resource.find_last_of('/') + 1);
    image->accessibilityLabel_ = label.substr(0, label.find_last_of('.'));
    // Only found images are cached; a failed lookup is tried again on the next call.
    cache->images.emplace(name, image);
    return image;
}

void Image::setNamedImageLoader(NamedImageLoader l) {
    std::lock_guard lock(loaderMutex);
    loader() = std::move(l);
}

std::shared_ptr<Image> Image::imageWithCGImage(std::shared_ptr<const Bitmap> bitmap, double scale, ImageOrientation o) {
    if (!bitmap) return nullptr;
    return std::make_shared<Image>(std::move(bitmap), scale, o);
}

// The copy keeps the caps along with the bitmap, scale and orientation.
std::shared_ptr<Image> Image::withAccessibilityLabel(std::string label) const {
    auto img = std::make_shared<Image>(*this);
    img->accessibilityLabel_ = std::move(label);
    return img;
}

// A 200 × 100 bitmap at scale 2, turned Left, measures 50 × 100 points.
Size Image::size() const {
    double w = bitmap_->width() / scale_, h = bitmap_->height() / scale_;
    return turned(orientation_) ? Size{h, w} : Size{w, h};
}

std::shared_ptr<Image> Image::stretchableImageWithLeftCapWidthTopCapHeight(int left, int top) const {
    auto img = std::make_shared<Image>(bitmap_, scale_, orientation_);
    img->leftCap_ = left;
    img->topCap_ = top;
    img->accessibilityLabel_ = accessibilityLabel_;
    return img;
}

void Image::drawInRect(const Rect& rect, double alpha) const {
    // Without a current context nothing is drawn.
    if (auto ctx = GraphicsGetCurrentContext()) ctx->drawUprightImage(rect, *bitmap_, orientation_, alpha);
}

void Image::drawAtPoint(Point p, double alpha) const { drawInRect(Rect(p, size()), alpha); }

std::string Image::description() const {
    auto s = size();
    return format("<Image %gx%g>", s.width, s.height);
}

std::optional<Data> ImagePNGRepresentation(const Image& image) { return encodePNG(*image.CGImage()); }

std::optional<Data> ImageJPEGRepresentation(const Image& image, double quality) {
    return encodeJPEG(*image.CGImage(), quality);
}

std::string describedImageName(const Image& image) {
    if (image.accessibilityLabel().empty()) return "[image]";
    return "[image " + quoted(image.accessibilityLabel()) + "]";
}

}  // namespace platform
