// A picture's size as the screen tests compare it: "75x38" (each side as "%g" prints it),
// or "none" when there is no picture.
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/format.h"
#include "platform/ui/image.h"

namespace app_test {

inline std::string imageSizeText(const std::shared_ptr<platform::Image>& image) {
    return image ? platform::format("%gx%g", image->size().width, image->size().height) : "none";
}

}  // namespace app_test
