// Room for a large response body in memory (the raw body, or a body being inflated).
// A body of tens of megabytes fills fresh memory a page at a time, and the page faults
// cost more than the copying; large reservations ask the kernel for huge pages, so far
// fewer faults are taken. Only a hint: the contents and the size are what reserve() and
// resize() give, whatever the kernel decides.
//
// Free functions on the caller's own Data; any thread.
#pragma once

#include <cstddef>

#include "platform/foundation/data.h"

namespace asi_detail {

// data.reserve(capacity), with the hint for a large capacity.
void reserveLargeBuffer(platform::Data& data, std::size_t capacity);

}  // namespace asi_detail
