/*
 * Keeps a mutex-guarded list of observations and delivers each post synchronously on the posting
 * thread. addObserver appends an observation, removeObserver cuts out the matching ones and flags
 * them removed, and post copies the matching live observations under the lock, then calls their
 * handlers with the lock released. Because handlers run outside the lock, a handler may add,
 * remove or post without deadlocking. The shared removed flag lets a removal made during delivery
 * stop later calls from the same snapshot. Observations whose owner has expired are pruned during
 * the next post.
 */
#include "platform/foundation/notification_center.h"

#include <algorithm>
#include <atomic>

namespace platform {

struct NotificationCenter::Impl {
    struct Observation {
        std::weak_ptr<const void> owner;
        // The owner's address, kept apart from the weak pointer so that removal can match by
        // address even after the owner has expired.
        const void* ownerKey;
        std::string name;  // empty: every name
        const void* sender;
        // Shared, so a snapshot copy of the observation calls the same handler without copying the
        // function object.
        std::shared_ptr<Handler> handler;
        // Set on removal, so a post that took its snapshot earlier skips it.
        std::shared_ptr<std::atomic<bool>> removed = std::make_shared<std::atomic<bool>>(false);
    };
    std::mutex mutex;
    std::vector<Observation> observations;
};

NotificationCenter& NotificationCenter::defaultCenter() {
    static auto* center = new NotificationCenter;  // never destroyed: posts may come late from any thread
    return *center;
}

NotificationCenter::NotificationCenter() : impl_(std::make_unique<Impl>()) {}
NotificationCenter::~NotificationCenter() = default;

void NotificationCenter::addObserver(const std::shared_ptr<const void>& owner, std::string name, const void* sender,
                                     Handler handler) {
    // A null owner or an empty handler is dropped silently, and no observation is added.
    if (!owner || !handler) return;
    std::lock_guard lock(impl_->mutex);
    impl_->observations.push_back(
        {owner, owner.get(), std::move(name), sender, std::make_shared<Handler>(std::move(handler))});
}

void NotificationCenter::removeObserver(const void* owner, std::string_view name, const void* sender) {
    std::vector<Impl::Observation> removed;  // handlers are destroyed outside the lock
    // Declared after `removed`, so the lock is released before `removed` is destroyed and the
    // handlers' captures die without the mutex held.
    std::lock_guard lock(impl_->mutex);
    auto& all = impl_->observations;
    // stable_partition keeps the survivors in their order of addition, which is the order post
    // delivers in, and moves the matches to the tail.
    auto keep = std::stable_partition(all.begin(), all.end(), [&](const Impl::Observation& o) {
        // An empty name or a null sender widens the match, so removeObserver(owner) drops every
        // observation of that owner whatever its name.
        bool match = o.ownerKey == owner && (name.empty() || o.name == name) && (!sender || o.sender == sender);
        return !match;
    });
    for (auto it = keep; it != all.end(); ++it) {
        it->removed->store(true);
        removed.push_back(std::move(*it));
    }
    all.erase(keep, all.end());
}

void NotificationCenter::post(const std::string& name, std::shared_ptr<void> object, Value userInfo) {
    post(Notification{name, std::move(object), std::move(userInfo)});
}

void NotificationCenter::post(const Notification& notification) {
    std::vector<Impl::Observation> snapshot;
    // Expired observations are moved here and destroyed at the end of the call, after the lock's
    // block has released it.
    std::vector<Impl::Observation> gone;
    {
        std::lock_guard lock(impl_->mutex);
        auto& all = impl_->observations;
        for (auto it = all.begin(); it != all.end();) {
            if (it->owner.expired()) {
                gone.push_back(std::move(*it));
                it = all.erase(it);
                continue;
            }
            // A null sender filter takes posts from any sender, including posts whose object is
            // null.
            if ((it->name.empty() || it->name == notification.name) &&
                (!it->sender || it->sender == notification.object.get()))
                snapshot.push_back(*it);
            ++it;
        }
    }
    // Handlers run in order of addition, with no lock held.
    for (const auto& o : snapshot) {
        if (o.removed->load()) continue;
        auto owner = o.owner.lock();  // held for the call: the owner cannot go mid-delivery
        if (!owner) continue;
        (*o.handler)(notification);
    }
}

}  // namespace platform
