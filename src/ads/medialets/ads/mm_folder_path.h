// The one rule for a file named by a downloaded ad or skin: it resolves only inside the
// folder it came in. A name that climbs out with "..", or holds a NUL, names nothing.
//
//   auto image = pathInsideFolder(skinFolder, skin.verticalImageName.value_or(""));
//
// Names that ad pages give at run time (links, sounds, videos) are held tighter still by
// fileInsideFolder: no ".." at all, no absolute name, and no link leading out.
//
// Pure apart from reading links; any thread.
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/path_inside_folder.h"

// `relative` joined under `folder`, unless a ".." climbs out of it or it holds a NUL.
std::optional<std::string> pathInsideFolder(const std::string& folder, const std::string& relative);
// Whether `path` is `folder` or lies within it once links are resolved on both.
using platform::pathIsInsideFolder;
// `name` under `folder`, refused when empty, absolute, holding a ".." or a NUL, or when a
// link leads it out of the folder.
std::optional<std::string> fileInsideFolder(const std::string& folder, const std::string& name);
