// The website view's toolbar icons: white glyphs on transparency, kept as Base64 PNG text
// and decoded with GTMBase64 (16 x 20 back and forward arrows, a 20 x 19 "open outside"
// icon). Null only if the text were damaged.
//
// Main thread only (images are made on the main thread).
#pragma once

#include <memory>

#include "platform/ui/image.h"

std::shared_ptr<platform::Image> websiteBackIcon();
std::shared_ptr<platform::Image> websiteForwardIcon();
std::shared_ptr<platform::Image> websiteBrowserIcon();
