#include "platform/foundation/singletons.h"

#include <mutex>
#include <utility>
#include <vector>

namespace platform {

namespace {

struct SingletonTable {
    std::recursive_mutex mutex;
    // Creation order, so instances are dropped newest first: a later singleton may use an earlier one.
    std::vector<std::pair<std::type_index, std::shared_ptr<void>>> instances;
};

SingletonTable& singletonTable() {
    static SingletonTable* r = new SingletonTable;  // never destroyed: singletons may be asked for during static destruction
    return *r;
}

}  // namespace

std::shared_ptr<void> Singletons::instanceOf(std::type_index type, const std::function<std::shared_ptr<void>()>& make) {
    SingletonTable& r = singletonTable();
    std::lock_guard lock(r.mutex);
    for (const auto& [t, p] : r.instances)
        if (t == type) return p;
    std::shared_ptr<void> made = make();
    // The factory may have asked for the same type through a nested call; keep the first one.
    for (const auto& [t, p] : r.instances)
        if (t == type) return p;
    r.instances.emplace_back(type, made);
    return made;
}

void Singletons::dropAll() {
    SingletonTable& r = singletonTable();
    // Destructors run outside the lock; one that saves state may bring a singleton back
    // (e.g. the bundle, to name a file), so repeat until nothing is left (a few rounds at most).
    for (int round = 0; round < 8; ++round) {
        std::vector<std::pair<std::type_index, std::shared_ptr<void>>> dropped;
        {
            std::lock_guard lock(r.mutex);
            dropped.swap(r.instances);
        }
        if (dropped.empty()) return;
        while (!dropped.empty()) dropped.pop_back();
    }
}

namespace testing {

void relaunch() { Singletons::dropAll(); }

}  // namespace testing
}  // namespace platform
