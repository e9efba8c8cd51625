// Singletons: the registry of every process-wide instance (user defaults, the main bundle,
// the keychain, managers and caches of the code above), so that a test can drop them all
// at once and simulate the next launch of the application with the same home folder.
//
// A class's shared-instance operation asks the registry for its instance; the first call
// creates it with the given factory, later calls return the same object until
// testing::relaunch() drops every instance (newest first). Holders of an instance keep it
// alive after a relaunch, but the next call to the class operation makes a fresh one.
//
//   std::shared_ptr<UserDefaults> UserDefaults::standardUserDefaults() {
//       return platform::Singletons::instance<UserDefaults>([] { return std::make_shared<UserDefaults>(); });
//   }
//
// Thread-safe: instances are created under one recursive lock, so a factory may ask for
// other singletons; two threads asking at once get the same instance.
#pragma once

#include <functional>
#include <memory>
#include <typeindex>

#include "platform/foundation/pointer_cast.h"

namespace platform {

class Singletons {
public:
    template <class T, class Factory>
    static std::shared_ptr<T> instance(Factory&& make) {
        return platform::pointerCast<T>(instanceOf(std::type_index(typeid(T)), [&]() -> std::shared_ptr<void> {
            std::shared_ptr<T> made = make();
            return made;
        }));
    }

    // Drops every instance, newest first. Used by testing::relaunch() and at host shutdown.
    static void dropAll();

private:
    static std::shared_ptr<void> instanceOf(std::type_index type, const std::function<std::shared_ptr<void>()>& make);
};

namespace testing {

// Simulates quitting the application and launching it again: every singleton is dropped
// (unsaved user defaults are saved first, as at a normal exit), the sandbox, its files and
// the host's settings stay. The next use of any shared instance creates it afresh from disk.
void relaunch();

}  // namespace testing
}  // namespace platform
