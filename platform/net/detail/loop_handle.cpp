#include "platform/net/detail/loop_handle.h"

namespace platform::net_detail {
namespace {

// Constructed after the thread's run loop (current() touches the loop first), so it is
// destroyed before it when the thread exits.
struct ThreadLoopGuard {
    std::shared_ptr<LoopHandle> handle;
    ~ThreadLoopGuard() {
        if (handle) handle->markDead();
    }
};

}  // namespace

std::shared_ptr<LoopHandle> LoopHandle::current() {
    RunLoop& loop = RunLoop::current();
    thread_local ThreadLoopGuard guard;
    if (!guard.handle) guard.handle = std::make_shared<LoopHandle>(&loop);
    return guard.handle;
}

bool LoopHandle::isCurrent() const {
    std::lock_guard lock(mutex_);
    return alive_ && loop_->isCurrent();
}

bool LoopHandle::isAlive() const {
    std::lock_guard lock(mutex_);
    return alive_;
}

bool LoopHandle::post(Task task, std::vector<std::string> modes) {
    std::lock_guard lock(mutex_);
    if (!alive_) return false;
    if (modes.empty())
        loop_->post(std::move(task));
    else
        loop_->post(std::move(task), std::move(modes));
    return true;
}

void LoopHandle::markDead() {
    std::lock_guard lock(mutex_);
    alive_ = false;
}

}  // namespace platform::net_detail
