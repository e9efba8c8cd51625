// FdWatcher: keeps one descriptor registered on a run loop in a set of modes with the
// events its owner currently wants, re-registering as the descriptor, the events or the
// schedule change. No events wanted means not registered at all, so a descriptor whose
// peer hung up does not wake an idle loop over and over.
//
// Used on the loop's thread, except stopAndClose() and destruction, which may run anywhere.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/detail/loop_handle.h"

namespace platform::net_detail {

class FdWatcher {
public:
    using Callback = std::function<void(short revents)>;

    explicit FdWatcher(Callback callback);
    ~FdWatcher();
    FdWatcher(const FdWatcher&) = delete;
    FdWatcher& operator=(const FdWatcher&) = delete;

    void schedule(std::shared_ptr<LoopHandle> loop, std::vector<std::string> modes);
    void unschedule();
    bool isScheduled() const { return loop_ != nullptr; }
    const std::shared_ptr<LoopHandle>& loop() const { return loop_; }
    const std::vector<std::string>& modes() const { return modes_; }

    void watch(int fd, short events);
    void stop() { watch(-1, 0); }
    // Stops watching and closes `fd` once the loop no longer polls it: at once on the
    // loop's thread (or when the loop is gone), else by a task posted to that loop, so a
    // loop never polls a descriptor number that was closed under it.
    void stopAndClose(int fd);

private:
    void update();
    void removeRegistration();

    std::shared_ptr<Callback> callback_;
    std::shared_ptr<LoopHandle> loop_;
    std::vector<std::string> modes_;
    int fd_ = -1;
    short events_ = 0;

    std::shared_ptr<LoopHandle> registeredLoop_;
    RunLoop::SourceId registered_ = 0;
    int registeredFd_ = -1;
    short registeredEvents_ = 0;
    std::vector<std::string> registeredModes_;
};

}  // namespace platform::net_detail
