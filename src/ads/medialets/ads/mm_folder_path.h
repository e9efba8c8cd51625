// The one rule for a file named by a downloaded ad or skin: it resolves only inside the
// folder it came in. A name that climbs out with "..", or holds a NUL, names nothing.
//
//   auto image = pathInsideFolder(skinFolder, skin.verticalImageName.value_or(""));
//
// Pure; any thread.
#pragma once

#include <optional>
#include <string>

// `relative` joined under `folder`, unless a ".." climbs out of it or it holds a NUL.
std::optional<std::string> pathInsideFolder(const std::string& folder, const std::string& relative);
