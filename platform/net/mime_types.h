// MIME types by file extension, from the system's media-types table (/etc/mime.types,
// read once). Extensions compare without regard to case.
//
//   platform::mimeTypeForPathExtension("PNG");   // "image/png"
//   platform::mimeTypeForPath("/tmp/a.unknown"); // nullopt
//
// Thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

std::optional<std::string> mimeTypeForPathExtension(std::string_view extension);
// The type for the path's extension (nullopt without one or for an unknown one).
std::optional<std::string> mimeTypeForPath(std::string_view path);

}  // namespace platform
