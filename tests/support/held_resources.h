// What a process holds of the system, for the tests that bound what a page can make it
// hold: its open descriptors and the files under a folder. Header-only, any thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>

namespace testsupport {

// The process's open file descriptors (its sockets included).
inline std::size_t openDescriptors() {
    std::size_t count = 0;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", error); !error && it != std::filesystem::directory_iterator();
         it.increment(error))
        ++count;
    return count;
}

// The regular files under `folder`, at any depth.
inline std::size_t filesUnder(const std::string& folder) {
    std::size_t count = 0;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (it->is_regular_file(error)) ++count;
    return count;
}

}  // namespace testsupport
