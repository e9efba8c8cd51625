// URLCache: the process-wide shared cache of URL responses, as far as its owners set it:
// its memory and disk capacities in bytes. URL connections here keep no responses, so the
// capacities are only recorded; a library that must keep nothing in any URL cache sets
// both to 0, and that holds for the whole process.
//
//   platform::URLCache::sharedURLCache()->setMemoryCapacity(0);
//
// Thread-safe.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace platform {

class URLCache {
public:
    static std::shared_ptr<URLCache> sharedURLCache();

    std::uint64_t memoryCapacity() const { return memoryCapacity_; }
    void setMemoryCapacity(std::uint64_t bytes) { memoryCapacity_ = bytes; }
    std::uint64_t diskCapacity() const { return diskCapacity_; }
    void setDiskCapacity(std::uint64_t bytes) { diskCapacity_ = bytes; }

private:
    // The platform's defaults: 4 MB in memory, 20 MB on disk.
    std::atomic<std::uint64_t> memoryCapacity_{4 * 1024 * 1024};
    std::atomic<std::uint64_t> diskCapacity_{20 * 1024 * 1024};
};

}  // namespace platform
