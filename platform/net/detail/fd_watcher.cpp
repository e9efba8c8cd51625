/*
 * Keeps the wanted state (loop, modes, descriptor, events) apart from the registered state
 * mirrored in the registered* fields; every setter changes the wanted state and calls update(),
 * which reconciles the two. The loop's source holds only a weak pointer to the callback, so an
 * event delivered after the watcher is gone calls nothing. Removal requested off the loop's thread
 * is posted to that loop.
 */
#include "platform/net/detail/fd_watcher.h"

#include <unistd.h>

namespace platform::net_detail {

FdWatcher::FdWatcher(Callback callback) : callback_(std::make_shared<Callback>(std::move(callback))) {}

FdWatcher::~FdWatcher() { removeRegistration(); }

void FdWatcher::schedule(std::shared_ptr<LoopHandle> loop, std::vector<std::string> modes) {
    loop_ = std::move(loop);
    modes_ = std::move(modes);
    update();
}

void FdWatcher::unschedule() {
    loop_.reset();
    modes_.clear();
    update();
}

void FdWatcher::watch(int fd, short events) {
    fd_ = fd;
    // A negative descriptor forces no events, so update() treats it as unwanted.
    events_ = fd >= 0 ? events : 0;
    update();
}

void FdWatcher::stopAndClose(int fd) {
    fd_ = -1;
    events_ = 0;
    // The registered state is cleared before posting, so the destructor or a later update() does
    // not remove the source again; the task removes the source and then closes, both on the loop's
    // thread, and the captured loop pointer keeps the handle alive until it runs.
    if (registered_ != 0 && registeredLoop_ && !registeredLoop_->isCurrent()) {
        RunLoop::SourceId id = registered_;
        std::shared_ptr<LoopHandle> loop = registeredLoop_;
        registered_ = 0;
        registeredLoop_.reset();
        registeredFd_ = -1;
        bool posted = loop->post([loop, id, fd] {
            loop->loop().removeSource(id);
            if (fd >= 0) ::close(fd);
        });
        // If the post fails, removeRegistration() only resets state, since registered_ is already
        // 0, and the descriptor is closed right here.
        if (posted) return;
    }
    removeRegistration();
    if (fd >= 0) ::close(fd);
}

void FdWatcher::removeRegistration() {
    if (registered_ != 0 && registeredLoop_) {
        if (registeredLoop_->isCurrent()) {
            registeredLoop_->loop().removeSource(registered_);
        } else {
            RunLoop::SourceId id = registered_;
            std::shared_ptr<LoopHandle> loop = registeredLoop_;
            loop->post([loop, id] { loop->loop().removeSource(id); });
        }
    }
    registered_ = 0;
    registeredLoop_.reset();
    registeredFd_ = -1;
    registeredEvents_ = 0;
}

void FdWatcher::update() {
    bool wanted = loop_ && fd_ >= 0 && events_ != 0;
    if (registered_ != 0 &&
        (!wanted || registeredLoop_ != loop_ || registeredFd_ != fd_ || registeredModes_ != modes_))
        removeRegistration();
    if (!wanted) return;
    if (registered_ == 0) {
        // Off the loop's thread nothing is registered; a later update() on that thread registers
        // it.
        if (!loop_->isCurrent()) return;  // scheduling happens on the loop's thread
        std::weak_ptr<Callback> weak = callback_;
        registered_ = loop_->loop().addFdSource(
            fd_, events_,
            [weak](short revents) {
                if (auto cb = weak.lock()) (*cb)(revents);
            },
            modes_);
        registeredLoop_ = loop_;
        registeredFd_ = fd_;
        registeredEvents_ = events_;
        registeredModes_ = modes_;
    } else if (registeredEvents_ != events_) {
        loop_->loop().setFdSourceEvents(registered_, events_);
        registeredEvents_ = events_;
    }
}

}  // namespace platform::net_detail
