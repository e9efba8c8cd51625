// IndexPath: a row in a section of a table. A plain value; any thread.
#pragma once

#include <compare>
#include <string>

#include "platform/foundation/concatenated.h"

namespace platform {

struct IndexPath {
    long section = 0;
    long row = 0;

    static IndexPath indexPathForRowInSection(long row, long section) { return IndexPath{section, row}; }
    // The last index, as the phone's index paths answer it.
    long lastIndex() const { return row; }

    auto operator<=>(const IndexPath&) const = default;
    // "[section, row]"
    std::string description() const {
        return concatenated("[", std::to_string(section), ", ", std::to_string(row), "]");
    }
};

}  // namespace platform
