// A fuzz run's home: a fresh private folder holding the application's home (which is also
// its bundle folder) and the device's folder, with platform::Sandbox pointed at them, and
// removed with all it holds when the process exits, so runs leave nothing behind in the
// temporary folder. A run that ends without exiting (a crash, libFuzzer's stop on an
// interrupt or a time-out, a kill) keeps it, with what the input left there, until the next
// run of the target: the folder's name holds its process's id, and each run first removes
// the folders of its pattern whose process is gone.
//
//   extern "C" int LLVMFuzzerInitialize(int*, char***) {
//       const std::string home = fuzz_support::setUpTemporaryHome("/tmp/varnex-cache-fuzz-XXXXXX");
//       return 0;
//   }
//
// Once per process, on the fuzzing thread.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/foundation/file_system.h"
#include "platform/foundation/sandbox.h"

namespace fuzz_support {

// Removes the folders `prefix`<pid>-... whose process no longer runs.
inline void removeHomesOfEndedRuns(const std::string& prefix) {
    namespace fs = std::filesystem;
    const fs::path start(prefix);
    const std::string name = start.filename().string();
    std::error_code error;
    for (fs::directory_iterator it(start.parent_path(), error), end; !error && it != end; it.increment(error)) {
        const std::string entry = it->path().filename().string();
        if (entry.rfind(name, 0) != 0) continue;
        std::size_t digits = name.size();
        while (digits < entry.size() && entry[digits] >= '0' && entry[digits] <= '9') ++digits;
        if (digits == name.size() || digits >= entry.size() || entry[digits] != '-' || digits - name.size() > 9) continue;
        const pid_t pid = pid_t(std::stol(entry.substr(name.size(), digits - name.size())));
        if (pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
        std::error_code ignored;
        fs::remove_all(it->path(), ignored);
    }
}

// `pattern` is a mkdtemp pattern ending in "XXXXXX"; answers the home's path.
inline std::string setUpTemporaryHome(const char* pattern) {
    static std::string root;
    if (!root.empty()) std::abort();
    // The process's id goes before the random part, for the next run to know the folder's.
    const std::string prefix = std::string(pattern).substr(0, std::string(pattern).size() - 6);
    removeHomesOfEndedRuns(prefix);
    root = prefix + std::to_string(::getpid()) + "-XXXXXX";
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
