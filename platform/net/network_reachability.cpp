/*
 * Simulates reachability without probing: flags come from per-target overrides, else from the
 * "network" setting. Scheduling adds a target to a process-wide registry of weak pointers.
 * setNetwork and setFlagsForTarget call notifyChanges, which recomputes the flags of each live
 * registered target. It posts that target's callback to its loop only when the flags differ from
 * the last ones reported. registryMutex guards the registry and the overrides; each target's
 * mutex_ guards its callback, loop, modes and last flags.
 */
#include "platform/net/network_reachability.h"

#include <arpa/inet.h>

#include <algorithm>
#include <map>

#include "platform/foundation/exception.h"
#include "platform/net/detail/loop_handle.h"

namespace platform {
namespace {

// This one mutex covers both the registry and fixedFlags. currentFlags takes it, so currentFlags
// is never called while it is held.
std::mutex registryMutex;
std::vector<std::weak_ptr<NetworkReachability>>& registry() {
    // The registry is heap-allocated and never deleted, so it is never destroyed at exit.
    static auto* r = new std::vector<std::weak_ptr<NetworkReachability>>();
    return *r;
}
std::map<std::string, std::uint32_t>& fixedFlags() {
    static auto* m = new std::map<std::string, std::uint32_t>();
    return *m;
}

// These are the strings that currentNetwork parses back. The return after the switch is reached
// only for values outside the enum.
const char* settingValue(NetworkReachability::Network n) {
    switch (n) {
        case NetworkReachability::Network::WiFi: return "wifi";
        case NetworkReachability::Network::Carrier: return "carrier";
        case NetworkReachability::Network::Offline: return "offline";
    }
    return "wifi";
}

}  // namespace

NetworkReachability::NetworkReachability(std::string target, bool isAddress)
    : target_(std::move(target)), isAddress_(isAddress) {}

std::shared_ptr<NetworkReachability> NetworkReachability::createWithAddress(const sockaddr_in& address) {
    if (address.sin_family != AF_INET) return nullptr;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    auto target = std::make_shared<NetworkReachability>(text, true);
    // Seeding lastReported_ means a later notification fires only when the flags differ from what
    // they are now.
    target->lastReported_ = target->currentFlags();
    return target;
}

std::shared_ptr<NetworkReachability> NetworkReachability::createWithName(const std::string& name) {
    if (name.empty()) return nullptr;
    auto target = std::make_shared<NetworkReachability>(name, false);
    target->lastReported_ = target->currentFlags();
    return target;
}

NetworkReachability::Network NetworkReachability::currentNetwork() {
    // Any other value, including an unset one, means WiFi.
    std::string v = Settings::value(kNetworkSetting);
    if (v == "carrier") return Network::Carrier;
    if (v == "offline") return Network::Offline;
    return Network::WiFi;
}

std::uint32_t NetworkReachability::currentFlags() const {
    {
        std::lock_guard lock(registryMutex);
        // Overrides match the exact target text (host name or dotted address) and take precedence
        // over the network.
        auto it = fixedFlags().find(target_);
        if (it != fixedFlags().end()) return it->second;
    }
    bool linkLocal = isAddress_ && target_.rfind("169.254.", 0) == 0;
    switch (currentNetwork()) {
        case Network::WiFi:
            return linkLocal ? kNetworkReachabilityFlagsReachable | kNetworkReachabilityFlagsIsDirect
                             : kNetworkReachabilityFlagsReachable;
        case Network::Carrier:
            return linkLocal ? 0
                             : kNetworkReachabilityFlagsReachable | kNetworkReachabilityFlagsTransientConnection |
                                   kNetworkReachabilityFlagsIsWWAN;
        case Network::Offline:
            return 0;
    }
    return 0;
}

bool NetworkReachability::getFlags(std::uint32_t* flags) const {
    if (flags) *flags = currentFlags();
    // Always succeeds; a null pointer only skips the write.
    return true;
}

bool NetworkReachability::setCallback(Callback callback) {
    std::lock_guard lock(mutex_);
    callback_ = std::move(callback);
    return true;
}

bool NetworkReachability::scheduleWithRunLoop(RunLoop& loop, const std::string& mode) {
    assertThat(loop.isCurrent(), "NetworkReachability: schedule on the loop's own thread");
    {
        std::lock_guard lock(mutex_);
        // The handle is the current thread's loop, which the assertion ties to `loop`. Moving to
        // another loop discards the old loop's modes.
        auto handle = net_detail::LoopHandle::current();
        if (loop_ != handle) modes_.clear();
        loop_ = handle;
        if (std::find(modes_.begin(), modes_.end(), mode) == modes_.end()) modes_.push_back(mode);
        // Resetting here means a change made while the target was unscheduled is not reported
        // afterwards.
        lastReported_ = currentFlags();
    }
    std::lock_guard lock(registryMutex);
    auto& r = registry();
    // Expired entries are pruned here. The identity check keeps a target scheduled in several
    // modes registered only once.
    r.erase(std::remove_if(r.begin(), r.end(), [](const auto& w) { return w.expired(); }), r.end());
    for (const auto& w : r)
        if (w.lock().get() == this) return true;
    r.push_back(weak_from_this());
    return true;
}

bool NetworkReachability::unscheduleFromRunLoop(RunLoop&, const std::string& mode) {
    std::lock_guard lock(mutex_);
    modes_.erase(std::remove(modes_.begin(), modes_.end(), mode), modes_.end());
    // The loop argument is unused. Removing the last mode clears loop_, which skips both new posts
    // and tasks already posted.
    if (modes_.empty()) loop_.reset();
    return true;
}

void NetworkReachability::setNetwork(Network network) {
    Settings::setHostValue(kNetworkSetting.name, settingValue(network));
    notifyChanges();
}

void NetworkReachability::setFlagsForTarget(const std::string& target, std::optional<std::uint32_t> flags) {
    {
        std::lock_guard lock(registryMutex);
        if (flags)
            fixedFlags()[target] = *flags;
        else
            fixedFlags().erase(target);
    }
    notifyChanges();
}

void NetworkReachability::notifyChanges() {
    std::vector<std::shared_ptr<NetworkReachability>> targets;
    {
        std::lock_guard lock(registryMutex);
        for (const auto& w : registry())
            if (auto t = w.lock()) targets.push_back(t);
    }
    for (const auto& t : targets) {
        // The flags are computed before taking t->mutex_. currentFlags locks registryMutex, which
        // was released above, so the two locks never nest here.
        std::uint32_t flags = t->currentFlags();
        std::lock_guard lock(t->mutex_);
        if (!t->loop_ || flags == t->lastReported_) continue;
        t->lastReported_ = flags;
        // The task holds only a weak pointer, so a pending task does not keep the target alive; if
        // the target is gone, the task does nothing.
        std::weak_ptr<NetworkReachability> weak = t;
        t->loop_->post(
            [weak, flags] {
                auto target = weak.lock();
                if (!target) return;
                Callback callback;
                {
                    std::lock_guard lock(target->mutex_);
                    if (!target->loop_) return;
                    // The callback is copied under the lock and called outside it, so it may call
                    // setCallback or unschedule without deadlocking.
                    callback = target->callback_;
                }
                if (callback) callback(*target, flags);
            },
            t->modes_);
    }
}

}  // namespace platform
