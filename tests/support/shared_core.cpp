/*
 * Saves the thread's CPU set, pins the thread to the lowest-numbered CPU in it, and starts
 * busy-wait threads on that CPU; the destructor stops them and restores the saved set.
 */
#include "tests/support/shared_core.h"

#include <pthread.h>

namespace testsupport {

SharedCore::SharedCore(int spinners) {
    // Any refusal returns early with held_ false and no spinners started.
    if (sched_getaffinity(0, sizeof previous_, &previous_) != 0) return;
    int core = -1;
    for (int cpu = 0; cpu < CPU_SETSIZE && core < 0; ++cpu)
        if (CPU_ISSET(cpu, &previous_)) core = cpu;
    if (core < 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) return;
    held_ = true;
    // Started from the pinned thread, the spinners are pinned there too.
    for (int i = 0; i < spinners; ++i)
        spinners_.emplace_back([this] {
            // Relaxed loads suffice: the loop only needs to see stop_ eventually.
            while (!stop_.load(std::memory_order_relaxed)) {
            }
        });
}

SharedCore::~SharedCore() {
    stop_ = true;
    for (auto& spinner : spinners_) spinner.join();
    // The saved set is restored only when pinning succeeded.
    if (held_) sched_setaffinity(0, sizeof previous_, &previous_);
}

}  // namespace testsupport
