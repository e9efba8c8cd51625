// Whether a path lies in a folder once symbolic links are resolved: the one test for "this
// file belongs to that folder" where the name came from outside (a page's script, an ad's
// link, a bundle's resource). Resolving ".." alone is not enough: a link inside the folder
// may lead anywhere.
//
//   if (!platform::pathIsInsideFolder(url.path(), adFolder)) refuse();
//
// Reads links only; any thread.
#pragma once

#include <string>

namespace platform {

// Whether `path` is `folder` or lies within it once links (and "..") are resolved on both.
bool pathIsInsideFolder(const std::string& path, const std::string& folder);

}  // namespace platform
