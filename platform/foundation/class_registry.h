// ClassRegistry: classes looked up by name at run time. Some libraries use a class only
// when the application happens to contain it (an analytics store whose parameters an ad
// request carries, say); on the phone they ask the runtime for the class by name. Here a
// name answers whether such a class exists, and makes or fetches its object through the
// factory registered under it. No application class is registered by default; a program
// (or a test) registers the ones it has.
//
//   platform::ClassRegistry::registerClass<AnalyticsStore>("GANGlobalStore", [] { return sharedStore(); });
//   if (auto store = platform::ClassRegistry::objectOf<AnalyticsStore>("GANGlobalStore")) ...
//
// objectOf<T> answers null when the name is unknown, the factory answers null, or the
// class was registered with another type: an object is never read as a type it is not.
// Registrations are code, not state: they survive testing::relaunch(). Thread-safe.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <typeindex>

#include "platform/foundation/pointer_cast.h"

namespace platform {

class ClassRegistry {
public:
    template <class T>
    static void registerClass(const std::string& name, std::function<std::shared_ptr<T>()> factory) {
        registerErased(name, std::type_index(typeid(T)),
                       [factory = std::move(factory)]() -> std::shared_ptr<void> { return factory(); });
    }
    static void unregisterClass(const std::string& name);
    static bool classExists(const std::string& name);

    template <class T>
    static std::shared_ptr<T> objectOf(const std::string& name) {
        return platform::pointerCast<T>(objectErased(name, std::type_index(typeid(T))));
    }

private:
    static void registerErased(const std::string& name, std::type_index type,
                               std::function<std::shared_ptr<void>()> factory);
    static std::shared_ptr<void> objectErased(const std::string& name, std::type_index type);
};

}  // namespace platform
