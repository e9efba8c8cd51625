// The header picture of every navigation bar when the configuration has `header_image`:
// the bundle image "header_image.png" drawn into 320 by 44 points, with a black line one
// point wide along the bottom edge. (The configured value only switches the header on.)
//
// Main thread only. Without "header_image.png" in the bundle the picture holds only the line.
#pragma once

#include <memory>

#include "platform/ui/image.h"

std::shared_ptr<platform::Image> makeHeaderImage();
