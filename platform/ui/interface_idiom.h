// The interface idiom: whether the interface is laid out for a phone or for a pad. It is a
// setting, so a host or a test can play either; Device answers it and view controllers
// show their form and page sheets as sheets only on a pad.
//
//   if (platform::interfaceIdiomIsPad()) ...
//
// Thread-safe.
#pragma once

#include "platform/foundation/settings.h"

namespace platform {

// 0 phone, 1 pad, empty: not answered (systems before 3.2, which know only phones).
inline constexpr Setting kUserInterfaceIdiomSetting{"user_interface_idiom", "0"};

inline bool interfaceIdiomIsPad() {
    return !Settings::value(kUserInterfaceIdiomSetting).empty() && Settings::integerValue(kUserInterfaceIdiomSetting) == 1;
}

}  // namespace platform
