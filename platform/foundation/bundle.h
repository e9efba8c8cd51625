// Bundle: the application's read-only resources and its Info.plist.
//
// The main bundle is the sandbox's bundle folder; its Info.plist (any property-list form)
// is read once per launch. A missing or unreadable Info.plist reads as an empty dictionary.
//
//   auto bundle = platform::Bundle::mainBundle();
//   std::string version = bundle->objectForInfoDictionaryKey(platform::kCFBundleVersionKey).stringValue();
//   auto path = bundle->pathForResourceOfType("global", "plist");
//
// Resource names stay inside the bundle: a name that is absolute or climbs out with ".."
// finds nothing.
//
// Thread-safe: a Bundle does not change after it is made.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/value.h"

namespace platform {

inline constexpr const char* kCFBundleVersionKey = "CFBundleVersion";
inline constexpr const char* kCFBundleNameKey = "CFBundleName";
inline constexpr const char* kCFBundleDisplayNameKey = "CFBundleDisplayName";
inline constexpr const char* kCFBundleShortVersionStringKey = "CFBundleShortVersionString";
inline constexpr const char* kCFBundleIdentifierKey = "CFBundleIdentifier";
inline constexpr const char* kCVSVNRevisionKey = "CVSVNRevision";

class Bundle {
public:
    // The bundle in Sandbox::bundlePath(), one per launch (a Singletons member).
    static std::shared_ptr<Bundle> mainBundle();

    explicit Bundle(std::string path);

    const std::string& bundlePath() const { return path_; }
    const std::string& resourcePath() const { return path_; }
    // The Info.plist dictionary (empty when there is none).
    const Value& infoDictionary() const { return info_; }
    // Null when absent.
    const Value& objectForInfoDictionaryKey(std::string_view key) const { return info_[key]; }
    // CFBundleIdentifier, or an empty string.
    std::string bundleIdentifier() const;

    // The path of "<name>.<type>" (or of `name` alone when `type` is empty) in the bundle,
    // or in `subdirectory` of it; nullopt when there is no such file.
    std::optional<std::string> pathForResourceOfType(std::string_view name, std::string_view type) const;
    std::optional<std::string> pathForResourceOfTypeInDirectory(std::string_view name, std::string_view type,
                                                                std::string_view subdirectory) const;

private:
    std::string path_;
    Value info_;
};

}  // namespace platform
