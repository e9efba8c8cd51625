#include "src/http/asi_large_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace asi_detail {
namespace {

// Below this the allocator may carve the block out of its shared heap; above it the
// block is a mapping of its own and the hint touches nothing else.
constexpr std::size_t kHugePageThreshold = 32u * 1024 * 1024;
constexpr std::uintptr_t kHugePage = 2u * 1024 * 1024;

}  // namespace

void reserveLargeBuffer(platform::Data& data, std::size_t capacity) {
    bool fresh = data.capacity() < capacity;
    data.reserve(capacity);
    if (!fresh || capacity < kHugePageThreshold) return;
#ifdef MADV_HUGEPAGE
    auto begin = reinterpret_cast<std::uintptr_t>(data.data());
    std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    std::uintptr_t last = (begin + data.capacity()) & ~(kHugePage - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

}  // namespace asi_detail
