// The test switch of file_system.h's atomic writes.
//
// Tests only, set from the test's main thread before the code under test runs.
#pragma once

namespace platform::testing {

// Whether atomic writes flush to the disk (on by default). Off, a write is still atomic (a
// new file renamed over the old), so nothing a test can see changes; but a test that writes
// a file a thousand times no longer waits for a thousand flushes.
void setAtomicWritesFlushToDisk(bool flush);

}  // namespace platform::testing
