/*
 * Keeps one process-wide, mutex-guarded map from class name to the type registered with it and the
 * factory that makes its object. The object lookup copies the factory out under the lock, and only
 * when the requested type matches. It then calls the factory after the lock is released.
 */
#include "platform/foundation/class_registry.h"

#include <map>
#include <mutex>

namespace platform {

namespace {

struct Registration {
    std::type_index type;
    std::function<std::shared_ptr<void>()> factory;
};

struct ClassTable {
    std::mutex mutex;
    // std::less<> lets find and erase compare names without building a new key.
    std::map<std::string, Registration, std::less<>> classes;
};

ClassTable& classTable() {
    static ClassTable* instance = new ClassTable;  // never destroyed: registrations may run at exit
    return *instance;
}

}  // namespace

void ClassRegistry::registerErased(const std::string& name, std::type_index type,
                                   std::function<std::shared_ptr<void>()> factory) {
    auto& r = classTable();
    std::lock_guard lock(r.mutex);
    // Registering a name again replaces both its type and its factory.
    r.classes.insert_or_assign(name, Registration{type, std::move(factory)});
}

void ClassRegistry::unregisterClass(const std::string& name) {
    auto& r = classTable();
    std::lock_guard lock(r.mutex);
    r.classes.erase(name);
}

bool ClassRegistry::classExists(const std::string& name) {
    auto& r = classTable();
    std::lock_guard lock(r.mutex);
    return r.classes.count(name) != 0;
}

std::shared_ptr<void> ClassRegistry::objectErased(const std::string& name, std::type_index type) {
    std::function<std::shared_ptr<void>()> factory;
    {
        auto& r = classTable();
        std::lock_guard lock(r.mutex);
        auto it = r.classes.find(name);
        // A name registered under another type answers null, as an unknown name does.
        if (it == r.classes.end() || it->second.type != type) return nullptr;
        factory = it->second.factory;
    }
    // Outside the lock: a factory may look up other classes.
    return factory ? factory() : nullptr;
}

}  // namespace platform
