// GANGlobalStore: the analytics store whose hit parameters an AdSense request carries when
// the application contains one. The library looks the class up by name in the platform's
// class registry ("GANGlobalStore"); the registered factory is its shared store.
//
//   platform::ClassRegistry::registerClass<GANGlobalStore>("GANGlobalStore", [] { return store; });
//
// Main thread only.
#pragma once

#include "platform/foundation/value.h"

inline constexpr const char* kGANGlobalStoreClassName = "GANGlobalStore";

class GANGlobalStore {
public:
    virtual ~GANGlobalStore() = default;
    // The hit parameters merged into the request dictionary.
    virtual platform::Value parameters() = 0;
};
