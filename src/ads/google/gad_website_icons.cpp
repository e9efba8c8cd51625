/*
 * Turns the three toolbar glyphs, kept as Base64 text of PNG images, into platform images. Each
 * public function decodes its constant through decodedIcon again on every call, so every call
 * builds a new image.
 */
#include "src/ads/google/gad_website_icons.h"

#include <string_view>

#include "src/ads/google/gtm_base64.h"

namespace {

constexpr std::string_view kBackIcon =
    "iVBORw0KGgoAAAANSUhEUgAAABAAAAAUCAYAAACEYr13AAAAR0lEQVR42sXUOQoAMAwDQf3/05sqXQJGEljgdgpfApSUNoAbCyABcIFfRgAJ"
    "gAtM8wRYB9QA4ibWxlhZpMoq146pcs79j3QAiukiF1O7sw0AAAAASUVORK5CYII=";
constexpr std::string_view kForwardIcon =
    "iVBORw0KGgoAAAANSUhEUgAAABAAAAAUCAYAAACEYr13AAAAP0lEQVR42sXUMQoAAAhCUe9/6d/U1hAlGLi+QSoB+kROoOcN4ABwACtoA+AA"
    "cAAjdAGIA5kSM4uUO6bcQzmlACyqIherI1nXAAAAAElFTkSuQmCC";
constexpr std::string_view kBrowserIcon =
    "iVBORw0KGgoAAAANSUhEUgAAABQAAAATCAYAAACQjC21AAAATklEQVR42u3USwoAIAhFUfe/6dsK/Dx5QYOEBokcDNIAwnniBTALa4dWMO1w"
    "G1GBq2c6QJwgVb0K0tUrIM1dAhnmRqCUd32bD+5n+f6CPYqGsoYJ8oYZAAAAAElFTkSuQmCC";

// A failed decode returns nullptr without calling the image factory. decodeString uses the
// standard alphabet and requires padding, so each constant's length must stay a multiple of four.
std::shared_ptr<platform::Image> decodedIcon(std::string_view base64) {
    auto png = GTMBase64::decodeString(base64);
    return png ? platform::Image::imageWithData(*png) : nullptr;
}

}  // namespace

std::shared_ptr<platform::Image> websiteBackIcon() { return decodedIcon(kBackIcon); }
std::shared_ptr<platform::Image> websiteForwardIcon() { return decodedIcon(kForwardIcon); }
std::shared_ptr<platform::Image> websiteBrowserIcon() { return decodedIcon(kBrowserIcon); }
