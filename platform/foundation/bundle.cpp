/*
 * Describes the application bundle folder. The constructor reads Info.plist once into a
 * dictionary, and every lookup reads that stored value. A resource path is built from name, type
 * and subdirectory, and is checked so that no part is absolute or has a ".." component. It is
 * returned only when something exists at that path.
 */
#include "platform/foundation/bundle.h"

#include "platform/foundation/file_system.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/singletons.h"

namespace platform {

namespace {

// Relative, and no ".." component: the name cannot lead out of the bundle.
bool staysInside(std::string_view relative) {
    if (!relative.empty() && relative.front() == '/') return false;
    std::size_t start = 0;
    // Splits on '/' and tests each piece. "a/../b" gives "a", "..", "b" and fails at the second.
    // Using <= also visits the empty piece after a trailing slash. An empty name passes.
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string_view::npos) end = relative.size();
        if (relative.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

std::shared_ptr<Bundle> Bundle::mainBundle() {
    return Singletons::instance<Bundle>([] { return std::make_shared<Bundle>(Sandbox::bundlePath()); });
}

Bundle::Bundle(std::string path) : path_(std::move(path)) {
    auto info = readPropertyListFile(joinPath(path_, "Info.plist"));
    // A list that reads as an array or scalar is replaced too, so every info_[key] lookup acts on
    // a dictionary.
    info_ = info && info->isDictionary() ? *info : Value::dictionary();
}

std::string Bundle::bundleIdentifier() const {
    const platform::ValueString* id = info_[kCFBundleIdentifierKey].stringIf();
    return id ? id->str() : std::string();
}

std::optional<std::string> Bundle::pathForResourceOfType(std::string_view name, std::string_view type) const {
    return pathForResourceOfTypeInDirectory(name, type, "");
}

std::optional<std::string> Bundle::pathForResourceOfTypeInDirectory(std::string_view name, std::string_view type,
                                                                    std::string_view subdirectory) const {
    if (name.empty()) return std::nullopt;
    std::string file(name);
    if (!type.empty()) {
        // Drops one leading dot, so "plist" and ".plist" both give "global.plist".
        if (type.front() == '.') type.remove_prefix(1);
        file += ".";
        file += type;
    }
    // An empty subdirectory passes and joins to the bundle root. A leading '/' in either part
    // finds nothing.
    if (!staysInside(file) || !staysInside(subdirectory)) return std::nullopt;
    std::string path = joinPath(joinPath(path_, subdirectory), file);
    bool isDirectory = false;
    // isDirectory is not checked, so a folder with that name also counts as found.
    if (!fileExists(path, &isDirectory)) return std::nullopt;
    return path;
}

}  // namespace platform
