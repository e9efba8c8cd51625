// stringWithNewUUID: the string form of a newly made UUID (identifiers of the Twitter
// engine's connections).
#pragma once

#include <string>

#include "platform/foundation/random.h"

inline std::string stringWithNewUUID() { return platform::uuidString(); }
