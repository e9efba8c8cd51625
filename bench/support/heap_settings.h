// The heap settings of the comparison benchmarks that read and build large documents. A
// benchmark must measure the work, not the allocator handing freed memory back to the
// system and the pages faulting in again at the next iteration: on our virtual machines a
// page fault costs about 35 µs, and a heap that had trimmed after one read made the next
// read of a megabyte-sized document slower by anything up to 20 times, on either side and
// at random. Called first thing in main, so that both sides of a comparison (which run in
// the same process) work with the same heap.
//
//   int main(int argc, char** argv) {
//       bench::keepFreedMemoryInHeap();
//       ...
//   }
#pragma once

namespace bench {

// No trimming of the heap's top, and no mapping of large blocks one by one (each such
// block is unmapped again when freed).
void keepFreedMemoryInHeap();

}  // namespace bench
