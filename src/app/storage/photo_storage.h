// Photo storage: what of a downloaded full-size photo is kept on the device. A photo over
// 960 by 640 points is scaled down to fit within that box, keeping its proportions, and
// kept as JPEG at quality 0.75; a smaller one is kept as downloaded. Bytes that are not a
// picture (an error page, say) are not kept at all, so the photo is fetched again later.
//
//   if (auto bytes = storablePhotoData(downloaded))
//       ObjectArchiver(platform::Value(*bytes), address);
//
// Any thread; keeps no state.
#pragma once

#include <optional>

#include "platform/foundation/data.h"
#include "platform/ui/geometry.h"

inline constexpr platform::Size kStoredPhotoBounds{960, 640};
inline constexpr double kStoredPhotoJPEGQuality = 0.75;

// The bytes to store for a downloaded photo; nullopt when they do not decode as a picture.
std::optional<platform::Data> storablePhotoData(const platform::Data& downloaded);
