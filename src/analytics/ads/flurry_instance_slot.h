// FlurryInstanceSlot<T>: where the run's instance of a Flurry class lives when a create call
// makes it rather than its first use, so that the class's instance() answers null until
// then. The slot is a platform::Singletons member: a relaunch empties it. The mutex guards
// `instance`.
//
//   auto& slot = FlurryInstanceSlot<FlurryFileCache>::shared();
//   std::lock_guard lock(slot.mutex);
//   if (!slot.instance) slot.instance = std::make_shared<FlurryFileCache>(apiKey);
#pragma once

#include <memory>
#include <mutex>

#include "platform/foundation/singletons.h"

template <class T>
struct FlurryInstanceSlot {
    std::mutex mutex;
    std::shared_ptr<T> instance;

    static FlurryInstanceSlot& shared() {
        return *platform::Singletons::instance<FlurryInstanceSlot>([] { return std::make_shared<FlurryInstanceSlot>(); });
    }
};
