/*
 * Appends each string, then drops the oldest until both the count and byte limits hold, never
 * dropping the newest one.
 */
#include "platform/foundation/recent_strings.h"

namespace platform {

void RecentStrings::add(std::string text) {
    ++added_;
    keptBytes_ += text.size();
    items_.push_back(std::move(text));
    std::size_t drop = 0;
    while (items_.size() - drop > 1 && (items_.size() - drop > count_ || keptBytes_ > bytes_))
        keptBytes_ -= items_[drop++].size();
    items_.erase(items_.begin(), items_.begin() + long(drop));
}

}  // namespace platform
