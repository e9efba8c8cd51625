#include "bench/support/heap_settings.h"

#include <malloc.h>

namespace bench {

void keepFreedMemoryInHeap() {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest the heap accepts
}

}  // namespace bench
