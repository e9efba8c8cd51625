// Rectangles and sizes back from their text forms, "{{x, y}, {width, height}}" and
// "{width, height}" (what Rect::description() and Size::description() write), as the
// platform's readers take them: the numbers in order, those missing (or after something
// that is not a number, a brace, a comma or a blank) read as 0.
//
//   platform::Rect frame = platform::rectFromString("{{0, 0}, {320, 50}}");
//
// Any thread.
#pragma once

#include <string_view>

#include "platform/ui/geometry.h"

namespace platform {

Rect rectFromString(std::string_view text);
Size sizeFromString(std::string_view text);

}  // namespace platform
