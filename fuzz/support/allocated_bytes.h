// The bytes the address sanitizer's allocator holds at this moment, for the targets that bound
// what an input may keep. Declared here rather than taken from the sanitizer's header, which
// only clang ships: both compilers' runtimes provide the function, so the fuzz preset and the
// sanitized test build (which replays the seeds) read the same figure.
#pragma once

#include <cstddef>

extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
