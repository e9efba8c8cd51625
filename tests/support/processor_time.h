// What the page-script tests measure their pages with: processor time, which a slower or
// busier machine spends no faster, so a ceiling on it never races the clock; and a count of
// log lines naming something, for the "said once" checks. Header-only, any thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// The process's processor time (every thread), in seconds.
inline double processorSeconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

// The calling thread's processor time, in seconds: what a page's account is counted in.
inline double threadProcessorSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

inline std::size_t linesContaining(const std::vector<std::string>& lines, std::string_view text) {
    return std::size_t(std::count_if(lines.begin(), lines.end(),
                                     [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}

}  // namespace testsupport
