// The date text of the Medialets wire records: "yyyy-MM-dd'T'HH:mm:ssZ" in the device's
// time zone ("2026-01-01T09:30:00+0100"). Thread-safe.
#pragma once

#include <string>

#include "platform/foundation/date.h"

namespace medialets {

std::string iso8601StringFromDate(platform::Date date);

}  // namespace medialets
