// Short spellings of platform::Value literals for the ad cache tests' tables of cases.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

#include "platform/foundation/value.h"

// A dictionary with the entries in order: dict({{"adID", "ad-1"}, {"adSlotType", 3}}).
inline platform::Value dict(std::initializer_list<std::pair<std::string, platform::Value>> entries) {
    return platform::Value::dictionary(entries);
}
