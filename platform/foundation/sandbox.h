// Sandbox: the folders the application lives in.
//
//   bundle   the application's resources (global.plist, Info.plist, templates, images);
//            read-only: nothing here writes into it.
//   home     the application's own folder, with Documents/, Library/, Library/Caches/,
//            Library/Preferences/ and tmp/ (the private temporary folder, mode 0700).
//   device   the device's own files (keychain, device identifier): by default the home's
//            "Device" folder (mode 0700), beside the application's own folders and never
//            one of them, so that the app clearing its folders keeps them, and removing the
//            home makes a fresh device. A home of an earlier version whose device was its
//            sibling "<home>.device" has that folder moved in at its first configure.
//
// The host configures it at boot from --bundle and --home; tests use
// tests/support/temp_home.h, which configures a fresh folder per test. Using a path before
// configure() is a programming error (AssertionFailure). A relaunch keeps the sandbox.
//
//   std::string archive = platform::joinPath(platform::Sandbox::documentsDirectory(), "feed_archives");
//
// Thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/error.h"

namespace platform {

class Sandbox {
public:
    static constexpr const char* kDeviceFolderName = "Device";

    struct Paths {
        std::string bundle;
        std::string home;
        std::string device;  // empty: "<home>/Device" (kDeviceFolderName)
    };

    // Sets the folders and creates the home's folders and the device folder when missing
    // (mode 0700). False with an error when a folder cannot be made.
    static bool configure(const Paths& paths, Error* error = nullptr);
    static bool isConfigured();
    // The configured paths (empty strings when not configured).
    static Paths paths();
    // Forgets the configuration (tests restoring the previous state).
    static void reset();

    static std::string bundlePath();
    static std::string homeDirectory();
    static std::string documentsDirectory();
    static std::string libraryDirectory();
    static std::string cachesDirectory();
    static std::string preferencesDirectory();
    static std::string temporaryDirectory();
    static std::string deviceDirectory();

    // A new empty file in the temporary folder, created exclusively with mode 0600, named
    // `prefix` + random characters + `suffix`. Returns its path.
    static std::optional<std::string> createTemporaryFile(std::string_view prefix, std::string_view suffix = "",
                                                          Error* error = nullptr);
    // A new folder (mode 0700) in the temporary folder.
    static std::optional<std::string> createTemporaryDirectory(std::string_view prefix, Error* error = nullptr);
};

}  // namespace platform
