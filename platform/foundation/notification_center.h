// NotificationCenter: named broadcasts, delivered synchronously on the posting thread.
//
// Observers are held weakly: an observation names an owner (any shared object); once the
// owner is gone the observation is dropped. Observers are taken as a snapshot when a post
// starts, so an observer may remove itself or others while being notified. An empty name
// observes every name; a non-null sender filter observes only posts from that sender.
//
//   center.addObserver(self, "did_update_location", nullptr,
//                      [weak = std::weak_ptr(self)](const platform::Notification& n) { ... });
//   center.post("did_update_location", locationService, userInfo);
//   center.removeObserver(self.get());
//
// Thread-safe: observe, remove and post from any thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/value.h"

namespace platform {

struct Notification {
    std::string name;
    std::shared_ptr<void> object;  // the sender; may be null
    Value userInfo;

    template <class T>
    std::shared_ptr<T> objectAs() const { return platform::pointerCast<T>(object); }
};

class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();
    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // `owner` is held weakly and identifies the observation for removal.
    void addObserver(const std::shared_ptr<const void>& owner, std::string name, const void* sender, Handler handler);
    // Removes every observation of `owner` (by name / sender when given).
    void removeObserver(const void* owner, std::string_view name = {}, const void* sender = nullptr);

    void post(const std::string& name, std::shared_ptr<void> object = nullptr, Value userInfo = {});
    void post(const Notification& notification);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
