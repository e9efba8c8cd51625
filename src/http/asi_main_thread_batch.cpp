#include "src/http/asi_main_thread_batch.h"

#include "platform/foundation/run_loop_observer.h"

#include <utility>
#include <vector>

namespace asi_detail {

namespace {

// A batch that grows this large goes out at once, so a loop kept busy by posted work
// (which never comes to wait) still delivers.
constexpr std::size_t kLargestBatch = 64;

thread_local bool onNetworkThread = false;
thread_local std::vector<platform::Task> batch;

}  // namespace

void becomeNetworkThread() {
    onNetworkThread = true;
    platform::addBeforeWaitingObserver(platform::RunLoop::current(), &flushMainThreadBatch);
}

void postToMainThread(platform::Task task) {
    if (!onNetworkThread) return platform::RunLoop::main().post(std::move(task));
    batch.push_back(std::move(task));
    if (batch.size() >= kLargestBatch) flushMainThreadBatch();
}

void flushMainThreadBatch() {
    if (batch.empty()) return;
    std::vector<platform::Task> work;
    work.swap(batch);
    platform::RunLoop::main().post([work = std::move(work)] {
        for (const auto& task : work) task();
    });
}

}  // namespace asi_detail
