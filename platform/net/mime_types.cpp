/*
 * Builds an extension-to-type map from /etc/mime.types on first use and answers lookups by
 * lowercased extension. mimeTypeForPath first takes the extension from the last path component.
 */
#include "platform/net/mime_types.h"

#include <fstream>
#include <sstream>
#include <unordered_map>

#include "platform/foundation/ascii.h"

namespace platform {
namespace {

// The map is built once, by a function-local static initializer, and is never freed. If the file
// cannot be opened, the map stays empty and every lookup returns nullopt.
const std::unordered_map<std::string, std::string>& table() {
    static const auto* t = [] {
        auto* map = new std::unordered_map<std::string, std::string>();
        std::ifstream in("/etc/mime.types");
        std::string line;
        while (std::getline(in, line)) {
            auto hash = line.find('#');
            // Everything from '#' on is dropped, so "text/html html htm # web" keeps its two
            // extensions.
            if (hash != std::string::npos) line.resize(hash);
            std::istringstream words(line);
            std::string type, ext;
            // Lines with no words are skipped, and a type with no extensions adds nothing.
            if (!(words >> type)) continue;
            while (words >> ext) map->emplace(asciiLowercase(ext), type);  // the first type listed wins
        }
        return map;
    }();
    return *t;
}

}  // namespace

std::optional<std::string> mimeTypeForPathExtension(std::string_view extension) {
    // ".PNG" and "png" give the same key; "." alone becomes empty and gives nullopt.
    if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
    if (extension.empty()) return std::nullopt;
    auto it = table().find(asciiLowercase(extension));
    if (it == table().end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> mimeTypeForPath(std::string_view path) {
    auto slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto dot = name.rfind('.');
    // dot == 0 means a dotfile such as ".bashrc", which counts as having no extension; "a.tar.gz"
    // looks up "gz", and "a." gives nullopt.
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return mimeTypeForPathExtension(name.substr(dot + 1));
}

}  // namespace platform
