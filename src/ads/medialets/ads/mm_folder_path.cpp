#include "src/ads/medialets/ads/mm_folder_path.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string_view>
#include <system_error>

#include "platform/foundation/file_system.h"

namespace {

std::optional<std::filesystem::path> resolved(const std::string& path) {
    std::error_code error;
    auto canonical = std::filesystem::weakly_canonical(std::filesystem::path(path), error);
    if (error) return std::nullopt;
    return canonical;
}

}  // namespace

std::optional<std::string> pathInsideFolder(const std::string& folder, const std::string& relative) {
    if (relative.find('\0') != std::string::npos) return std::nullopt;
    int depth = 0;
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        std::string_view component(relative.data() + start, end - start);
        if (component == "..") {
            if (--depth < 0) return std::nullopt;
        } else if (!component.empty() && component != ".") {
            ++depth;
        }
        start = end + 1;
    }
    return platform::joinPath(folder, relative);
}

bool pathIsInsideFolder(const std::string& path, const std::string& folder) {
    if (path.empty() || folder.empty()) return false;
    auto inner = resolved(path);
    auto outer = resolved(folder);
    if (!inner || !outer) return false;
    auto outerEnd = std::mismatch(outer->begin(), outer->end(), inner->begin(), inner->end()).first;
    // A folder written with a trailing slash ends in an empty element.
    return outerEnd == outer->end() || (std::next(outerEnd) == outer->end() && outerEnd->empty());
}

std::optional<std::string> fileInsideFolder(const std::string& folder, const std::string& name) {
    if (name.empty() || name.front() == '/' || name == ".." || name.starts_with("../") || name.ends_with("/..") ||
        name.find("/../") != std::string::npos)
        return std::nullopt;
    auto path = pathInsideFolder(folder, name);
    if (!path || !pathIsInsideFolder(*path, folder)) return std::nullopt;
    return path;
}
