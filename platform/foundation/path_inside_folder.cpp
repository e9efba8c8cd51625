/*
 * Resolves both paths with weakly_canonical, which follows links in the parts that exist, then
 * checks element by element that the folder starts the path. Empty input or a resolution error
 * gives false.
 */
#include "platform/foundation/path_inside_folder.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <optional>
#include <system_error>

namespace platform {

namespace {

std::optional<std::filesystem::path> resolved(const std::string& path) {
    std::error_code error;
    auto canonical = std::filesystem::weakly_canonical(std::filesystem::path(path), error);
    if (error) return std::nullopt;
    return canonical;
}

}  // namespace

bool pathIsInsideFolder(const std::string& path, const std::string& folder) {
    if (path.empty() || folder.empty()) return false;
    auto inner = resolved(path);
    auto outer = resolved(folder);
    if (!inner || !outer) return false;
    // Whole elements are compared, so /a/bc is not inside /a/b: mismatch stops at bc, before the
    // folder's end.
    auto outerEnd = std::mismatch(outer->begin(), outer->end(), inner->begin(), inner->end()).first;
    // A folder written with a trailing slash ends in an empty element.
    return outerEnd == outer->end() || (std::next(outerEnd) == outer->end() && outerEnd->empty());
}

}  // namespace platform
