/*
 * Resolves names that ads give into paths under their folder. pathInsideFolder walks the name's
 * components and counts how deep it goes, refusing any ".." that climbs above the start.
 * fileInsideFolder first refuses names by their text, then has the joined path checked against the
 * folder with links resolved.
 */
#include "src/ads/medialets/ads/mm_folder_path.h"

#include <string_view>

#include "platform/foundation/file_system.h"

// Depth counts the real components seen so far; "." and empty parts are skipped. For "a/../b", "a"
// gives 1, ".." gives 0 and "b" gives 1, so the name is joined. For "../x", the first ".." takes
// depth to -1 and the result is nullopt.
std::optional<std::string> pathInsideFolder(const std::string& folder, const std::string& relative) {
    if (relative.find('\0') != std::string::npos) return std::nullopt;
    int depth = 0;
    std::size_t start = 0;
    // The test uses "<=" so the part after the last "/" is also read. An empty name, or one ending
    // in "/", ends with an empty component, which is skipped.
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

std::optional<std::string> fileInsideFolder(const std::string& folder, const std::string& name) {
    // These text checks also refuse names that the depth count lets through, such as "a/.." (depth
    // 1 then 0) or "a/../b".
    if (name.empty() || name.front() == '/' || name == ".." || name.starts_with("../") || name.ends_with("/..") ||
        name.find("/../") != std::string::npos)
        return std::nullopt;
    auto path = pathInsideFolder(folder, name);
    // Runs after the join so that a link inside the folder that leads elsewhere is caught.
    if (!path || !platform::pathIsInsideFolder(*path, folder)) return std::nullopt;
    return path;
}
