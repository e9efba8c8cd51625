// A fuzz run's home: a fresh private folder holding the application's home (which is also
// its bundle folder) and the device's folder, with platform::Sandbox pointed at them, and
// removed with all it holds when the process exits, so runs leave nothing behind in the
// temporary folder. A run that crashes keeps it, with what the input left there.
//
//   extern "C" int LLVMFuzzerInitialize(int*, char***) {
//       const std::string home = fuzz_support::setUpTemporaryHome("/tmp/varnex-cache-fuzz-XXXXXX");
//       return 0;
//   }
//
// Once per process, on the fuzzing thread.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <stdlib.h>

#include "platform/foundation/file_system.h"
#include "platform/foundation/sandbox.h"

namespace fuzz_support {

// `pattern` is a mkdtemp pattern ending in "XXXXXX"; answers the home's path.
inline std::string setUpTemporaryHome(const char* pattern) {
    static std::string root;
    if (!root.empty()) std::abort();
    root = pattern;
    if (!::mkdtemp(root.data())) std::abort();
    std::atexit([] {
        std::error_code ignored;  // a file a late thread still writes must not end the exit
        std::filesystem::remove_all(root, ignored);
    });
    const std::string home = platform::joinPath(root, "home");
    if (!platform::Sandbox::configure({home, home, platform::joinPath(root, "device")})) std::abort();
    return home;
}

}  // namespace fuzz_support
