// RecentStrings: the last texts of a kind that something was asked, for tests and the host
// to look at (the scripts a web view evaluated, the URLs the application opened): a window
// of the last `count` of them, and of those no more than `bytes` in all (the last one
// always), so a long run that asks without end keeps a bounded trail.
//
//   platform::RecentStrings opened{64, 1 << 20};
//   opened.add(url);
//   opened.items().back();   // url
//
// Not thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

class RecentStrings {
public:
    RecentStrings(std::size_t count, std::size_t bytes) : count_(count), bytes_(bytes) {}

    void add(std::string text);
    // The ones kept, oldest first.
    const std::vector<std::string>& items() const { return items_; }
    // How many were ever added.
    std::size_t added() const { return added_; }

private:
    std::size_t count_;
    std::size_t bytes_;
    std::vector<std::string> items_;
    std::size_t keptBytes_ = 0;
    std::size_t added_ = 0;
};

}  // namespace platform
