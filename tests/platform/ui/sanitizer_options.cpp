// The sanitizer's allocator hands freed memory back to the system now and then, from
// whichever call frees: tens of milliseconds of the main thread that no page caused, which
// the stretch tests' bound would count (a long page's read frees blocks of tens of megabytes
// on its thread, and the main thread's next free may be the one that hands them back). It
// keeps them instead. Without the sanitizer, nothing calls this.
extern "C" const char* __asan_default_options() { return "allocator_release_to_os_interval_ms=-1"; }
